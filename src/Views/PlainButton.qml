import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The style dims a disabled button's text through its colour, which colour emoji ignore:
// dimming the whole content makes a disabled button with an emoji look disabled too.
Button {
    id: plainButton
    contentItem: Text {
        text: plainButton.text
        font: plainButton.font
        color: plainButton.Universal.foreground
        opacity: plainButton.enabled ? 1.0 : 0.2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
