import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The chart window's summary bar: current values and sample count on the left, the clear and
// export buttons at the right edge. Its background is light in both looks, so its content keeps
// the light look.
Rectangle {
    id: summaryBar

    required property ChartWindowViewModel viewModel
    // The width its content may take, reckoned from the window's: a width the layout sets
    // changes during its own pass, and a layout ignores what changes then.
    required property real contentWidth

    // In a narrow window the gaps close first (down to 8), then the buttons narrow to their text,
    // so no text is cut or runs under another.
    readonly property real valuesWidth: humidityPair.implicitWidth + temperaturePair.implicitWidth
                                        + countPair.implicitWidth
    readonly property real room: contentWidth - valuesWidth - summaryButtons.spacing - 10
    readonly property real pairSpacing: Math.max(8, Math.min(Theme.summarySpacing, (room - 160) / 2))
    readonly property real buttonWidth: Math.max(clearDataButton.implicitWidth, exportCsvButton.implicitWidth,
                                                 Math.min(80, (room - 2 * pairSpacing) / 2))

    objectName: "summaryBar"
    implicitHeight: summaryRow.implicitHeight + 2 * Theme.barPadding
    color: Theme.chartBarFill
    radius: Theme.chartRadius
    Universal.theme: Universal.Light

    component ValuePair: RowLayout {
        property alias label: pairLabel.text
        property alias value: pairValue.text
        property alias valueColor: pairValue.color
        property alias valueName: pairValue.objectName
        spacing: Theme.pairSpacing
        Label {
            id: pairLabel
            font.pixelSize: Theme.fontBody
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            id: pairValue
            font.pixelSize: Theme.fontLarge
            font.bold: true
            Layout.alignment: Qt.AlignVCenter
        }
    }

    RowLayout {
        id: summaryRow
        anchors.fill: parent
        anchors.margins: Theme.barPadding
        spacing: 0

        RowLayout {
            spacing: summaryBar.pairSpacing
            Layout.alignment: Qt.AlignVCenter

            ValuePair {
                id: humidityPair
                label: "💧 湿度:"
                valueName: "currentHumidityText"
                value: NumberFormat.fixed(summaryBar.viewModel ? summaryBar.viewModel.CurrentHumidity : 0, 1) + " %RH"
                valueColor: Theme.humidityValue
            }
            ValuePair {
                id: temperaturePair
                label: "🌡️ 温度:"
                valueName: "currentTemperatureText"
                value: NumberFormat.fixed(summaryBar.viewModel ? summaryBar.viewModel.CurrentTemperature : 0, 1) + " ℃"
                valueColor: Theme.temperatureValue
            }
            ValuePair {
                id: countPair
                label: "📊 数据点:"
                valueName: "dataPointCountText"
                value: summaryBar.viewModel ? String(summaryBar.viewModel.DataPointCount) : "0"
                valueColor: Theme.sampleCountValue
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 10
        }

        RowLayout {
            id: summaryButtons
            spacing: Theme.barSpacing
            Layout.alignment: Qt.AlignVCenter

            Button {
                id: clearDataButton
                objectName: "clearDataButton"
                text: "清空数据"
                font.pixelSize: Theme.fontSmall
                Layout.preferredWidth: summaryBar.buttonWidth
                Layout.preferredHeight: 30
                enabled: summaryBar.viewModel !== null && summaryBar.viewModel.ClearDataCommand.CanExecute
                onClicked: summaryBar.viewModel.ClearDataCommand.Execute()
            }
            Button {
                id: exportCsvButton
                objectName: "exportCsvButton"
                text: "导出CSV"
                font.pixelSize: Theme.fontSmall
                Layout.preferredWidth: summaryBar.buttonWidth
                Layout.preferredHeight: 30
                enabled: summaryBar.viewModel !== null && summaryBar.viewModel.ExportCsvCommand.CanExecute
                onClicked: summaryBar.viewModel.ExportCsvCommand.Execute()
            }
        }
    }
}
