import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The host side's parity, data bits and stop bits, chosen in a dialog modal to the main window.
// Created with the three current values; the caller reads the Selected* results after it
// closes, and applies them only when DialogResult is true ("确定").
Window {
    id: dialog

    // The values it opens with.
    required property int parityIndex
    required property int dataBits
    required property int stopBitsIndex
    // The option lists and the result (SelectedParityIndex, SelectedDataBits,
    // SelectedStopBitsIndex, DialogResult).
    readonly property SerialSettingsResult result: SerialSettingsResult {}
    // The preview follows the selections only once the opening values are in place.
    property bool _opened: false

    objectName: "SerialSettingsWindow"
    title: "串口高级设置"
    flags: Qt.Dialog
    // Blocks only the window that opened it (its transient parent): the chart window stays usable.
    modality: Qt.WindowModal
    width: 350
    // 280 is too short for the three rows, the preview and the buttons at this style's control
    // heights; grow just enough that nothing is cut off.
    height: Math.max(280, Math.ceil(content.implicitHeight) + 40)
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    // Centred over the window that opened it.
    x: transientParent ? transientParent.x + (transientParent.width - width) / 2 : (Screen.width - width) / 2
    y: transientParent ? transientParent.y + (transientParent.height - height) / 2 : (Screen.height - height) / 2
    color: Universal.background
    Universal.theme: ThemeWatcher.isDark ? Universal.Dark : Universal.Light

    function updatePreview() {
        configPreviewText.text = result.previewText(parityComboBox.currentIndex, dataBitsComboBox.currentIndex,
                                                    stopBitsComboBox.currentIndex)
    }

    function okButtonClick() {
        result.accept(parityComboBox.currentIndex, dataBitsComboBox.currentIndex, stopBitsComboBox.currentIndex)
        close()
    }

    function cancelButtonClick() {
        result.cancel()
        close()
    }

    Component.onCompleted: {
        result.begin(parityIndex, dataBits, stopBitsIndex)
        parityComboBox.currentIndex = parityIndex >= 0 && parityIndex < result.ParityOptions.length ? parityIndex : -1
        dataBitsComboBox.currentIndex = result.dataBitsRow(dataBits)
        stopBitsComboBox.currentIndex = stopBitsIndex >= 0 && stopBitsIndex < result.StopBitsOptions.length ? stopBitsIndex : -1
        _opened = true
        updatePreview()
    }

    component SettingRow: RowLayout {
        property alias label: rowLabel.text
        default property alias box: boxSlot.data
        spacing: 0
        Layout.fillWidth: true
        Label {
            id: rowLabel
            font.pixelSize: Theme.fontBody
            Layout.preferredWidth: Math.max(80, implicitWidth)
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            id: boxSlot
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }

    Rectangle {
        anchors.fill: parent
        color: dialog.Universal.background

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: Theme.dialogMargin
            spacing: 0

            Label {
                text: "⚙️ 串口高级设置"
                font.pixelSize: Theme.fontHeading
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: Theme.dialogMargin
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.rowGap

                SettingRow {
                    label: "校验位:"
                    ComboBox {
                        id: parityComboBox
                        objectName: "ParityComboBox"
                        width: parent.width
                        model: dialog.result.ParityOptions
                        onCurrentIndexChanged: if (dialog._opened) dialog.updatePreview()
                    }
                }
                SettingRow {
                    label: "数据位:"
                    ComboBox {
                        id: dataBitsComboBox
                        objectName: "DataBitsComboBox"
                        width: parent.width
                        model: Array.from(dialog.result.dataBitsOptions)
                        onCurrentIndexChanged: if (dialog._opened) dialog.updatePreview()
                    }
                }
                SettingRow {
                    label: "停止位:"
                    ComboBox {
                        id: stopBitsComboBox
                        objectName: "StopBitsComboBox"
                        width: parent.width
                        model: dialog.result.StopBitsOptions
                        onCurrentIndexChanged: if (dialog._opened) dialog.updatePreview()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.rowSpacing
                    implicitHeight: previewColumn.implicitHeight + 22
                    Universal.theme: Universal.Light
                    color: Theme.previewFill
                    border.color: Theme.previewOutline
                    border.width: 1
                    radius: Theme.frameRadius

                    Column {
                        id: previewColumn
                        x: 11
                        y: 11
                        width: parent.width - 22
                        Label {
                            text: "当前配置:"
                            font.pixelSize: Theme.fontSmall
                            font.bold: true
                            color: Theme.mutedText
                        }
                        Label {
                            id: configPreviewText
                            objectName: "ConfigPreviewText"
                            topPadding: Theme.noteGap
                            width: parent.width
                            font.pixelSize: Theme.fontSmall
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: Theme.dialogMargin
                spacing: Theme.rowSpacing
                ColoredButton {
                    objectName: "OkButton"
                    text: "确定"
                    fillColor: Theme.primaryButton
                    textColor: Theme.buttonText
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 35
                    onClicked: dialog.okButtonClick()
                }
                Button {
                    objectName: "CancelButton"
                    text: "取消"
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 35
                    onClicked: dialog.cancelButtonClick()
                }
            }
        }
    }
}
