import QtQuick
import QtQuick.Controls
import Velmora.Views

// One line of the communication log, unwrapped; a click selects it.
ItemDelegate {
    id: entry

    required property int index
    required property var model
    readonly property LogList list: ListView.view as LogList

    width: Math.max(list.width, implicitWidth)
    text: model.display
    font.family: ViewFonts.logFamily
    font.pixelSize: Theme.fontSmall
    leftPadding: Theme.logEntryHorizontalPadding
    rightPadding: Theme.logEntryHorizontalPadding
    topPadding: Theme.logEntryTopPadding
    bottomPadding: Theme.logEntryBottomPadding
    highlighted: index === list.selectedRow
    onClicked: list.selectedRow = index
    onImplicitWidthChanged: list.noteEntryWidth(implicitWidth)
    Component.onCompleted: list.noteEntryWidth(implicitWidth)
}
