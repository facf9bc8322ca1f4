import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtCharts
import Velmora.Views

// The trend chart window: summary bar, the humidity and temperature charts over one shared time
// axis, and the status bar, all bound to the ChartWindowViewModel `viewModel`. Its own work is
// lending the view-model a save dialog for exports while it is open.
ApplicationWindow {
    id: root

    required property ChartWindowViewModel viewModel

    // The shared time axis of the view-model; a limit it does not set is taken from the data.
    readonly property QtObject timeAxis: viewModel ? viewModel.XAxes : null
    readonly property bool hasMinLimit: timeAxis !== null && timeAxis.MinLimit !== undefined && timeAxis.MinLimit !== null
    readonly property bool hasMaxLimit: timeAxis !== null && timeAxis.MaxLimit !== undefined && timeAxis.MaxLimit !== null
    // The data's span, widened to ten seconds around a single moment so a lone point is visible.
    readonly property real dataMin: humidityPanel.feeder.count === 0 ? emptyAnchor - 10000
        : (humidityPanel.feeder.maxX - humidityPanel.feeder.minX < 1000 ? humidityPanel.feeder.minX - 5000 : humidityPanel.feeder.minX)
    readonly property real dataMax: humidityPanel.feeder.count === 0 ? emptyAnchor
        : (humidityPanel.feeder.maxX - humidityPanel.feeder.minX < 1000 ? humidityPanel.feeder.maxX + 5000 : humidityPanel.feeder.maxX)
    readonly property real rangeMin: hasMinLimit ? timeAxis.MinLimit : dataMin
    readonly property real rangeMax: {
        const max = hasMaxLimit ? timeAxis.MaxLimit : dataMax
        return max > rangeMin ? max : rangeMin + 1000
    }
    // Where an empty chart without limits looks: the moment the window opened.
    property real emptyAnchor: Date.now()

    // In a narrow window the bars close their gaps first (down to 8), then the summary's buttons
    // narrow to their text and the usage hint steps aside, so no text is cut or runs under another.
    // Reckoned from the window's width (less its margin and the bars' padding): a width the layout
    // sets changes during its own pass, and a layout ignores what changes then.
    readonly property real barContentWidth: width - 40
    readonly property real summaryValuesWidth: humidityPair.implicitWidth + temperaturePair.implicitWidth
                                               + countPair.implicitWidth
    readonly property real summaryRoom: barContentWidth - summaryValuesWidth - summaryButtons.spacing - 10
    readonly property real summarySpacing: Math.max(8, Math.min(20, (summaryRoom - 160) / 2))
    readonly property real summaryButtonWidth: Math.max(clearDataButton.implicitWidth, exportCsvButton.implicitWidth,
                                                         Math.min(80, (summaryRoom - 2 * summarySpacing) / 2))
    readonly property real statusRoom: barContentWidth - autoScrollCheckBox.implicitWidth
    readonly property real statusCoreWidth: timeRangeLabel.implicitWidth + timeRangeText.implicitWidth
                                            + statusSeparator.implicitWidth + exportStatusText.implicitWidth
    // Gaps between the texts, and one before the filler that keeps them left.
    readonly property bool statusShowsHint: statusCoreWidth + usageHint.implicitWidth + 5 * 8 <= statusRoom
    readonly property int statusGaps: statusShowsHint ? 5 : 4
    readonly property real statusTextsWidth: statusCoreWidth + (statusShowsHint ? usageHint.implicitWidth : 0)
    readonly property real statusSpacing: Math.max(8, Math.min(20, (statusRoom - statusTextsWidth) / statusGaps))
    // Only a failure's long reason can still outgrow the room: it is elided.
    readonly property real statusExportWidth: Math.max(0, Math.min(exportStatusText.implicitWidth,
        statusRoom - statusTextsWidth + exportStatusText.implicitWidth - statusGaps * statusSpacing))

    // The smallest of 1, 2, 2.5, 5 and 10 times a power of ten that splits range into at most maxSteps.
    function niceStep(range, maxSteps) {
        if (!(range > 0))
            return 1
        const raw = range / maxSteps
        const power = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10))
        for (const factor of [1, 2, 2.5, 5, 10]) {
            if (factor * power >= raw)
                return factor * power
        }
        return 10 * power
    }

    // Zoom and pan act on the one shared axis, so both charts follow.
    function zoom(anchorFraction, factor) {
        if (timeAxis)
            timeAxis.Zoom(rangeMin, rangeMax, anchorFraction, factor)
    }
    function pan(fraction) {
        if (timeAxis)
            timeAxis.Pan(rangeMin, rangeMax, fraction)
    }

    objectName: "ChartWindow"
    title: "温湿度曲线"
    width: 900
    height: 550
    minimumWidth: 600
    minimumHeight: 400
    transientParent: null
    font.family: ViewFonts.TextFamily
    Universal.theme: ThemeWatcher.IsDark ? Universal.Dark : Universal.Light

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

    // One chart in its bordered panel.
    component TrendPanel: Rectangle {
        id: panel

        property string title
        property color titleColor
        property int source: ChartSeriesFeeder.Humidity
        property QtObject series: null
        property alias feeder: feeder
        property alias chart: chart
        property alias lineSeries: line

        border.width: 1
        radius: 6
        color: "#FFFFFFFF"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: panel.border.width
            spacing: 0

            Text {
                Layout.leftMargin: 10
                Layout.topMargin: 8
                text: panel.title
                font.family: ViewFonts.TextFamily
                font.pixelSize: 14
                font.bold: true
                color: panel.titleColor
            }

            ChartView {
                id: chart

                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 5
                antialiasing: true
                animationOptions: ChartView.NoAnimation
                legend.visible: false
                backgroundColor: "transparent"
                backgroundRoundness: 0
                margins.left: 4
                margins.top: 4
                margins.right: 12
                margins.bottom: 4

                DateTimeAxis {
                    id: xAxis
                    format: root.timeAxis ? root.timeAxis.LabelFormat : "HH:mm:ss"
                    // On a short chart the labels lie flat: turned, they would leave the plot
                    // too little height for its labels and title.
                    labelsAngle: chart.height < 120 ? 0 : root.timeAxis ? root.timeAxis.LabelsRotation : -45
                    labelsFont.family: ViewFonts.ChartFamily
                    labelsFont.pixelSize: root.timeAxis ? root.timeAxis.TextSize : 10
                    titleVisible: false
                    tickCount: Math.max(2, Math.min(11, Math.floor(chart.plotArea.width / 70) + 1))
                    // Its range comes from the feeder, with the points it draws.
                }

                ValueAxis {
                    id: yAxis
                    // Fewer labels on a short chart, so none is squeezed into an ellipsis.
                    tickType: ValueAxis.TicksDynamic
                    tickAnchor: 0
                    tickInterval: root.niceStep(max - min, Math.max(1, Math.floor(chart.plotArea.height / 18)))
                    labelFormat: "%.0f"
                    // Shown whole or not at all: a title taller than the plot would be cut to "…".
                    titleVisible: chart.plotArea.height >= yTitleMetrics.width
                }

                TextMetrics {
                    id: yTitleMetrics
                    font: yAxis.titleFont
                    text: yAxis.titleText
                }

                AreaSeries {
                    axisX: xAxis
                    axisY: yAxis
                    color: panel.series ? panel.series.Fill : "transparent"
                    borderColor: "transparent"
                    borderWidth: 0
                    upperSeries: LineSeries {
                        id: areaUpper
                    }
                }

                LineSeries {
                    id: line
                    axisX: xAxis
                    axisY: yAxis
                    name: panel.series ? panel.series.Name : ""
                    color: panel.series ? panel.series.Stroke : "black"
                    width: panel.series ? panel.series.StrokeThickness : 2
                }

                ChartSeriesFeeder {
                    id: feeder
                    viewModel: root.viewModel
                    source: panel.source
                    lineSeries: line
                    areaSeries: areaUpper
                    valueAxis: yAxis
                    timeAxis: xAxis
                    visibleMin: root.rangeMin
                    visibleMax: root.rangeMax
                    plotWidth: chart.plotArea.width
                }

                // The mouse wheel zooms and dragging pans, along time only.
                MouseArea {
                    property real lastX: 0

                    objectName: "zoomPanArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.ArrowCursor
                    onPressed: mouse => lastX = mouse.x
                    onPositionChanged: mouse => {
                        const width = chart.plotArea.width
                        if (!pressed || width <= 0)
                            return
                        const dx = mouse.x - lastX
                        lastX = mouse.x
                        if (dx !== 0)
                            root.pan(-dx / width)
                    }
                    onWheel: wheel => {
                        const steps = wheel.angleDelta.y / 120
                        const area = chart.plotArea
                        if (steps === 0 || area.width <= 0)
                            return
                        const fraction = Math.max(0, Math.min(1, (wheel.x - area.x) / area.width))
                        root.zoom(fraction, Math.pow(0.8, steps))
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 0

        // Summary bar: current values, sample count, and the two buttons at the right edge.
        // Its background is light in both looks, so its content keeps the light look.
        Rectangle {
            objectName: "summaryBar"
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            implicitHeight: summaryRow.implicitHeight + 20
            color: "#FFF5F5F5"
            radius: 6
            Universal.theme: Universal.Light

            RowLayout {
                id: summaryRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 0

                RowLayout {
                    spacing: root.summarySpacing
                    Layout.alignment: Qt.AlignVCenter

                    RowLayout {
                        id: humidityPair
                        spacing: 5
                        Label {
                            text: "💧 湿度:"
                            font.pixelSize: 14
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Label {
                            objectName: "currentHumidityText"
                            text: NumberFormat.Fixed(root.viewModel ? root.viewModel.CurrentHumidity : 0, 1) + " %RH"
                            font.pixelSize: 16
                            font.bold: true
                            color: "#FF4CAF50"
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                    RowLayout {
                        id: temperaturePair
                        spacing: 5
                        Label {
                            text: "🌡️ 温度:"
                            font.pixelSize: 14
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Label {
                            objectName: "currentTemperatureText"
                            text: NumberFormat.Fixed(root.viewModel ? root.viewModel.CurrentTemperature : 0, 1) + " ℃"
                            font.pixelSize: 16
                            font.bold: true
                            color: "#FFFF5722"
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                    RowLayout {
                        id: countPair
                        spacing: 5
                        Label {
                            text: "📊 数据点:"
                            font.pixelSize: 14
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Label {
                            objectName: "dataPointCountText"
                            text: root.viewModel ? String(root.viewModel.DataPointCount) : "0"
                            font.pixelSize: 16
                            font.bold: true
                            color: "#FF2196F3"
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                }

                RowLayout {
                    id: summaryButtons
                    spacing: 10
                    Layout.alignment: Qt.AlignVCenter

                    Button {
                        id: clearDataButton
                        objectName: "clearDataButton"
                        text: "清空数据"
                        font.pixelSize: 12
                        Layout.preferredWidth: root.summaryButtonWidth
                        Layout.preferredHeight: 30
                        enabled: root.viewModel !== null && root.viewModel.ClearDataCommand.CanExecute
                        onClicked: root.viewModel.ClearDataCommand.Execute()
                    }
                    Button {
                        id: exportCsvButton
                        objectName: "exportCsvButton"
                        text: "导出CSV"
                        font.pixelSize: 12
                        Layout.preferredWidth: root.summaryButtonWidth
                        Layout.preferredHeight: 30
                        enabled: root.viewModel !== null && root.viewModel.ExportCsvCommand.CanExecute
                        onClicked: root.viewModel.ExportCsvCommand.Execute()
                    }
                }
            }
        }

        // Chart area: the two charts share the height equally.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TrendPanel {
                id: humidityPanel
                objectName: "humidityPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 100
                Layout.bottomMargin: 5
                border.color: "#FF4CAF50"
                title: "💧 湿度"
                titleColor: "#FF2E7D32"
                source: ChartSeriesFeeder.Humidity
                series: root.viewModel ? root.viewModel.HumiditySeries : null
            }

            TrendPanel {
                id: temperaturePanel
                objectName: "temperaturePanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 100
                Layout.topMargin: 5
                border.color: "#FFFF5722"
                title: "🌡️ 温度"
                titleColor: "#FFD84315"
                source: ChartSeriesFeeder.Temperature
                series: root.viewModel ? root.viewModel.TemperatureSeries : null
            }
        }

        // Status bar: covered time span, last export result, usage hint and the auto-scroll box.
        Rectangle {
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.topMargin: 10
            implicitHeight: statusRow.implicitHeight + 20
            color: "#FFF5F5F5"
            radius: 6
            Universal.theme: Universal.Light

            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 0

                RowLayout {
                    spacing: root.statusSpacing
                    clip: true
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter

                    Label {
                        id: timeRangeLabel
                        text: "时间范围:"
                        font.pixelSize: 12
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        id: timeRangeText
                        objectName: "timeRangeText"
                        text: root.viewModel ? root.viewModel.CurrentTimeRange : ""
                        font.pixelSize: 12
                        font.bold: true
                        color: "#FF666666"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        id: statusSeparator
                        text: "|"
                        font.pixelSize: 11
                        color: "#FFCCCCCC"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        id: exportStatusText
                        objectName: "exportStatusText"
                        text: root.viewModel ? root.viewModel.ExportStatus : ""
                        font.pixelSize: 11
                        font.bold: true
                        color: "#FF4CAF50"
                        elide: Text.ElideRight
                        Layout.preferredWidth: root.statusExportWidth
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        id: usageHint
                        objectName: "usageHintText"
                        text: "| 支持鼠标滚轮缩放，拖拽平移"
                        font.pixelSize: 11
                        color: "#FF999999"
                        visible: root.statusShowsHint
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                CheckBox {
                    id: autoScrollCheckBox
                    objectName: "autoScrollCheckBox"
                    // The bar's padding is room enough: more height goes to the charts.
                    topPadding: 0
                    bottomPadding: 0
                    text: "自动滚动"
                    font.pixelSize: 12
                    Layout.alignment: Qt.AlignVCenter
                    checked: root.viewModel ? root.viewModel.AutoScroll : true
                    // Written to the view-model, then bound to it again, so the box always shows its flag.
                    onToggled: {
                        if (root.viewModel)
                            root.viewModel.AutoScroll = checked
                        checked = Qt.binding(() => root.viewModel ? root.viewModel.AutoScroll : true)
                    }
                }
            }
        }
    }
}
