import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// The data tab: the latest reading, the read button, auto-read with its interval and the button
// that asks for the chart window.
TabPage {
    id: dataTab

    required property MainWindowViewModel vm
    signal chartRequested()

    objectName: "DataPage"
    pageSpacing: Theme.pageSpacing

    Card {
        Layout.fillWidth: true
        padding: Theme.cardPadding
        spacing: Theme.rowGap
        border.width: Theme.cardBorder
        border.color: Theme.realtimeCard.outline
        radius: Theme.cardRadius
        color: Theme.realtimeCard.fill

        Label {
            text: "🌡️ 实时数据"
            font.pixelSize: Theme.fontHeading
            font.bold: true
            color: Theme.realtimeCard.title
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 0
            rowSpacing: 0

            Label {
                text: "💧 湿度"
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                Layout.preferredWidth: Math.max(90, implicitWidth)
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                objectName: "HumidityText"
                text: NumberFormat.fixed(dataTab.vm.Humidity, 1) + " %RH"
                font.pixelSize: Theme.fontReading
                font.bold: true
                color: Theme.humidityValue
            }
            Label {
                text: "🌡️ 温度"
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                Layout.preferredWidth: Math.max(90, implicitWidth)
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: Theme.rowGap
            }
            Label {
                objectName: "TemperatureText"
                text: NumberFormat.fixed(dataTab.vm.Temperature, 1) + " ℃"
                font.pixelSize: Theme.fontReading
                font.bold: true
                color: Theme.temperatureValue
                Layout.topMargin: Theme.rowGap
            }
            Label {
                text: "⏰ 时间"
                font.pixelSize: Theme.fontCompact
                Layout.preferredWidth: Math.max(90, implicitWidth)
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: Theme.rowGap
            }
            Label {
                objectName: "UpdateTimeText"
                text: dataTab.vm.LastUpdateTime
                font.pixelSize: Theme.fontCompact
                color: Theme.mutedText
                Layout.topMargin: Theme.rowGap
            }
        }
    }

    ColoredButton {
        objectName: "ReadSensorDataButton"
        text: "🔄 读取温湿度"
        Layout.fillWidth: true
        Layout.preferredHeight: 45
        font.pixelSize: Theme.fontLarge
        font.bold: true
        fillColor: Theme.readSensorButton
        enabled: dataTab.vm.ReadSensorDataCommand.CanExecute
        onClicked: dataTab.vm.ReadSensorDataCommand.Execute()
    }

    Card {
        Layout.fillWidth: true
        padding: Theme.compactCardPadding
        spacing: Theme.cardSpacing
        border.width: Theme.cardBorder
        border.color: Theme.autoReadCard.outline
        radius: Theme.cardRadius
        color: Theme.autoReadCard.fill

        CheckBox {
            id: autoReadCheckBox
            objectName: "AutoReadCheckBox"
            text: "⚙️ 自动读取"
            font.pixelSize: Theme.fontEmphasis
            font.bold: true
            checked: dataTab.vm.AutoRead
            onToggled: ViewModelWrite.commit(autoReadCheckBox, "checked",
                                             () => dataTab.vm.AutoRead = autoReadCheckBox.checked,
                                             () => dataTab.vm.AutoRead)
        }
        RowLayout {
            spacing: Theme.rowSpacing
            Label {
                text: "间隔(ms):"
                font.pixelSize: Theme.fontBody
                Layout.alignment: Qt.AlignVCenter
            }
            DecimalSpinBox {
                objectName: "AutoReadIntervalBox"
                Layout.preferredWidth: 120
                minimum: 100
                maximum: 10000
                step: 100
                number: dataTab.vm.AutoReadInterval
                onNumberEdited: function(n) { dataTab.vm.AutoReadInterval = n }
            }
        }
    }

    ColoredButton {
        id: openChartButton
        objectName: "OpenChartButton"
        text: "📈 打开曲线图表"
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        font.pixelSize: Theme.fontBody
        font.bold: true
        fillColor: Theme.openChartButton
        onClicked: dataTab.chartRequested()
    }
}
