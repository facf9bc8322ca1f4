import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Universal
import Velmora.Views

// The main window: the frame around the connection bar, the tabs, the communication log and the
// status bar, all bound to the MainWindowViewModel `vm`. Its own work is opening the chart window
// and the serial-settings dialog, and taking over the dialog's result.
ApplicationWindow {
    id: root

    required property MainWindowViewModel vm
    // The one chart window opened from here, or null.
    property ChartWindow chartWindow: null
    // Kept like a window resource; no binding uses it (the switch carries its own texts).
    readonly property BoolToConnectionTextConverter boolToConnectionTextConverter: BoolToConnectionTextConverter {}

    objectName: "MainWindow"
    title: "Velmora - Modbus RTU"
    width: 1200
    height: 700
    minimumWidth: 800
    minimumHeight: 600
    font.family: ViewFonts.textFamily
    font.pixelSize: Theme.fontBody
    Universal.theme: ThemeWatcher.isDark ? Universal.Dark : Universal.Light

    function openChartWindow() {
        if (chartWindow && chartWindow.visible) {
            chartWindow.raise()
            chartWindow.requestActivate()
            return
        }
        if (!vm)
            return
        const window = chartWindowComponent.createObject(null, { viewModel: vm.ChartViewModel }) as ChartWindow
        if (!window)
            return
        chartWindow = window
        window.closing.connect(function() {
            // The main window may be gone already when the application ends.
            if (root)
                root.chartWindow = null
            // Deleted once its own close handling has run.
            window.destroy()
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
        }) as SerialSettingsWindow
        dialog.closing.connect(function() {
            const result = dialog.result
            if (result.DialogResult) {
                model.SelectedLocalParityIndex = result.SelectedParityIndex
                model.SelectedLocalDataBits = result.SelectedDataBits
                model.SelectedLocalStopBitsIndex = result.SelectedStopBitsIndex
            }
            dialog.destroy()
        })
        dialog.show()
    }

    Component {
        id: serialSettingsComponent
        SerialSettingsWindow {}
    }

    Component {
        id: chartWindowComponent
        ChartWindow {
            transientParent: null
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.windowMargin
        spacing: 0

        ConnectionBar {
            vm: root.vm
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.regionGap
            onSerialSettingsRequested: root.openSerialSettings()
        }

        // The tabs (two fifths) and the communication log (three fifths).
        Item {
            id: middleRow
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                x: 0
                width: middleRow.width * 2 / 5 - Theme.regionGap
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

                    DataTab {
                        vm: root.vm
                        onChartRequested: root.openChartWindow()
                    }
                    CalibrationTab { vm: root.vm }
                    ConfigurationTab { vm: root.vm }
                }
            }

            LogColumn {
                vm: root.vm
                x: middleRow.width * 2 / 5
                width: middleRow.width - x
                height: middleRow.height
            }
        }

        MainStatusBar {
            vm: root.vm
            Layout.fillWidth: true
            Layout.topMargin: Theme.regionGap
        }
    }
}
