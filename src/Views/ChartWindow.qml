import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The trend chart window: summary bar, the humidity and temperature charts over one shared time
// axis, and the status bar, all bound to the ChartWindowViewModel `viewModel`. Its own work is
// lending the view-model a save dialog for exports while it is open.
ApplicationWindow {
    id: root

    required property ChartWindowViewModel viewModel

    // The shared time axis of the view-model; a limit it does not set is taken from the data.
    readonly property ChartTimeAxis timeAxis: viewModel ? viewModel.XAxes : null
    readonly property bool hasMinLimit: timeAxis !== null && timeAxis.MinLimit !== undefined && timeAxis.MinLimit !== null
    readonly property bool hasMaxLimit: timeAxis !== null && timeAxis.MaxLimit !== undefined && timeAxis.MaxLimit !== null
    readonly property ChartSeriesFeeder feeder: humidityPanel.feeder
    // The data's span, widened to ten seconds around a single moment so a lone point is visible.
    readonly property real dataMin: feeder.count === 0 ? emptyAnchor - 10000
        : (feeder.maxX - feeder.minX < 1000 ? feeder.minX - 5000 : feeder.minX)
    readonly property real dataMax: feeder.count === 0 ? emptyAnchor
        : (feeder.maxX - feeder.minX < 1000 ? feeder.maxX + 5000 : feeder.maxX)
    readonly property real rangeMin: hasMinLimit ? timeAxis.MinLimit : dataMin
    readonly property real rangeMax: {
        const max = hasMaxLimit ? timeAxis.MaxLimit : dataMax
        return max > rangeMin ? max : rangeMin + 1000
    }
    // Where an empty chart without limits looks: the moment the window opened.
    property real emptyAnchor: Date.now()
    // Both charts label the shared time axis alike: the labels' width and angle come from the
    // narrower and the shorter of the two.
    readonly property real timeLabelWidth: Math.min(humidityPanel.chart.width, temperaturePanel.chart.width) - Theme.timeAxisInset
    readonly property real chartHeight: Math.min(humidityPanel.chart.height, temperaturePanel.chart.height)
    // The value axes' titles show on both charts where both fit their plots, otherwise on neither.
    readonly property bool valueTitlesVisible: Math.min(humidityPanel.chart.plotArea.height, temperaturePanel.chart.plotArea.height)
        >= Math.max(humidityPanel.valueTitleLength, temperaturePanel.valueTitleLength)
    // The width the bars' content may take: the window's, less its margin and the bars' padding.
    readonly property real barContentWidth: width - 2 * (Theme.windowMargin + Theme.barPadding)

    objectName: "ChartWindow"
    title: "温湿度曲线"
    width: 900
    height: 550
    minimumWidth: 600
    minimumHeight: 400
    transientParent: null
    font.family: ViewFonts.textFamily
    Universal.theme: ThemeWatcher.isDark ? Universal.Dark : Universal.Light

    Component.onCompleted: {
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
        exportDialog.subscribe()
    }
    onClosing: exportDialog.unsubscribe()

    ChartExportDialog {
        id: exportDialog
        viewModel: root.viewModel
        window: root
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.windowMargin
        spacing: 0

        ChartSummaryBar {
            viewModel: root.viewModel
            contentWidth: root.barContentWidth
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.regionGap
        }

        // Chart area: the two charts share the height equally.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TrendPanel {
                id: humidityPanel
                objectName: "humidityPanel"
                viewModel: root.viewModel
                colors: Theme.humidityChart
                title: "💧 湿度"
                source: ChartSeriesFeeder.Humidity
                series: root.viewModel ? root.viewModel.HumiditySeries : null
                rangeMin: root.rangeMin
                rangeMax: root.rangeMax
                timeLabelWidth: root.timeLabelWidth
                chartHeight: root.chartHeight
                valueTitleVisible: root.valueTitlesVisible
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 100
                Layout.bottomMargin: Theme.chartGap
            }

            TrendPanel {
                id: temperaturePanel
                objectName: "temperaturePanel"
                viewModel: root.viewModel
                colors: Theme.temperatureChart
                title: "🌡️ 温度"
                source: ChartSeriesFeeder.Temperature
                series: root.viewModel ? root.viewModel.TemperatureSeries : null
                rangeMin: root.rangeMin
                rangeMax: root.rangeMax
                timeLabelWidth: root.timeLabelWidth
                chartHeight: root.chartHeight
                valueTitleVisible: root.valueTitlesVisible
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 100
                Layout.topMargin: Theme.chartGap
            }
        }

        ChartStatusBar {
            viewModel: root.viewModel
            contentWidth: root.barContentWidth
            Layout.fillWidth: true
            Layout.topMargin: Theme.regionGap
        }
    }
}
