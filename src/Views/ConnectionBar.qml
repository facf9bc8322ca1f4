import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// The connection bar across the top of the main window: port, baud rate, the connection switch,
// the serial-settings button and the device address. While connected, the host line settings
// are locked.
Rectangle {
    id: connectionBar

    required property MainWindowViewModel vm
    signal serialSettingsRequested()

    implicitHeight: barRow.implicitHeight + 2 * (Theme.barPadding + border.width)
    color: Theme.noFill
    border.color: Theme.regionOutline
    border.width: 1
    radius: Theme.frameRadius
    clip: true

    RowLayout {
        id: barRow
        x: Theme.barPadding + connectionBar.border.width
        y: Theme.barPadding + connectionBar.border.width
        spacing: Theme.barSpacing

        // The bar's labels take their text's width: the room goes to the port box, so the
        // whole bar fits the window's minimum width.
        Label {
            text: "串口:"
            Layout.alignment: Qt.AlignVCenter
        }
        PortComboBox {
            vm: connectionBar.vm
            enabled: !connectionBar.vm.IsConnected
        }
        PlainButton {
            objectName: "RefreshPortsButton"
            text: "🔄"
            Layout.preferredWidth: 35
            enabled: !connectionBar.vm.IsConnected && connectionBar.vm.RefreshPortsCommand.CanExecute
            onClicked: connectionBar.vm.RefreshPortsCommand.Execute()
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: "刷新串口列表"
        }
        Label {
            text: "波特率:"
            Layout.leftMargin: Theme.labelGap
            Layout.alignment: Qt.AlignVCenter
        }
        ComboBox {
            id: baudRateComboBox
            objectName: "BaudRateComboBox"
            readonly property var rates: Array.from(connectionBar.vm.BaudRates)
            Layout.preferredWidth: 90
            enabled: !connectionBar.vm.IsConnected
            model: rates
            currentIndex: rates.indexOf(connectionBar.vm.SelectedBaudRate)
            onActivated: function(index) {
                ViewModelWrite.commit(baudRateComboBox, "currentIndex",
                                      () => connectionBar.vm.SelectedBaudRate = baudRateComboBox.rates[index],
                                      () => baudRateComboBox.rates.indexOf(connectionBar.vm.SelectedBaudRate))
            }
        }
        Switch {
            id: connectionSwitch
            objectName: "ConnectionSwitch"
            Layout.leftMargin: Theme.switchGap
            text: checked ? "已连接" : "未连接"
            checked: connectionBar.vm.IsConnected
            onToggled: ViewModelWrite.commit(connectionSwitch, "checked",
                                             () => connectionBar.vm.IsConnected = connectionSwitch.checked,
                                             () => connectionBar.vm.IsConnected)
        }
        PlainButton {
            objectName: "SerialSettingsButton"
            text: "⚙️ 设置"
            Layout.preferredWidth: Math.max(70, implicitWidth)
            Layout.preferredHeight: 32
            enabled: !connectionBar.vm.IsConnected
            onClicked: connectionBar.serialSettingsRequested()
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: "串口高级设置(校验位、数据位、停止位)"
        }
        Label {
            text: "设备地址:"
            Layout.preferredWidth: Math.max(60, implicitWidth)
            Layout.leftMargin: Theme.labelGap
            Layout.alignment: Qt.AlignVCenter
        }
        DecimalSpinBox {
            objectName: "DeviceAddressBox"
            Layout.preferredWidth: 70
            minimum: 1
            maximum: 253
            showSpinButtons: false
            placeholderText: "1-253"
            number: connectionBar.vm.DeviceAddress
            onNumberEdited: function(n) { connectionBar.vm.DeviceAddress = n }
        }
    }
}
