import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// A scrolling tab page: vertical scrolling only, content stacked with a margin. The bar stands
// beside the content, not over the cards' borders, shown while the content is taller.
ScrollView {
    id: page
    default property alias content: stack.data
    property alias pageSpacing: stack.spacing
    readonly property bool overflows: contentHeight > availableHeight
    clip: true
    contentWidth: availableWidth
    contentHeight: stack.implicitHeight + 2 * Theme.tabPageMargin
    rightPadding: overflows ? ScrollBar.vertical.width : 0
    ScrollBar.vertical.policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    ColumnLayout {
        id: stack
        x: Theme.tabPageMargin
        y: Theme.tabPageMargin
        width: page.availableWidth - 2 * Theme.tabPageMargin
    }
}
