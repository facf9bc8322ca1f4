import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora.Views

// A calibration card: title, offset box with its unit and range note, write button.
Card {
    id: offsetCard

    required property CardColors colors
    property alias title: offsetTitle.text
    property string unit
    property alias boxName: offsetBox.objectName
    property real number
    property alias buttonText: offsetButton.text
    property alias buttonName: offsetButton.objectName
    property Command command: null
    signal numberEdited(real number)

    Layout.fillWidth: true
    padding: Theme.cardPadding
    spacing: Theme.cardSpacing
    border.width: Theme.cardBorder
    border.color: colors.outline
    color: colors.fill
    radius: Theme.cardRadius

    Label {
        id: offsetTitle
        font.pixelSize: Theme.fontCardTitle
        font.bold: true
        color: offsetCard.colors.title
    }
    ColumnLayout {
        spacing: Theme.rowSpacing
        Layout.fillWidth: true
        RowLayout {
            spacing: Theme.rowSpacing
            Layout.fillWidth: true
            // In a narrow column the label gives up its blank first, so the card fits
            // (a layout never resizes an item that does not fill).
            Label {
                text: "偏移量:"
                font.pixelSize: Theme.fontBody
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
                Layout.preferredWidth: Math.max(80, implicitWidth)
                Layout.maximumWidth: Layout.preferredWidth
                Layout.alignment: Qt.AlignVCenter
            }
            DecimalSpinBox {
                id: offsetBox
                Layout.preferredWidth: 120
                decimals: 1
                minimum: -50
                maximum: 50
                step: 0.1
                number: offsetCard.number
                onNumberEdited: function(n) { offsetCard.numberEdited(n) }
            }
            Label {
                id: unitLabel
                text: offsetCard.unit
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                Layout.fillWidth: true
                // The room of the wider unit, so both cards keep their boxes in line.
                Layout.minimumWidth: Math.max(implicitWidth, widestUnit.advanceWidth)
                Layout.alignment: Qt.AlignVCenter
                TextMetrics {
                    id: widestUnit
                    font: unitLabel.font
                    text: "%RH"
                }
            }
        }
        Label {
            text: "范围: -50.0 ~ +50.0 " + offsetCard.unit
            font.pixelSize: Theme.fontSmall
            color: Theme.mutedText
            Layout.bottomMargin: Theme.noteGap
        }
    }
    ColoredButton {
        id: offsetButton
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        font.pixelSize: Theme.fontBody
        font.bold: true
        fillColor: offsetCard.colors.accent
        enabled: offsetCard.command ? offsetCard.command.CanExecute : false
        onClicked: offsetCard.command.Execute()
    }
}
