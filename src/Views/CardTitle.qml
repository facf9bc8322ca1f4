import QtQuick
import QtQuick.Controls
import Velmora.Views

// The title of a configuration card.
Label {
    font.pixelSize: Theme.fontBody
    font.bold: true
}
