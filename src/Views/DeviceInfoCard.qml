import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// The last card of the configuration tab: the probe's serial number and type id, and their read
// button.
Card {
    id: infoCard

    required property MainWindowViewModel vm

    Layout.fillWidth: true
    spacing: Theme.configCardSpacing
    border.color: Theme.deviceInfoCard.outline
    color: Theme.deviceInfoCard.fill
    radius: Theme.configCardRadius

    component InfoLabel: Label {
        font.pixelSize: Theme.fontCompact
        Layout.preferredWidth: Math.max(70, implicitWidth)
        Layout.alignment: Qt.AlignVCenter
    }
    component InfoValue: Label {
        font.pixelSize: Theme.fontCompact
        font.bold: true
        color: Theme.deviceInfoValue
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        CardTitle {
            text: "🏭 设备信息"
            color: Theme.deviceInfoCard.title
            Layout.fillWidth: true
        }
        ColoredButton {
            objectName: "ReadDeviceInfoButton"
            text: "读取"
            font.pixelSize: Theme.fontCompact
            fillColor: Theme.deviceInfoCard.accent
            Layout.preferredWidth: 70
            Layout.preferredHeight: 30
            enabled: infoCard.vm.ReadDeviceInfoCommand.CanExecute
            onClicked: infoCard.vm.ReadDeviceInfoCommand.Execute()
        }
    }
    GridLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.noteGap
        columns: 2
        columnSpacing: 0
        rowSpacing: 0
        InfoLabel { text: "SN:" }
        InfoValue { objectName: "SnInfoText"; text: infoCard.vm.SnInfo }
        InfoLabel { text: "Type ID:"; Layout.topMargin: Theme.infoRowGap }
        InfoValue { objectName: "TypeIdText"; text: infoCard.vm.TypeId; Layout.topMargin: Theme.infoRowGap }
    }
    Label {
        text: "SN存储地址: 0x08007D00 (倒数第三页)"
        font.pixelSize: Theme.fontHint
        color: Theme.deviceInfoHint
        Layout.topMargin: Theme.noteGap
    }
}
