import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The chart window's status bar: covered time span, last export result, usage hint and the
// auto-scroll box. Its background is light in both looks, so its content keeps the light look.
Rectangle {
    id: statusBar

    required property ChartWindowViewModel viewModel
    // The width its content may take, reckoned from the window's (see ChartSummaryBar).
    required property real contentWidth

    // In a narrow window the gaps close first (down to 8), then the usage hint steps aside.
    readonly property real room: contentWidth - autoScrollCheckBox.implicitWidth
    readonly property real coreWidth: timeRangeLabel.implicitWidth + timeRangeText.implicitWidth
                                      + statusSeparator.implicitWidth + exportStatusText.implicitWidth
    // Gaps between the texts, and one before the filler that keeps them left.
    readonly property bool showsHint: coreWidth + usageHint.implicitWidth + 5 * 8 <= room
    readonly property int gaps: showsHint ? 5 : 4
    readonly property real textsWidth: coreWidth + (showsHint ? usageHint.implicitWidth : 0)
    readonly property real textSpacing: Math.max(8, Math.min(Theme.summarySpacing, (room - textsWidth) / gaps))
    // Only a failure's long reason can still outgrow the room: it is elided.
    readonly property real exportWidth: Math.max(0, Math.min(exportStatusText.implicitWidth,
        room - textsWidth + exportStatusText.implicitWidth - gaps * textSpacing))

    objectName: "statusBar"
    implicitHeight: statusRow.implicitHeight + 2 * Theme.barPadding
    color: Theme.chartBarFill
    radius: Theme.chartRadius
    Universal.theme: Universal.Light

    RowLayout {
        id: statusRow
        anchors.fill: parent
        anchors.margins: Theme.barPadding
        spacing: 0

        RowLayout {
            spacing: statusBar.textSpacing
            clip: true
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Label {
                id: timeRangeLabel
                text: "时间范围:"
                font.pixelSize: Theme.fontSmall
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                id: timeRangeText
                objectName: "timeRangeText"
                text: statusBar.viewModel ? statusBar.viewModel.CurrentTimeRange : ""
                font.pixelSize: Theme.fontSmall
                font.bold: true
                color: Theme.mutedText
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                id: statusSeparator
                text: "|"
                font.pixelSize: Theme.fontNote
                color: Theme.statusSeparator
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                id: exportStatusText
                objectName: "exportStatusText"
                text: statusBar.viewModel ? statusBar.viewModel.ExportStatus : ""
                font.pixelSize: Theme.fontNote
                font.bold: true
                color: Theme.exportStatus
                elide: Text.ElideRight
                Layout.preferredWidth: statusBar.exportWidth
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                id: usageHint
                objectName: "usageHintText"
                text: "| 支持鼠标滚轮缩放，拖拽平移"
                font.pixelSize: Theme.fontNote
                color: Theme.usageHint
                visible: statusBar.showsHint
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
            font.pixelSize: Theme.fontSmall
            Layout.alignment: Qt.AlignVCenter
            checked: statusBar.viewModel ? statusBar.viewModel.AutoScroll : true
            onToggled: ViewModelWrite.commit(autoScrollCheckBox, "checked", () => {
                if (statusBar.viewModel)
                    statusBar.viewModel.AutoScroll = autoScrollCheckBox.checked
            }, () => statusBar.viewModel ? statusBar.viewModel.AutoScroll : true)
        }
    }
}
