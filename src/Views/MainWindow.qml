import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The main window: connection bar, the data / calibration / configuration tabs, the
// communication log and the status bar, all bound to the MainWindowViewModel `vm`.
// QML has no two-way binding: a control writes its new value to the view-model and then
// binds to the view-model again, so a value the view-model refuses or resets (a failed
// connect, auto-read switched off by a disconnect) shows on screen.
ApplicationWindow {
    id: root

    required property MainWindowViewModel vm
    // The one chart window opened from here, or null.
    property var chartWindow: null
    // Kept like a window resource; no binding uses it (the switch carries its own texts).
    readonly property BoolToConnectionTextConverter boolToConnectionTextConverter: BoolToConnectionTextConverter {}

    objectName: "MainWindow"
    title: "Velmora - Modbus RTU"
    width: 1200
    height: 700
    minimumWidth: 800
    minimumHeight: 600
    font.family: ViewFonts.TextFamily
    font.pixelSize: 14
    Universal.theme: ThemeWatcher.IsDark ? Universal.Dark : Universal.Light

    function openChartWindow() {
        if (chartWindow && chartWindow.visible) {
            chartWindow.raise()
            chartWindow.requestActivate()
            return
        }
        if (!vm)
            return
        const component = Qt.createComponent(Qt.resolvedUrl("ChartWindow.qml"))
        if (component.status !== Component.Ready)
            return
        const window = component.createObject(null, { viewModel: vm.ChartViewModel, transientParent: null })
        if (!window)
            return
        chartWindow = window
        window.closing.connect(function() {
            // The main window may be gone already when the application ends.
            if (root)
                root.chartWindow = null
            // Gone once its own close handling has run.
            Qt.callLater(window.destroy)
        })
        window.show()
    }

    function openSerialSettings() {
        const model = vm
        if (!model)
            return
        const dialog = serialSettingsComponent.createObject(root, {
            transientParent: root,
            parityIndex: model.SelectedLocalParityIndex,
            dataBits: model.SelectedLocalDataBits,
            stopBitsIndex: model.SelectedLocalStopBitsIndex
        })
        dialog.closing.connect(function() {
            const result = dialog.result
            if (result.DialogResult) {
                model.SelectedLocalParityIndex = result.SelectedParityIndex
                model.SelectedLocalDataBits = result.SelectedDataBits
                model.SelectedLocalStopBitsIndex = result.SelectedStopBitsIndex
            }
            Qt.callLater(dialog.destroy)
        })
        dialog.show()
    }

    function commitPort(text) {
        if (text.length > 0 && text !== vm.SelectedPort)
            vm.SelectedPort = text
        syncPortText()
    }

    function syncPortText() {
        if (!portComboBox.activeFocus)
            portComboBox.editText = vm.SelectedPort
    }

    Component {
        id: serialSettingsComponent
        SerialSettingsWindow {}
    }

    // The style draws unselected headers at a fifth of the text colour, which reads as disabled:
    // here they are clearly usable, and the selected one is marked by an accent line.
    component TabHeader: TabButton {
        id: header
        width: implicitWidth
        font.pixelSize: 14
        font.weight: Font.DemiBold
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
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

    // The style dims a disabled button's text through its colour, which colour emoji ignore:
    // dimming the whole content makes a disabled button with an emoji look disabled too.
    component PlainButton: Button {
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

    // A scrolling tab page: vertical scrolling only, content stacked with margin 10. The bar
    // stands beside the content, not over the cards' borders, shown while the content is taller.
    component TabPage: ScrollView {
        id: page
        default property alias content: stack.data
        property alias pageSpacing: stack.spacing
        readonly property bool overflows: contentHeight > availableHeight
        clip: true
        contentWidth: availableWidth
        contentHeight: stack.implicitHeight + 20
        rightPadding: overflows ? ScrollBar.vertical.width : 0
        ScrollBar.vertical.policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            id: stack
            x: 10
            y: 10
            width: page.availableWidth - 20
        }
    }

    component CardTitle: Label {
        font.pixelSize: 14
        font.bold: true
    }

    // Cards 3 to 6 of the configuration tab: title, then label / editor / "写入" in one row.
    component SettingCard: Card {
        id: settingCard
        property alias title: titleText.text
        property alias titleColor: titleText.color
        property alias label: labelText.text
        property alias note: noteText.text
        property alias buttonColor: writeButton.fillColor
        property alias buttonName: writeButton.objectName
        property QtObject command: null
        default property alias editor: editorSlot.data
        spacing: 8
        radius: 6

        CardTitle { id: titleText }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 0
            Label {
                id: labelText
                font.pixelSize: 13
                Layout.preferredWidth: Math.max(70, implicitWidth)
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                id: editorSlot
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                implicitHeight: childrenRect.height
                implicitWidth: childrenRect.width
            }
            ColoredButton {
                id: writeButton
                text: "写入"
                font.pixelSize: 14
                Layout.preferredWidth: 70
                Layout.preferredHeight: 36
                enabled: settingCard.command ? settingCard.command.CanExecute : false
                onClicked: settingCard.command.Execute()
            }
        }
        Label {
            id: noteText
            visible: text.length > 0
            font.pixelSize: 11
            color: "#FF666666"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    // A calibration card: title, offset box with its unit and range note, write button.
    component OffsetCard: Card {
        id: offsetCard
        property alias title: offsetTitle.text
        property alias titleColor: offsetTitle.color
        property color accent
        property string unit
        property alias boxName: offsetBox.objectName
        property real number
        property alias buttonText: offsetButton.text
        property alias buttonName: offsetButton.objectName
        property QtObject command: null
        signal numberEdited(real number)

        Layout.fillWidth: true
        padding: 15
        spacing: 12
        border.width: 2
        border.color: accent
        radius: 8

        Label {
            id: offsetTitle
            font.pixelSize: 17
            font.bold: true
        }
        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                // In a narrow column the label gives up its blank first, so the card fits
                // (a layout never resizes an item that does not fill).
                Label {
                    text: "偏移量:"
                    font.pixelSize: 14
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
                    font.pixelSize: 14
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
                font.pixelSize: 12
                color: "#FF666666"
                Layout.bottomMargin: 5
            }
        }
        ColoredButton {
            id: offsetButton
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            font.pixelSize: 14
            font.bold: true
            fillColor: offsetCard.accent
            enabled: offsetCard.command ? offsetCard.command.CanExecute : false
            onClicked: offsetCard.command.Execute()
        }
    }

    // A combo box over option records, showing their DisplayName.
    component OptionComboBox: ComboBox {
        id: optionBox
        property int selectedIndex: -1
        signal picked(int index)
        width: 100
        font.pixelSize: 14
        textRole: "DisplayName"
        currentIndex: selectedIndex
        onActivated: function(index) {
            picked(index)
            currentIndex = Qt.binding(function() { return optionBox.selectedIndex })
        }
    }

    // One label and its value in the "当前配置" card.
    // Chinese labels stand taller than digits: one row height, centred, keeps them level.
    component ConfigLabel: Label {
        font.pixelSize: 12
        rightPadding: 3
        height: configRowMetrics.height
        verticalAlignment: Text.AlignVCenter
    }
    component ConfigValue: Label {
        font.pixelSize: 12
        font.bold: true
        color: "#FF9C27B0"
        rightPadding: 12
        height: configRowMetrics.height
        verticalAlignment: Text.AlignVCenter
    }
    TextMetrics {
        id: configRowMetrics
        font.family: root.font.family
        font.pixelSize: 12
        text: "地址: 0"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 0

        // Row 0: the connection bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            implicitHeight: connectionBar.implicitHeight + 22
            color: "transparent"
            border.color: "#FF808080"
            border.width: 1
            radius: 5
            clip: true

            RowLayout {
                id: connectionBar
                x: 11
                y: 11
                spacing: 10

                // The bar's labels take their text's width: the room goes to the port box, so the
                // whole bar fits the window's minimum width.
                Label {
                    text: "串口:"
                    Layout.alignment: Qt.AlignVCenter
                }
                ComboBox {
                    id: portComboBox
                    objectName: "PortComboBox"
                    // A fixed width keeps the bar's controls in place whatever is typed; a USB
                    // adapter's path fits, a longer one is elided while the box is not edited.
                    Layout.preferredWidth: Math.ceil(portMetrics.advanceWidth) + contentItem.leftPadding
                                           + contentItem.rightPadding + rightPadding
                    enabled: !vm.IsConnected
                    // Editable, so a port the system does not list (a full device path) can be typed.
                    editable: true
                    model: vm.AvailablePorts
                    textRole: "display"
                    currentIndex: vm.AvailablePorts.count, vm.AvailablePorts.indexOf(vm.SelectedPort)
                    onActivated: function(index) { root.commitPort(textAt(index)) }
                    onAccepted: root.commitPort(editText)
                    onCurrentIndexChanged: Qt.callLater(root.syncPortText)
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            root.commitPort(editText)
                    }
                    TextMetrics {
                        id: portMetrics
                        font: portComboBox.font
                        text: "/dev/ttyUSB0"
                    }
                    // TextInput cannot elide: a longer path shows elided on top of the field.
                    contentItem.opacity: elidedPort.visible ? 0 : 1
                    Label {
                        id: elidedPort
                        objectName: "ElidedPortText"
                        readonly property Item field: portComboBox.contentItem
                        visible: !field.activeFocus && field.contentWidth > field.width - field.leftPadding - field.rightPadding
                        x: field.x + field.leftPadding
                        y: field.y
                        width: field.width - field.leftPadding - field.rightPadding
                        height: field.height
                        topPadding: field.topPadding
                        bottomPadding: field.bottomPadding
                        verticalAlignment: field.verticalAlignment
                        text: portComboBox.editText
                        font: portComboBox.font
                        color: field.color
                        elide: Text.ElideMiddle
                    }
                    readonly property string selectedPort: vm.SelectedPort
                    onSelectedPortChanged: root.syncPortText()
                    Component.onCompleted: root.syncPortText()
                }
                PlainButton {
                    objectName: "RefreshPortsButton"
                    text: "🔄"
                    Layout.preferredWidth: 35
                    enabled: !vm.IsConnected && vm.RefreshPortsCommand.CanExecute
                    onClicked: vm.RefreshPortsCommand.Execute()
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: "刷新串口列表"
                }
                Label {
                    text: "波特率:"
                    Layout.leftMargin: 10
                    Layout.alignment: Qt.AlignVCenter
                }
                ComboBox {
                    id: baudRateComboBox
                    objectName: "BaudRateComboBox"
                    readonly property var rates: Array.prototype.slice.call(vm.BaudRates)
                    Layout.preferredWidth: 90
                    enabled: !vm.IsConnected
                    model: rates
                    currentIndex: rates.indexOf(vm.SelectedBaudRate)
                    onActivated: function(index) {
                        vm.SelectedBaudRate = rates[index]
                        currentIndex = Qt.binding(function() { return baudRateComboBox.rates.indexOf(vm.SelectedBaudRate) })
                    }
                }
                Switch {
                    id: connectionSwitch
                    objectName: "ConnectionSwitch"
                    Layout.leftMargin: 15
                    text: checked ? "已连接" : "未连接"
                    checked: vm.IsConnected
                    onToggled: {
                        vm.IsConnected = checked
                        checked = Qt.binding(function() { return vm.IsConnected })
                    }
                }
                PlainButton {
                    id: serialSettingsButton
                    objectName: "SerialSettingsButton"
                    text: "⚙️ 设置"
                    Layout.preferredWidth: Math.max(70, implicitWidth)
                    Layout.preferredHeight: 32
                    enabled: !vm.IsConnected
                    onClicked: root.openSerialSettings()
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: "串口高级设置(校验位、数据位、停止位)"
                }
                Label {
                    text: "设备地址:"
                    Layout.preferredWidth: Math.max(60, implicitWidth)
                    Layout.leftMargin: 10
                    Layout.alignment: Qt.AlignVCenter
                }
                DecimalSpinBox {
                    objectName: "DeviceAddressBox"
                    Layout.preferredWidth: 70
                    minimum: 1
                    maximum: 253
                    showSpinButtons: false
                    placeholderText: "1-253"
                    number: vm.DeviceAddress
                    onNumberEdited: function(n) { vm.DeviceAddress = n }
                }
            }
        }

        // Row 1: the tabs (two fifths) and the communication log (three fifths).
        Item {
            id: middleRow
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: tabColumn
                x: 0
                width: middleRow.width * 2 / 5 - 10
                height: middleRow.height
                spacing: 0

                TabBar {
                    id: tabBar
                    objectName: "MainTabBar"
                    Layout.fillWidth: true
                    TabHeader { text: "📊 数据" }
                    TabHeader { text: "⚙️ 校准" }
                    TabHeader { text: "🔧 配置" }
                }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: tabBar.currentIndex

                    // The data tab.
                    TabPage {
                        objectName: "DataPage"
                        pageSpacing: 15

                        Card {
                            Layout.fillWidth: true
                            padding: 15
                            spacing: 15
                            border.width: 2
                            border.color: "#FF2196F3"
                            radius: 8
                            color: "#FFE3F2FD"

                            Label {
                                text: "🌡️ 实时数据"
                                font.pixelSize: 18
                                font.bold: true
                                color: "#FF1976D2"
                            }
                            GridLayout {
                                Layout.fillWidth: true
                                columns: 2
                                columnSpacing: 0
                                rowSpacing: 0

                                Label {
                                    text: "💧 湿度"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    Layout.preferredWidth: Math.max(90, implicitWidth)
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                Label {
                                    objectName: "HumidityText"
                                    text: NumberFormat.Fixed(vm.Humidity, 1) + " %RH"
                                    font.pixelSize: 28
                                    font.bold: true
                                    color: "#FF4CAF50"
                                }
                                Label {
                                    text: "🌡️ 温度"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    Layout.preferredWidth: Math.max(90, implicitWidth)
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.topMargin: 15
                                }
                                Label {
                                    objectName: "TemperatureText"
                                    text: NumberFormat.Fixed(vm.Temperature, 1) + " ℃"
                                    font.pixelSize: 28
                                    font.bold: true
                                    color: "#FFFF5722"
                                    Layout.topMargin: 15
                                }
                                Label {
                                    text: "⏰ 时间"
                                    font.pixelSize: 13
                                    Layout.preferredWidth: Math.max(90, implicitWidth)
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.topMargin: 15
                                }
                                Label {
                                    objectName: "UpdateTimeText"
                                    text: vm.LastUpdateTime
                                    font.pixelSize: 13
                                    color: "#FF666666"
                                    Layout.topMargin: 15
                                }
                            }
                        }

                        ColoredButton {
                            objectName: "ReadSensorDataButton"
                            text: "🔄 读取温湿度"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 45
                            font.pixelSize: 16
                            font.bold: true
                            fillColor: "#FF2196F3"
                            enabled: vm.ReadSensorDataCommand.CanExecute
                            onClicked: vm.ReadSensorDataCommand.Execute()
                        }

                        Card {
                            Layout.fillWidth: true
                            padding: 12
                            spacing: 12
                            border.width: 2
                            border.color: "#FF9E9E9E"
                            radius: 8
                            color: "#FFFAFAFA"

                            CheckBox {
                                id: autoReadCheckBox
                                objectName: "AutoReadCheckBox"
                                text: "⚙️ 自动读取"
                                font.pixelSize: 15
                                font.bold: true
                                checked: vm.AutoRead
                                onToggled: {
                                    vm.AutoRead = checked
                                    checked = Qt.binding(function() { return vm.AutoRead })
                                }
                            }
                            RowLayout {
                                spacing: 10
                                Label {
                                    text: "间隔(ms):"
                                    font.pixelSize: 14
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                DecimalSpinBox {
                                    objectName: "AutoReadIntervalBox"
                                    Layout.preferredWidth: 120
                                    minimum: 100
                                    maximum: 10000
                                    step: 100
                                    number: vm.AutoReadInterval
                                    onNumberEdited: function(n) { vm.AutoReadInterval = n }
                                }
                            }
                        }

                        ColoredButton {
                            id: openChartButton
                            objectName: "OpenChartButton"
                            text: "📈 打开曲线图表"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            font.pixelSize: 14
                            font.bold: true
                            fillColor: "#FF9C27B0"
                            onClicked: root.openChartWindow()
                        }
                    }

                    // The calibration tab.
                    TabPage {
                        objectName: "CalibrationPage"
                        pageSpacing: 15

                        PlainButton {
                            objectName: "ReadCalibrationButton"
                            text: "📊 读取校准值"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            font.pixelSize: 15
                            font.bold: true
                            enabled: vm.ReadCalibrationCommand.CanExecute
                            onClicked: vm.ReadCalibrationCommand.Execute()
                        }

                        MenuSeparator {
                            Layout.fillWidth: true
                            padding: 0
                        }

                        OffsetCard {
                            title: "💧 湿度校准"
                            titleColor: "#FF2E7D32"
                            accent: "#FF4CAF50"
                            color: "#FFE8F5E9"
                            unit: "%RH"
                            boxName: "HumidityOffsetBox"
                            number: vm.HumidityOffset
                            onNumberEdited: function(n) { vm.HumidityOffset = n }
                            buttonText: "💾 写入湿度校准"
                            buttonName: "WriteHumidityOffsetButton"
                            command: vm.WriteHumidityOffsetCommand
                        }

                        OffsetCard {
                            title: "🌡️ 温度校准"
                            titleColor: "#FFD84315"
                            accent: "#FFFF5722"
                            color: "#FFFBE9E7"
                            unit: "℃"
                            boxName: "TemperatureOffsetBox"
                            number: vm.TemperatureOffset
                            onNumberEdited: function(n) { vm.TemperatureOffset = n }
                            buttonText: "💾 写入温度校准"
                            buttonName: "WriteTemperatureOffsetButton"
                            command: vm.WriteTemperatureOffsetCommand
                        }
                    }

                    // The configuration tab.
                    TabPage {
                        objectName: "ConfigurationPage"
                        pageSpacing: 12

                        PlainButton {
                            objectName: "ReadDeviceConfigButton"
                            text: "🔍 读取设备配置"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            font.pixelSize: 14
                            font.bold: true
                            enabled: vm.ReadDeviceConfigCommand.CanExecute
                            onClicked: vm.ReadDeviceConfigCommand.Execute()
                        }

                        Card {
                            Layout.fillWidth: true
                            border.color: "#FF9C27B0"
                            color: "#FFF9F5FF"
                            radius: 6

                            CardTitle {
                                text: "📋 当前配置"
                                color: "#FF9C27B0"
                                Layout.bottomMargin: 8
                            }
                            Flow {
                                Layout.fillWidth: true
                                ConfigLabel { text: "地址:" }
                                ConfigValue { objectName: "DeviceAddressReadText"; text: vm.DeviceAddressRead }
                                ConfigLabel { text: "波特率:" }
                                ConfigValue { objectName: "BaudRateIndexReadText"; text: vm.BaudRateIndexRead }
                                ConfigLabel { text: "校验:" }
                                ConfigValue { objectName: "ParityReadText"; text: vm.ParityRead }
                                ConfigLabel { text: "停止位:" }
                                ConfigValue { objectName: "StopBitsReadText"; text: vm.StopBitsRead; rightPadding: 0 }
                            }
                        }

                        SettingCard {
                            Layout.fillWidth: true
                            title: "📍 设备地址"
                            titleColor: "#FF1976D2"
                            border.color: "#FF2196F3"
                            color: "#FFE3F2FD"
                            buttonColor: "#FF2196F3"
                            label: "地址:"
                            note: "范围: 1~253，修改后需重新连接"
                            buttonName: "WriteDeviceAddressButton"
                            command: vm.WriteDeviceAddressCommand

                            DecimalSpinBox {
                                objectName: "NewDeviceAddressBox"
                                // A little narrower in the narrowest window, beside the scroll bar.
                                width: Math.min(110, parent.width)
                                font.pixelSize: 13
                                minimum: 1
                                maximum: 253
                                number: vm.NewDeviceAddress
                                onNumberEdited: function(n) { vm.NewDeviceAddress = n }
                            }
                        }

                        SettingCard {
                            Layout.fillWidth: true
                            title: "⚡ 波特率"
                            titleColor: "#FF2E7D32"
                            border.color: "#FF4CAF50"
                            color: "#FFE8F5E9"
                            buttonColor: "#FF4CAF50"
                            label: "波特率:"
                            note: "修改后需使用新波特率重新连接"
                            buttonName: "WriteBaudRateButton"
                            command: vm.WriteBaudRateCommand

                            OptionComboBox {
                                objectName: "BaudRateOptionComboBox"
                                model: vm.BaudRateOptions
                                selectedIndex: vm.SelectedBaudRateIndex
                                onPicked: function(index) { vm.SelectedBaudRateIndex = index }
                            }
                        }

                        SettingCard {
                            Layout.fillWidth: true
                            title: "✓ 校验位"
                            titleColor: "#FFF57C00"
                            border.color: "#FFFF9800"
                            color: "#FFFFF8E1"
                            buttonColor: "#FFFF9800"
                            label: "校验:"
                            buttonName: "WriteParityButton"
                            command: vm.WriteParityCommand

                            OptionComboBox {
                                objectName: "ParityOptionComboBox"
                                model: vm.ParityOptions
                                selectedIndex: vm.SelectedParityIndex
                                onPicked: function(index) { vm.SelectedParityIndex = index }
                            }
                        }

                        SettingCard {
                            Layout.fillWidth: true
                            title: "⏹ 停止位"
                            titleColor: "#FF7B1FA2"
                            border.color: "#FF9C27B0"
                            color: "#FFF3E5F5"
                            buttonColor: "#FF9C27B0"
                            label: "停止位:"
                            buttonName: "WriteStopBitsButton"
                            command: vm.WriteStopBitsCommand

                            OptionComboBox {
                                objectName: "StopBitsOptionComboBox"
                                model: vm.StopBitsOptions
                                selectedIndex: vm.SelectedStopBitsIndex
                                onPicked: function(index) { vm.SelectedStopBitsIndex = index }
                            }
                        }

                        Card {
                            Layout.fillWidth: true
                            spacing: 8
                            border.color: "#FF607D8B"
                            color: "#FFECEFF1"
                            radius: 6

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                CardTitle {
                                    text: "🏭 设备信息"
                                    color: "#FF455A64"
                                    Layout.fillWidth: true
                                }
                                ColoredButton {
                                    objectName: "ReadDeviceInfoButton"
                                    text: "读取"
                                    font.pixelSize: 13
                                    fillColor: "#FF607D8B"
                                    Layout.preferredWidth: 70
                                    Layout.preferredHeight: 30
                                    enabled: vm.ReadDeviceInfoCommand.CanExecute
                                    onClicked: vm.ReadDeviceInfoCommand.Execute()
                                }
                            }
                            GridLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 5
                                columns: 2
                                columnSpacing: 0
                                rowSpacing: 0
                                Label {
                                    text: "SN:"
                                    font.pixelSize: 13
                                    Layout.preferredWidth: Math.max(70, implicitWidth)
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                Label {
                                    objectName: "SnInfoText"
                                    text: vm.SnInfo
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: "#FF455A64"
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                Label {
                                    text: "Type ID:"
                                    font.pixelSize: 13
                                    Layout.preferredWidth: Math.max(70, implicitWidth)
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.topMargin: 8
                                }
                                Label {
                                    objectName: "TypeIdText"
                                    text: vm.TypeId
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: "#FF455A64"
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.topMargin: 8
                                }
                            }
                            Label {
                                text: "SN存储地址: 0x08007D00 (倒数第三页)"
                                font.pixelSize: 10
                                color: "#FF78909C"
                                Layout.topMargin: 5
                            }
                        }
                    }
                }
            }

            // The communication log.
            Rectangle {
                x: middleRow.width * 2 / 5
                width: middleRow.width - x
                height: middleRow.height
                color: "transparent"
                border.color: "#FF808080"
                border.width: 1
                radius: 5

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 11
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 10
                        spacing: 0
                        Label {
                            text: "通信日志"
                            font.pixelSize: 18
                            font.bold: true
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        PlainButton {
                            objectName: "ClearLogButton"
                            text: "清空日志"
                            Layout.preferredWidth: Math.max(100, implicitWidth)
                            enabled: vm.ClearLogCommand.CanExecute
                            onClicked: vm.ClearLogCommand.Execute()
                        }
                    }

                    Rectangle {
                        id: logFrame
                        // The bars stand beside the rows, each shown exactly while its direction
                        // overflows (the style shows them only while scrolling), so a line cut at
                        // the edge always shows its bar. A bar takes room from the other direction.
                        readonly property real innerWidth: width - 2 * border.width
                        readonly property real innerHeight: height - 2 * border.width
                        readonly property bool tooTall: logList.contentHeight > innerHeight
                        readonly property bool tooWide: logList.widestEntry > innerWidth
                        readonly property bool showVertical: tooTall
                            || (tooWide && logList.contentHeight > innerHeight - logHorizontalBar.implicitHeight)
                        readonly property bool showHorizontal: tooWide
                            || (tooTall && logList.widestEntry > innerWidth - logVerticalBar.implicitWidth)

                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Universal.theme: Universal.Light
                        color: "#FFF5F5F5"
                        border.color: "#FFCCCCCC"
                        border.width: 1
                        radius: 3

                        ListView {
                            id: logList
                            objectName: "LogList"
                            // The entry picked by the user; follows its entry when older ones are dropped.
                            property int selectedRow: -1
                            property real widestEntry: 0

                            anchors.fill: parent
                            anchors.margins: logFrame.border.width
                            anchors.rightMargin: logFrame.border.width + (logFrame.showVertical ? logVerticalBar.width : 0)
                            anchors.bottomMargin: logFrame.border.width + (logFrame.showHorizontal ? logHorizontalBar.height : 0)
                            clip: true
                            model: vm.LogMessages
                            boundsBehavior: Flickable.StopAtBounds
                            // Once the log is full every new line drops the top one and a row scrolls
                            // into view: reusing rows spares building a delegate for each line.
                            reuseItems: true
                            flickableDirection: Flickable.AutoFlickIfNeeded
                            contentWidth: Math.max(width, widestEntry)
                            currentIndex: -1
                            ScrollBar.vertical: ScrollBar {
                                id: logVerticalBar
                                objectName: "LogVerticalBar"
                                parent: logFrame
                                x: logList.x + logList.width
                                y: logList.y
                                height: logList.height
                                policy: logFrame.showVertical ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                            }
                            ScrollBar.horizontal: ScrollBar {
                                id: logHorizontalBar
                                objectName: "LogHorizontalBar"
                                parent: logFrame
                                x: logList.x
                                y: logList.y + logList.height
                                width: logList.width
                                policy: logFrame.showHorizontal ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                            }

                            delegate: ItemDelegate {
                                required property int index
                                required property var model
                                width: Math.max(logList.width, implicitWidth)
                                text: model.display
                                font.family: ViewFonts.LogFamily
                                font.pixelSize: 12
                                leftPadding: 12
                                rightPadding: 12
                                topPadding: 9
                                bottomPadding: 12
                                highlighted: index === logList.selectedRow
                                onClicked: logList.selectedRow = index
                                onImplicitWidthChanged: logList.widestEntry = Math.max(logList.widestEntry, implicitWidth)
                                Component.onCompleted: logList.widestEntry = Math.max(logList.widestEntry, implicitWidth)
                            }

                            Connections {
                                target: vm.LogMessages
                                function onRowsRemoved(parent, first, last) {
                                    const removed = last - first + 1
                                    if (logList.selectedRow > last)
                                        logList.selectedRow -= removed
                                    else if (logList.selectedRow >= first)
                                        logList.selectedRow = -1
                                    // The model's count: the list's own follows at its next layout.
                                    if (vm.LogMessages.count === 0)
                                        logList.widestEntry = 0
                                }
                                function onModelReset() {
                                    logList.selectedRow = -1
                                    logList.widestEntry = 0
                                }
                            }
                        }
                    }
                }
            }
        }

        // Row 2: the status bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 10
            implicitHeight: statusRow.implicitHeight + 11
            Universal.theme: Universal.Light
            color: "#FFF0F0F0"

            Rectangle {
                width: parent.width
                height: 1
                color: "#FFCCCCCC"
            }

            RowLayout {
                id: statusRow
                x: 10
                y: 6
                width: parent.width - 20
                spacing: 0
                Row {
                    spacing: 15
                    Layout.alignment: Qt.AlignVCenter
                    Label {
                        objectName: "ConnectionStatusText"
                        text: vm.ConnectionStatus
                        font.pixelSize: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "LastUpdateText"
                    text: "最后更新: " + vm.LastUpdateTime
                    font.pixelSize: 12
                    color: "#FF666666"
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }
}
