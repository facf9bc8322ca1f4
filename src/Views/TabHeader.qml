import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The style draws unselected headers at a fifth of the text colour, which reads as disabled:
// here they are clearly usable, and the selected one is marked by an accent line.
TabButton {
    id: header
    width: implicitWidth
    font.pixelSize: Theme.fontBody
    font.weight: Font.DemiBold
    leftPadding: Theme.tabHeaderHorizontalPadding
    rightPadding: Theme.tabHeaderHorizontalPadding
    topPadding: Theme.tabHeaderVerticalPadding
    bottomPadding: Theme.tabHeaderVerticalPadding
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    contentItem: Text {
        text: header.text
        font: header.font
        color: header.checked || header.down ? header.Universal.foreground
             : header.hovered ? header.Universal.baseMediumHighColor : header.Universal.baseMediumColor
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        Rectangle {
            x: header.leftPadding
            width: parent.width - header.leftPadding - header.rightPadding
            height: 2
            anchors.bottom: parent.bottom
            visible: header.checked
            color: header.Universal.accent
        }
    }
}
