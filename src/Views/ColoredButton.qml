import QtQuick
import QtQuick.Controls
import Velmora.Views

// A button with its own fill and text colours; darker while pressed, faded while disabled.
Button {
    id: control

    property color fillColor: Theme.primaryButton
    property color textColor: Theme.buttonText

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.textColor
        opacity: control.enabled ? 1.0 : 0.6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        color: control.down ? Qt.darker(control.fillColor, 1.2)
                            : control.hovered ? Qt.lighter(control.fillColor, 1.08) : control.fillColor
        opacity: control.enabled ? 1.0 : 0.45

        Rectangle {
            anchors.fill: parent
            color: Theme.noFill
            visible: control.visualFocus
            border.width: 2
            border.color: Qt.darker(control.fillColor, 1.5)
        }
    }
}
