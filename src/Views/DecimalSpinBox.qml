import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// A number box for whole numbers or numbers with a fixed count of decimals. SpinBox holds
// integers, so the box holds the number scaled by 10^decimals.
// `number` is shown as given, even outside minimum..maximum (never clamped, so never written
// back); typing or spinning emits numberEdited with a number inside the range, and a typed
// number outside it is refused.
SpinBox {
    id: control

    property int decimals: 0
    property real minimum: 0
    property real maximum: 100
    property real step: 1
    property real number: 0
    property bool showSpinButtons: true
    property string placeholderText: ""

    signal numberEdited(real number)

    readonly property real scale: Math.pow(10, decimals)
    readonly property real scaledNumber: Math.round(number * scale)
    readonly property bool outOfRange: isNaN(scaledNumber) || scaledNumber < from || scaledNumber > to

    from: Math.round(minimum * scale)
    to: Math.round(maximum * scale)
    stepSize: Math.max(1, Math.round(step * scale))
    value: isNaN(scaledNumber) ? from : scaledNumber
    editable: true

    textFromValue: function(value, locale) {
        return NumberFormat.fixed(value / control.scale, control.decimals)
    }
    // A typed number outside the range is refused: the value stays and its text comes back.
    valueFromText: function(text, locale) {
        const parsed = Math.round(NumberFormat.parse(text) * control.scale)
        if (isNaN(parsed) || parsed < control.from || parsed > control.to) {
            restoreLater.restart()
            return control.value
        }
        return parsed
    }
    validator: DoubleValidator {
        bottom: control.minimum
        top: control.maximum
        decimals: control.decimals
        notation: DoubleValidator.StandardNotation
        locale: Qt.locale().name
    }

    // Follows the bound number again, whether or not the receiver took the new one.
    onValueModified: ViewModelWrite.commit(control, "value", () => control.numberEdited(control.value / control.scale),
                                           () => isNaN(control.scaledNumber) ? control.from : control.scaledNumber)

    up.indicator.visible: showSpinButtons
    up.indicator.width: showSpinButtons ? up.indicator.implicitWidth : 0
    down.indicator.visible: showSpinButtons
    down.indicator.width: showSpinButtons ? down.indicator.implicitWidth : 0

    // What the field shows while not edited: a number outside the range as it is.
    readonly property string shownText: outOfRange ? NumberFormat.fixed(number, decimals) : displayText
    readonly property TextInput field: contentItem as TextInput

    function restoreText() {
        if (field)
            field.text = Qt.binding(() => control.shownText)
    }

    // Once the box has handled the entry.
    Timer {
        id: restoreLater
        interval: 0
        onTriggered: control.restoreText()
    }

    contentItem: TextInput {
        text: control.shownText
        font: control.font
        color: !enabled ? control.Universal.chromeDisabledLowColor :
                activeFocus ? control.Universal.chromeBlackHighColor : control.Universal.foreground
        selectionColor: control.Universal.accent
        selectedTextColor: control.Universal.chromeWhiteColor
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        clip: true

        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        selectByMouse: true

        // A refused entry must not stay on screen once the user leaves the box.
        onActiveFocusChanged: {
            if (!activeFocus)
                restoreLater.restart()
        }

        Text {
            anchors.fill: parent
            text: control.placeholderText
            visible: control.field !== null && control.field.text.length === 0 && control.placeholderText.length > 0
            font: control.font
            color: control.Universal.baseMediumColor
            horizontalAlignment: Qt.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
