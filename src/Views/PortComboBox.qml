import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Templates as T
import Velmora.Views

// The port box of the connection bar: lists the system's ports and takes a typed one (a full
// device path the system does not list). A fixed width keeps the bar's controls in place
// whatever is typed; a USB adapter's path fits, a longer one is elided while the box is not
// edited.
ComboBox {
    id: portComboBox

    required property MainWindowViewModel vm
    readonly property string selectedPort: vm.SelectedPort
    // The style's editable field.
    readonly property T.TextField field: contentItem as T.TextField

    function commitPort(text: string) {
        if (text.length > 0 && text !== vm.SelectedPort)
            vm.SelectedPort = text
        syncPortText()
    }

    function syncPortText() {
        if (!activeFocus)
            editText = vm.SelectedPort
    }

    objectName: "PortComboBox"
    Layout.preferredWidth: Math.ceil(portMetrics.advanceWidth) + field.leftPadding + field.rightPadding
                           + rightPadding
    editable: true
    model: vm.AvailablePorts
    textRole: "display"
    currentIndex: vm.AvailablePorts.count, vm.AvailablePorts.indexOf(vm.SelectedPort)
    onActivated: function(index) { commitPort(textAt(index)) }
    onAccepted: commitPort(editText)
    // Once the box has taken the new index's text itself.
    onCurrentIndexChanged: syncLater.restart()
    onActiveFocusChanged: {
        if (!activeFocus)
            commitPort(editText)
    }
    onSelectedPortChanged: syncPortText()
    Component.onCompleted: syncPortText()

    Timer {
        id: syncLater
        interval: 0
        onTriggered: portComboBox.syncPortText()
    }
    TextMetrics {
        id: portMetrics
        font: portComboBox.font
        text: "/dev/ttyUSB0"
    }
    // TextInput cannot elide: a longer path shows elided on top of the field.
    contentItem.opacity: elidedPort.visible ? 0 : 1
    Label {
        id: elidedPort
        objectName: "ElidedPortText"
        readonly property T.TextField field: portComboBox.field
        visible: !field.activeFocus && field.contentWidth > field.width - field.leftPadding - field.rightPadding
        x: field.x + field.leftPadding
        y: field.y
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height
        topPadding: field.topPadding
        bottomPadding: field.bottomPadding
        verticalAlignment: field.verticalAlignment
        text: portComboBox.editText
        font: portComboBox.font
        color: field.color
        elide: Text.ElideMiddle
    }
}
