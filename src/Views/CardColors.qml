import QtQuick

// The colours of one card or panel: its outline, its fill, its title and its accent (the fill
// of its button, or the colour of the values it shows).
QtObject {
    property color outline
    property color fill
    property color title
    property color accent
}
