import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The communication log column: its header with the clear button, and the list of entries,
// oldest at the top; the list does not follow new entries by itself.
Rectangle {
    id: logColumn

    required property MainWindowViewModel vm

    color: Theme.noFill
    border.color: Theme.regionOutline
    border.width: 1
    radius: Theme.frameRadius

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.barPadding + logColumn.border.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.barSpacing
            spacing: 0
            Label {
                text: "通信日志"
                font.pixelSize: Theme.fontHeading
                font.bold: true
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            PlainButton {
                objectName: "ClearLogButton"
                text: "清空日志"
                Layout.preferredWidth: Math.max(100, implicitWidth)
                enabled: logColumn.vm.ClearLogCommand.CanExecute
                onClicked: logColumn.vm.ClearLogCommand.Execute()
            }
        }

        Rectangle {
            id: logFrame
            // The bars stand beside the rows, each shown exactly while its direction
            // overflows (the style shows them only while scrolling), so a line cut at
            // the edge always shows its bar. A bar takes room from the other direction.
            readonly property real innerWidth: width - 2 * border.width
            readonly property real innerHeight: height - 2 * border.width
            readonly property bool tooTall: logList.contentHeight > innerHeight
            readonly property bool tooWide: logList.widestEntry > innerWidth
            readonly property bool showVertical: tooTall
                || (tooWide && logList.contentHeight > innerHeight - logHorizontalBar.implicitHeight)
            readonly property bool showHorizontal: tooWide
                || (tooTall && logList.widestEntry > innerWidth - logVerticalBar.implicitWidth)

            Layout.fillWidth: true
            Layout.fillHeight: true
            Universal.theme: Universal.Light
            color: Theme.logFill
            border.color: Theme.logOutline
            border.width: 1
            radius: Theme.logRadius

            LogList {
                id: logList
                messages: logColumn.vm.LogMessages
                delegate: LogEntry {}
                anchors.fill: parent
                anchors.margins: logFrame.border.width
                anchors.rightMargin: logFrame.border.width + (logFrame.showVertical ? logVerticalBar.width : 0)
                anchors.bottomMargin: logFrame.border.width + (logFrame.showHorizontal ? logHorizontalBar.height : 0)
                ScrollBar.vertical: ScrollBar {
                    id: logVerticalBar
                    objectName: "LogVerticalBar"
                    parent: logFrame
                    x: logList.x + logList.width
                    y: logList.y
                    height: logList.height
                    policy: logFrame.showVertical ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                ScrollBar.horizontal: ScrollBar {
                    id: logHorizontalBar
                    objectName: "LogHorizontalBar"
                    parent: logFrame
                    x: logList.x
                    y: logList.y + logList.height
                    width: logList.width
                    policy: logFrame.showHorizontal ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
            }
        }
    }
}
