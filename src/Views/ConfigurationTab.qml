import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// The configuration tab: read the probe's bus settings, write each new one from its own card,
// and read the probe's serial number and type id.
TabPage {
    id: configurationTab

    required property MainWindowViewModel vm

    objectName: "ConfigurationPage"
    pageSpacing: Theme.configPageSpacing

    // The labels and values of the "当前配置" card. Chinese labels stand taller than digits: one
    // row height, centred, keeps them level.
    component ConfigText: Label {
        id: configText
        font.pixelSize: Theme.fontSmall
        height: rowMetrics.height
        verticalAlignment: Text.AlignVCenter
        TextMetrics {
            id: rowMetrics
            font.family: configText.font.family
            font.pixelSize: Theme.fontSmall
            text: "地址: 0"
        }
    }
    component ConfigLabel: ConfigText {
        rightPadding: Theme.configLabelGap
    }
    component ConfigValue: ConfigText {
        font.bold: true
        color: Theme.currentConfigCard.accent
        rightPadding: Theme.configPairGap
    }

    PlainButton {
        objectName: "ReadDeviceConfigButton"
        text: "🔍 读取设备配置"
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        font.pixelSize: Theme.fontBody
        font.bold: true
        enabled: configurationTab.vm.ReadDeviceConfigCommand.CanExecute
        onClicked: configurationTab.vm.ReadDeviceConfigCommand.Execute()
    }

    Card {
        Layout.fillWidth: true
        border.color: Theme.currentConfigCard.outline
        color: Theme.currentConfigCard.fill
        radius: Theme.configCardRadius

        CardTitle {
            text: "📋 当前配置"
            color: Theme.currentConfigCard.title
            Layout.bottomMargin: Theme.configCardSpacing
        }
        Flow {
            Layout.fillWidth: true
            ConfigLabel { text: "地址:" }
            ConfigValue { objectName: "DeviceAddressReadText"; text: configurationTab.vm.DeviceAddressRead }
            ConfigLabel { text: "波特率:" }
            ConfigValue { objectName: "BaudRateIndexReadText"; text: configurationTab.vm.BaudRateIndexRead }
            ConfigLabel { text: "校验:" }
            ConfigValue { objectName: "ParityReadText"; text: configurationTab.vm.ParityRead }
            ConfigLabel { text: "停止位:" }
            ConfigValue { objectName: "StopBitsReadText"; text: configurationTab.vm.StopBitsRead; rightPadding: 0 }
        }
    }

    SettingCard {
        colors: Theme.deviceAddressCard
        title: "📍 设备地址"
        label: "地址:"
        note: "范围: 1~253，修改后需重新连接"
        buttonName: "WriteDeviceAddressButton"
        command: configurationTab.vm.WriteDeviceAddressCommand

        DecimalSpinBox {
            objectName: "NewDeviceAddressBox"
            // A little narrower in the narrowest window, beside the scroll bar.
            width: Math.min(110, parent.width)
            font.pixelSize: Theme.fontCompact
            minimum: 1
            maximum: 253
            number: configurationTab.vm.NewDeviceAddress
            onNumberEdited: function(n) { configurationTab.vm.NewDeviceAddress = n }
        }
    }

    SettingCard {
        colors: Theme.baudRateCard
        title: "⚡ 波特率"
        label: "波特率:"
        note: "修改后需使用新波特率重新连接"
        buttonName: "WriteBaudRateButton"
        command: configurationTab.vm.WriteBaudRateCommand

        OptionComboBox {
            objectName: "BaudRateOptionComboBox"
            model: configurationTab.vm.BaudRateOptions
            selectedIndex: configurationTab.vm.SelectedBaudRateIndex
            onPicked: function(index) { configurationTab.vm.SelectedBaudRateIndex = index }
        }
    }

    SettingCard {
        colors: Theme.parityCard
        title: "✓ 校验位"
        label: "校验:"
        buttonName: "WriteParityButton"
        command: configurationTab.vm.WriteParityCommand

        OptionComboBox {
            objectName: "ParityOptionComboBox"
            model: configurationTab.vm.ParityOptions
            selectedIndex: configurationTab.vm.SelectedParityIndex
            onPicked: function(index) { configurationTab.vm.SelectedParityIndex = index }
        }
    }

    SettingCard {
        colors: Theme.stopBitsCard
        title: "⏹ 停止位"
        label: "停止位:"
        buttonName: "WriteStopBitsButton"
        command: configurationTab.vm.WriteStopBitsCommand

        OptionComboBox {
            objectName: "StopBitsOptionComboBox"
            model: configurationTab.vm.StopBitsOptions
            selectedIndex: configurationTab.vm.SelectedStopBitsIndex
            onPicked: function(index) { configurationTab.vm.SelectedStopBitsIndex = index }
        }
    }

    DeviceInfoCard {
        vm: configurationTab.vm
    }
}
