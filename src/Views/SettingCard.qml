import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// Cards 3 to 6 of the configuration tab: title, then label / editor / "写入" in one row, and an
// optional note.
Card {
    id: settingCard

    required property CardColors colors
    property alias title: titleText.text
    property alias label: labelText.text
    property alias note: noteText.text
    property alias buttonName: writeButton.objectName
    property Command command: null
    default property alias editor: editorSlot.data

    Layout.fillWidth: true
    spacing: Theme.configCardSpacing
    radius: Theme.configCardRadius
    border.color: colors.outline
    color: colors.fill

    CardTitle {
        id: titleText
        color: settingCard.colors.title
    }
    GridLayout {
        Layout.fillWidth: true
        columns: 3
        columnSpacing: 0
        Label {
            id: labelText
            font.pixelSize: Theme.fontCompact
            Layout.preferredWidth: Math.max(70, implicitWidth)
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            id: editorSlot
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: childrenRect.height
            implicitWidth: childrenRect.width
        }
        ColoredButton {
            id: writeButton
            text: "写入"
            font.pixelSize: Theme.fontBody
            fillColor: settingCard.colors.accent
            Layout.preferredWidth: 70
            Layout.preferredHeight: 36
            enabled: settingCard.command ? settingCard.command.CanExecute : false
            onClicked: settingCard.command.Execute()
        }
    }
    Label {
        id: noteText
        visible: text.length > 0
        font.pixelSize: Theme.fontNote
        color: Theme.mutedText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
