import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// The calibration tab: read both offsets, then edit and write each in its own card.
TabPage {
    id: calibrationTab

    required property MainWindowViewModel vm

    objectName: "CalibrationPage"
    pageSpacing: Theme.pageSpacing

    PlainButton {
        objectName: "ReadCalibrationButton"
        text: "📊 读取校准值"
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        font.pixelSize: Theme.fontEmphasis
        font.bold: true
        enabled: calibrationTab.vm.ReadCalibrationCommand.CanExecute
        onClicked: calibrationTab.vm.ReadCalibrationCommand.Execute()
    }

    MenuSeparator {
        Layout.fillWidth: true
        padding: 0
    }

    OffsetCard {
        colors: Theme.humidityCalibrationCard
        title: "💧 湿度校准"
        unit: "%RH"
        boxName: "HumidityOffsetBox"
        number: calibrationTab.vm.HumidityOffset
        onNumberEdited: function(n) { calibrationTab.vm.HumidityOffset = n }
        buttonText: "💾 写入湿度校准"
        buttonName: "WriteHumidityOffsetButton"
        command: calibrationTab.vm.WriteHumidityOffsetCommand
    }

    OffsetCard {
        colors: Theme.temperatureCalibrationCard
        title: "🌡️ 温度校准"
        unit: "℃"
        boxName: "TemperatureOffsetBox"
        number: calibrationTab.vm.TemperatureOffset
        onNumberEdited: function(n) { calibrationTab.vm.TemperatureOffset = n }
        buttonText: "💾 写入温度校准"
        buttonName: "WriteTemperatureOffsetButton"
        command: calibrationTab.vm.WriteTemperatureOffsetCommand
    }
}
