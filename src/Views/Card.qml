import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Universal
import Velmora.Views

// A bordered box holding a vertical stack. Cards have fixed light backgrounds, so their content
// keeps the light look even when the window is dark.
Rectangle {
    id: card

    property int padding: Theme.configCardPadding
    property alias spacing: column.spacing
    default property alias content: column.data

    Universal.theme: Universal.Light
    border.width: 1
    implicitWidth: column.implicitWidth + 2 * padding + 2 * border.width
    implicitHeight: column.implicitHeight + 2 * padding + 2 * border.width

    ColumnLayout {
        id: column
        x: card.padding + card.border.width
        y: card.padding + card.border.width
        width: card.width - 2 * (card.padding + card.border.width)
        spacing: 0
    }
}
