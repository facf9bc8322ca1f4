import QtQuick
import QtQuick.Controls
import Velmora.Views

// A combo box over option records, showing their DisplayName; a pick goes to `picked`, and the
// box then follows `selectedIndex` again.
ComboBox {
    id: optionBox
    property int selectedIndex: -1
    signal picked(int index)
    width: 100
    font.pixelSize: Theme.fontBody
    textRole: "DisplayName"
    currentIndex: selectedIndex
    onActivated: function(index) {
        ViewModelWrite.commit(optionBox, "currentIndex", () => optionBox.picked(index), () => optionBox.selectedIndex)
    }
}
