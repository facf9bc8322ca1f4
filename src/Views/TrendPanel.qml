import QtQuick
import QtQuick.Layouts
import QtCharts
import Velmora.Views

// One chart in its bordered panel: a title over the line of one measurement against the shared
// time axis. The wheel zooms and dragging pans, along time only.
Rectangle {
    id: panel

    required property ChartWindowViewModel viewModel
    required property CardColors colors
    required property string title
    required property int source
    required property ChartSeriesDescriptor series
    // The time span both charts show.
    required property real rangeMin
    required property real rangeMax
    // Shared by both charts, so they label time alike: the width the time labels are spread over
    // and the height of the shorter chart, which decides whether they can be turned.
    required property real timeLabelWidth
    required property real chartHeight
    // Shown on both charts or on neither: a title is cut where the plot is shorter than it.
    required property bool valueTitleVisible
    // The length the value axis's title takes along the axis, as the chart kit measures it.
    readonly property real valueTitleLength: yTitleMetrics.advanceWidth + 2 * Theme.chartTextMargin
    readonly property ChartTimeAxis timeAxis: viewModel ? viewModel.XAxes : null
    property alias feeder: feeder
    property alias chart: chart
    property alias lineSeries: line

    // The smallest of 1, 2, 2.5, 5 and 10 times a power of ten that splits range into at most maxSteps.
    function niceStep(range: real, maxSteps: int): real {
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
    function zoom(anchorFraction: real, factor: real) {
        if (timeAxis)
            timeAxis.Zoom(rangeMin, rangeMax, anchorFraction, factor)
    }
    function pan(fraction: real) {
        if (timeAxis)
            timeAxis.Pan(rangeMin, rangeMax, fraction)
    }

    border.width: 1
    border.color: colors.outline
    radius: Theme.chartRadius
    color: Theme.chartPanelFill

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: panel.border.width
        spacing: 0

        Text {
            Layout.leftMargin: Theme.chartTitleLeftMargin
            Layout.topMargin: Theme.chartTitleTopMargin
            text: panel.title
            font.family: ViewFonts.textFamily
            font.pixelSize: Theme.fontBody
            font.bold: true
            color: panel.colors.title
        }

        ChartView {
            id: chart

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Theme.chartMargin
            antialiasing: true
            animationOptions: ChartView.NoAnimation
            legend.visible: false
            backgroundColor: Theme.noFill
            backgroundRoundness: 0
            margins.left: 4
            margins.top: 4
            margins.right: 12
            margins.bottom: 4

            // Time runs in ms since the epoch; the feeder places the labels, on whole seconds.
            CategoryAxis {
                id: xAxis
                labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
                // The feeder spaces the labels and turns them only where they fit: the kit's own
                // cut, which allots each label an even share of the axis, is not needed.
                truncateLabels: false
                labelsFont.family: ViewFonts.chartFamily
                labelsFont.pixelSize: panel.timeAxis ? panel.timeAxis.TextSize : 10
                titleVisible: false
            }

            // Qt 6.4's QtCharts type data lists ValueAxis under a second entry of the same C++
            // name, which hides it: qmllint knows neither the type nor its members.
            // qmllint disable import type unqualified
            ValueAxis {
                id: yAxis
                // Fewer labels on a short chart, so none is squeezed into an ellipsis.
                tickType: ValueAxis.TicksDynamic
                tickAnchor: 0
                tickInterval: panel.niceStep(yAxis.max - yAxis.min, Math.max(1, Math.floor(chart.plotArea.height / 18)))
                labelFormat: "%.0f"
                titleVisible: panel.valueTitleVisible
            }

            TextMetrics {
                id: yTitleMetrics
                font: yAxis.titleFont
                text: yAxis.titleText
            }
            // qmllint enable import type unqualified

            AreaSeries {
                axisX: xAxis
                axisY: yAxis // qmllint disable type
                color: panel.series ? panel.series.Fill : Theme.noFill
                borderColor: Theme.noFill
                borderWidth: 0
                upperSeries: LineSeries {
                    id: areaUpper
                }
            }

            LineSeries {
                id: line
                axisX: xAxis
                axisY: yAxis // qmllint disable type
                name: panel.series ? panel.series.Name : ""
                color: panel.series ? panel.series.Stroke : Theme.noFill
                width: panel.series ? panel.series.StrokeThickness : 2
            }

            ChartSeriesFeeder {
                id: feeder
                viewModel: panel.viewModel
                source: panel.source
                lineSeries: line
                areaSeries: areaUpper
                valueAxis: yAxis // qmllint disable type
                timeAxis: xAxis
                visibleMin: panel.rangeMin
                visibleMax: panel.rangeMax
                plotWidth: chart.plotArea.width
                labelWidth: panel.timeLabelWidth
                chartHeight: panel.chartHeight
            }

            MouseArea {
                id: zoomPanArea
                property real lastX: 0

                objectName: "zoomPanArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.ArrowCursor
                onPressed: mouse => zoomPanArea.lastX = mouse.x
                onPositionChanged: mouse => {
                    const width = chart.plotArea.width
                    if (!zoomPanArea.pressed || width <= 0)
                        return
                    const dx = mouse.x - zoomPanArea.lastX
                    zoomPanArea.lastX = mouse.x
                    if (dx !== 0)
                        panel.pan(-dx / width)
                }
                onWheel: wheel => {
                    const steps = wheel.angleDelta.y / 120
                    const area = chart.plotArea
                    if (steps === 0 || area.width <= 0)
                        return
                    const fraction = Math.max(0, Math.min(1, (wheel.x - area.x) / area.width))
                    panel.zoom(fraction, Math.pow(0.8, steps))
                }
            }
        }
    }
}
