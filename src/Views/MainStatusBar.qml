import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The main window's status bar: the connection state on the left, the last update on the right,
// under one line along the top.
Rectangle {
    id: statusBar

    required property MainWindowViewModel vm

    implicitHeight: statusRow.implicitHeight + 2 * Theme.statusBarVerticalPadding + topLine.height
    Universal.theme: Universal.Light
    color: Theme.statusBarFill

    Rectangle {
        id: topLine
        width: parent.width
        height: 1
        color: Theme.statusBarLine
    }

    RowLayout {
        id: statusRow
        x: Theme.statusBarHorizontalPadding
        y: Theme.statusBarVerticalPadding + topLine.height
        width: parent.width - 2 * Theme.statusBarHorizontalPadding
        spacing: 0
        Row {
            spacing: Theme.rowGap
            Layout.alignment: Qt.AlignVCenter
            Label {
                objectName: "ConnectionStatusText"
                text: statusBar.vm.ConnectionStatus
                font.pixelSize: Theme.fontSmall
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "LastUpdateText"
            text: "最后更新: " + statusBar.vm.LastUpdateTime
            font.pixelSize: Theme.fontSmall
            color: Theme.mutedText
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
