/*
 * Drives the main window through its QML items as a user would, against a real MainWindowViewModel
 * and, where a device is needed, a ProbeSimulator. Most tests build a MainWindowFixture, which
 * creates and shows the window off screen, finds items by objectName, and clicks or types at their
 * scene centres after scrolling them into view. Checks read either the items' properties or the
 * view-model's getters, so a test shows that a control and the value bound to it move together.
 * The colour-scheme test runs apart from the window, on a private D-Bus session bus with a fake
 * settings portal living on its own thread.
 */
#include "App.h"
#include "ProbeSimulator.h"
#include "ViewModels/MainWindowViewModel.h"
#include "Views/ThemeWatcher.h"
#include "Views/ViewFonts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QThread>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Velmora::ViewModels::MainWindowViewModel;
using Velmora::Testing::ProbeSimulator;

namespace {

// Declared ahead so the fixture's Type can use it; defined below the fixture.
void TypeText(QWindow* window, const QString& text);

// The main window on a fresh view-model, shown off screen.
struct MainWindowFixture
{
    // Members are destroyed in reverse order, so the engine outlives the view-model and the
    // view-model outlives the window the destructor has already dropped.
    QQmlEngine engine;
    std::unique_ptr<MainWindowViewModel> vm = std::make_unique<MainWindowViewModel>();
    std::unique_ptr<QQuickWindow> window;

    MainWindowFixture()
    {
        // CreateMainWindow may hand back null; the window then stays empty and is not shown, which
        // tests catch with QVERIFY(f.window).
        window.reset(Velmora::App::CreateMainWindow(engine, vm.get()));
        if (window) {
            window->show();
            (void)QTest::qWaitForWindowExposed(window.get());
        }
    }
    ~MainWindowFixture()
    {
        // Windows the main window opened first, then the window, all before the view-model.
        for (QWindow* other : QGuiApplication::topLevelWindows()) {
            if (other != window.get())
                other->close();
        }
        // Lets the close requests above be handled while the main window and the view-model they
        // may refer to still exist.
        QCoreApplication::processEvents();
        window.reset();
    }

    QQuickItem* Item(const char* name) const
    {
        // Searches the whole QObject tree under the window, so items on hidden tabs are found as
        // well.
        auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
        // qFatal ends the whole test run, not just the current test, so a misspelt objectName
        // cannot pass as a later null dereference.
        if (!item)
            qFatal("no item named %s", name);
        return item;
    }
    QString Text(const char* name) const { return Item(name)->property("text").toString(); }
    QString DisplayText(const char* name) const { return Item(name)->property("displayText").toString(); }
    // What a number box shows (its text field).
    QString BoxText(const char* name) const
    {
        // A number box shows its value through the text field in its contentItem, not through a
        // text property of its own.
        auto* contentItem = Item(name)->property("contentItem").value<QQuickItem*>();
        return contentItem->property("text").toString();
    }
    bool Enabled(const char* name) const { return Item(name)->isEnabled(); }

    // Scrolls the tab page that holds item so that item is in view.
    static void ScrollIntoView(QQuickItem* item)
    {
        // Walks up to the nearest Flickable ancestor only; outer Flickables are left as they are.
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            auto* content = p->property("contentItem").value<QQuickItem*>();
            const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            const qreal top = p->property("contentY").toReal();
            // Scrolls so the item's bottom sits 10 units above the view's bottom edge. Example:
            // item from 880 to 900 in content, view height 500, contentY 0: 900 > 500, so contentY
            // becomes 900 - 500 + 10 = 410. An item above the view gets the same formula, clamped
            // at 0.
            if (box.top() < top || box.bottom() > top + p->height())
                p->setProperty("contentY", qMax<qreal>(0, box.bottom() - p->height() + 10));
            // Lets the new contentY move the items before the caller maps the click position.
            QCoreApplication::processEvents();
            return;
        }
    }

    void Click(QQuickItem* item) const
    {
        // A failing QVERIFY returns from Click only; the failure is still recorded, and the test
        // that called it carries on.
        QVERIFY(item->isVisible());
        ScrollIntoView(item);
        // Mouse events go to the item's own window, so items in dialogs or the chart window are
        // clicked in the right window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    }
    void Click(const char* name) const { Click(Item(name)); }
    void ShowTab(int index) const
    {
        // Sets the tab bar's index directly rather than clicking its buttons; processEvents lets
        // the new page lay out.
        Item("MainTabBar")->setProperty("currentIndex", index);
        QCoreApplication::processEvents();
    }
    // Replaces the text of a number box as a user would, then leaves it with Return.
    void Type(const char* name, const QString& text) const
    {
        auto* contentItem = Item(name)->property("contentItem").value<QQuickItem*>();
        Click(contentItem);
        // Ctrl+A selects the whole field so that the typed text replaces the old value instead of
        // adding to it.
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        TypeText(window.get(), text);
        // Return commits the entry; the box then either takes the value or refuses it.
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    void ClickIndicator(const char* name, const char* which) const
    {
        // which names the box's "up" or "down" property; the object it holds carries the indicator
        // item that is clicked.
        QObject* button = Item(name)->property(which).value<QObject*>();
        Click(button->property("indicator").value<QQuickItem*>());
    }
};

// QTest has no keyClicks for a QWindow.
void TypeText(QWindow* window, const QString& text)
{
    // toLatin1 turns each character into a single key; only ASCII paths and numbers are typed
    // here.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The desktop portal's settings interface, answering color-scheme reads with `scheme`.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Sent back for every color-scheme read; the data rows treat 1 as dark, 2 as light and 0 as no
    // preference.
    uint scheme = 0;
public slots:
    // Exported as a D-Bus method because the object is registered with ExportAllSlots, under the
    // interface named in Q_CLASSINFO.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // Any other namespace or key gets an empty variant back.
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return {};
        // The portal wraps the setting in one variant more.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// Only visible windows count, so a closed dialog that still exists reads as absent; a match that
// is not a QQuickWindow also yields null.
QQuickWindow* FindWindow(const QString& objectName)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

} // namespace

class TestMainWindowView : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test builds a window.
    void initTestCase()
    {
        Velmora::App::PrepareQml();
    }

    // Runs before every test, so the warning check holds for each one.
    void init()
    {
        // Every warning is a fault here (binding errors, failed loads, missing signals), except
        // the off-screen platform's notes on window operations it cannot carry out.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support ).*")));
    }

    // Checks the window size, the connection bar, the data, calibration and configuration
    // controls, and the log as they stand before any input.
    void showsTheStartValues()
    {
        MainWindowFixture f;
        QVERIFY(f.window);
        QCOMPARE(f.window->title(), QStringLiteral("Velmora - Modbus RTU"));
        QCOMPARE(f.window->width(), 1200);
        QCOMPARE(f.window->height(), 700);
        QCOMPARE(f.window->minimumSize(), QSize(800, 600));

        // The switch's own label and the status text show the same disconnected wording.
        QCOMPARE(f.Text("ConnectionSwitch"), QStringLiteral("未连接"));
        QCOMPARE(f.Text("ConnectionStatusText"), QStringLiteral("未连接"));
        QCOMPARE(f.Text("LastUpdateText"), QStringLiteral("最后更新: --"));
        QCOMPARE(f.DisplayText("BaudRateComboBox"), QStringLiteral("9600"));
        QCOMPARE(f.BoxText("DeviceAddressBox"), QStringLiteral("1"));
        // Connection settings can be edited while disconnected.
        for (const char* name : {"PortComboBox", "RefreshPortsButton", "BaudRateComboBox", "SerialSettingsButton"})
            QVERIFY2(f.Enabled(name), name);

        QCOMPARE(f.Text("HumidityText"), QStringLiteral("0.0 %RH"));
        QCOMPARE(f.Text("TemperatureText"), QStringLiteral("0.0 ℃"));
        QCOMPARE(f.Text("UpdateTimeText"), QStringLiteral("--"));
        QCOMPARE(f.Item("AutoReadCheckBox")->property("checked").toBool(), false);
        QCOMPARE(f.BoxText("AutoReadIntervalBox"), QStringLiteral("1000"));
        QCOMPARE(f.BoxText("HumidityOffsetBox"), QStringLiteral("0.0"));
        QCOMPARE(f.BoxText("TemperatureOffsetBox"), QStringLiteral("0.0"));

        for (const char* name : {"DeviceAddressReadText", "BaudRateIndexReadText", "ParityReadText", "StopBitsReadText"})
            QCOMPARE(f.Text(name), QStringLiteral("0"));
        QCOMPARE(f.BoxText("NewDeviceAddressBox"), QStringLiteral("1"));
        QCOMPARE(f.DisplayText("BaudRateOptionComboBox"), QStringLiteral("9600"));
        QCOMPARE(f.DisplayText("ParityOptionComboBox"), QStringLiteral("无校验"));
        QCOMPARE(f.DisplayText("StopBitsOptionComboBox"), QStringLiteral("1 位"));
        QCOMPARE(f.Text("SnInfoText"), QStringLiteral("--"));
        QCOMPARE(f.Text("TypeIdText"), QStringLiteral("--"));

        // The two start-up lines reach the log list.
        QTRY_COMPARE(f.Item("LogList")->property("count").toInt(), 2);
    }

    void connectsReadsAndDisconnectsThroughTheControls()
    {
        ProbeSimulator sim;
        // The simulator's first two registers feed the humidity and temperature readings; the view
        // shows them divided by ten.
        sim.setRegister(0x0000, 453);                    // 45.3 %RH
        // The temperature register holds a signed value: -52 is stored as its 16-bit two's
        // complement and read back as -5.2.
        sim.setRegister(0x0001, quint16(qint16(-52)));   // -5.2 ℃
        MainWindowFixture f;

        // The port box takes a typed device path.
        QQuickItem* portBox = f.Item("PortComboBox");
        // The port box is editable: clicking its text field gives it focus for typing.
        f.Click(portBox->property("contentItem").value<QQuickItem*>());
        QTest::keyClick(f.window.get(), Qt::Key_A, Qt::ControlModifier);
        TypeText(f.window.get(), sim.devicePath());
        QTest::keyClick(f.window.get(), Qt::Key_Return);
        // Return commits the typed path into the view-model's selected port.
        QCOMPARE(f.vm->SelectedPort(), sim.devicePath());

        f.Click("ConnectionSwitch");
        QTRY_VERIFY(f.vm->IsConnected());
        QCOMPARE(f.Text("ConnectionSwitch"), QStringLiteral("已连接"));
        // While connected the port, refresh, baud rate and serial-settings controls are locked,
        // but the device address stays editable.
        for (const char* name : {"PortComboBox", "RefreshPortsButton", "BaudRateComboBox", "SerialSettingsButton"})
            QVERIFY2(!f.Enabled(name), name);
        QVERIFY(f.Enabled("DeviceAddressBox"));

        f.Click("ReadSensorDataButton");
        QTRY_COMPARE(f.Text("HumidityText"), QStringLiteral("45.3 %RH"));
        QCOMPARE(f.Text("TemperatureText"), QStringLiteral("-5.2 ℃"));
        QVERIFY(f.Text("UpdateTimeText") != QStringLiteral("--"));
        // The header's last-update line repeats the time shown beside the readings.
        QCOMPARE(f.Text("LastUpdateText"), QStringLiteral("最后更新: ") + f.Text("UpdateTimeText"));

        // The configuration and device-info buttons live on the third tab.
        f.ShowTab(2);
        f.Click("ReadDeviceConfigButton");
        QTRY_COMPARE(f.Text("BaudRateIndexReadText"), QStringLiteral("3"));
        QCOMPARE(f.Text("DeviceAddressReadText"), QStringLiteral("1"));
        QCOMPARE(f.Text("StopBitsReadText"), QStringLiteral("1"));
        f.Click("ReadDeviceInfoButton");
        QTRY_VERIFY(f.Text("SnInfoText") != QStringLiteral("--"));

        // Auto-read ticked while connected; disconnecting unticks it on screen.
        f.ShowTab(0);
        // Auto-read is turned on only after connecting, so disconnecting has something to switch
        // off.
        f.Click("AutoReadCheckBox");
        QTRY_VERIFY(f.vm->AutoRead());
        f.Click("ConnectionSwitch");
        QTRY_VERIFY(!f.vm->IsConnected());
        QCOMPARE(f.Text("ConnectionSwitch"), QStringLiteral("未连接"));
        // The checkbox follows the view-model back to unchecked, not only the view-model itself.
        QCOMPARE(f.Item("AutoReadCheckBox")->property("checked").toBool(), false);
        QVERIFY(f.Enabled("PortComboBox"));
    }

    // At the minimum width every control of the connection bar shows, and typing a path moves none.
    void connectionBarHoldsStillAtTheMinimumWidth()
    {
        MainWindowFixture f;
        // 800 by 600 is the minimum size the start-up test checks.
        f.window->resize(800, 600);
        QTRY_COMPARE(f.window->width(), 800);
        const char* const bar[] = {"PortComboBox", "RefreshPortsButton", "BaudRateComboBox", "ConnectionSwitch",
                                   "SerialSettingsButton", "DeviceAddressBox"};
        auto sceneX = [&f](const char* name) {
            QQuickItem* item = f.Item(name);
            return item->mapToScene(QPointF(0, 0)).x();
        };
        // Left edges of each bar control before any path is typed; every later check compares
        // against these.
        QList<qreal> start;
        for (const char* name : bar)
            start.append(sceneX(name));

        QQuickItem* portBox = f.Item("PortComboBox");
        auto* field = portBox->property("contentItem").value<QQuickItem*>();
        QQuickItem* elided = f.Item("ElidedPortText");
        const QString longPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // A short path and one long enough to need eliding; neither may shift the controls.
        for (const QString& path : {QStringLiteral("/dev/ttyUSB0"), longPath}) {
            f.Click(field);
            QTest::keyClick(f.window.get(), Qt::Key_A, Qt::ControlModifier);
            TypeText(f.window.get(), path);
            QTest::keyClick(f.window.get(), Qt::Key_Return);
            QCOMPARE(f.vm->SelectedPort(), path);
            // Focus elsewhere: the box shows the path as it does when not edited.
            f.Click(f.Item("AutoReadIntervalBox")->property("contentItem").value<QQuickItem*>());
            QTRY_VERIFY(!field->hasActiveFocus());
            QCoreApplication::processEvents();
            for (int i = 0; i < int(std::size(bar)); ++i) {
                QQuickItem* item = f.Item(bar[i]);
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                // Each control must also lie wholly inside the window, not just keep its left
                // edge.
                QVERIFY2(box.left() >= 0 && box.right() <= f.window->width(), bar[i]);
                QCOMPARE(sceneX(bar[i]), start[i]);
            }
            const bool isLong = path == longPath;
            // The elided overlay appears only for the long path, and keeps the full path as its
            // text while showing it truncated.
            QCOMPARE(elided->isVisible(), isLong);
            if (isLong) {
                QVERIFY(elided->property("truncated").toBool());
                QCOMPARE(elided->property("text").toString(), longPath);
            }
        }
    }

    // The controls disabled while connected look different then, emoji buttons included.
    void controlsDisabledWhileConnectedLookDisabled()
    {
        ProbeSimulator sim;
        MainWindowFixture f;
        const char* const names[] = {"PortComboBox", "RefreshPortsButton", "BaudRateComboBox", "SerialSettingsButton"};
        // Grabs the window and cuts out the pixels under the named control.
        auto look = [&f](const char* name) {
            QQuickItem* item = f.Item(name);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return f.window->grabWindow().copy(box.toAlignedRect());
        };
        QList<QImage> enabled;
        for (const char* name : names)
            enabled.append(look(name));
        // Sets the port and connection state through the view-model rather than the switch, so
        // only the look of the controls is under test.
        f.vm->setSelectedPort(sim.devicePath());
        f.vm->setIsConnected(true);
        QVERIFY(f.vm->IsConnected());
        for (int i = 0; i < int(std::size(names)); ++i) {
            QTRY_VERIFY2(!f.Enabled(names[i]), names[i]);
            // The same pixels as before would mean the disabled state draws like the enabled one.
            QVERIFY2(look(names[i]) != enabled[i], names[i]);
        }
    }

    void failedConnectTurnsTheSwitchBackOff()
    {
        MainWindowFixture f;
        // A device path that does not exist makes the connect attempt fail.
        f.vm->setSelectedPort(QStringLiteral("/dev/velmora-no-such-port"));
        f.Click("ConnectionSwitch");
        // Read straight after the click without waiting, so the switch must already be back off
        // once the click is handled.
        QCOMPARE(f.vm->IsConnected(), false);
        QCOMPARE(f.Item("ConnectionSwitch")->property("checked").toBool(), false);
        QCOMPARE(f.Text("ConnectionSwitch"), QStringLiteral("未连接"));
        for (const char* name : {"PortComboBox", "RefreshPortsButton", "BaudRateComboBox", "SerialSettingsButton"})
            QVERIFY2(f.Enabled(name), name);
    }

    // Each bar of the log shows exactly while its direction overflows, beside the rows, not over them.
    void logScrollBarsFollowTheOverflow()
    {
        MainWindowFixture f;
        QQuickItem* list = f.Item("LogList");
        QQuickItem* across = f.Item("LogHorizontalBar");
        QQuickItem* down = f.Item("LogVerticalBar");
        auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // Waits for the two start-up lines; neither bar shows while they fit.
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QVERIFY(!across->isVisible());
        QVERIFY(!down->isVisible());

        // One line made of twelve copies of a frame is wider than the list, so only the horizontal
        // bar appears.
        f.vm->AddLog(QStringLiteral("接收: ") + QStringLiteral("01 03 04 02 5B 00 F3 CA 1D ").repeated(12));
        QTRY_VERIFY(across->isVisible());
        QVERIFY(!down->isVisible());
        QVERIFY(!sceneRect(across).intersects(sceneRect(list)));
        // The horizontal bar starts exactly where the list ends, below it rather than over its
        // last row.
        QCOMPARE(sceneRect(across).top(), sceneRect(list).bottom());

        // Sixty short lines overflow the list's height, so the vertical bar joins the horizontal
        // one.
        for (int i = 0; i < 60; ++i)
            f.vm->AddLog(QStringLiteral("读取成功"));
        QTRY_VERIFY(down->isVisible());
        QVERIFY(across->isVisible());
        QVERIFY(!sceneRect(down).intersects(sceneRect(list)));
        // The vertical bar sits right of the list, against its right edge.
        QCOMPARE(sceneRect(down).left(), sceneRect(list).right());

        // Clearing the log removes both overflows, so both bars hide again.
        f.Click("ClearLogButton");
        QTRY_VERIFY(!across->isVisible());
        QTRY_VERIFY(!down->isVisible());
    }

    // At the smallest window every tab's content scrolls, its bar beside the content, not over it.
    void tabPagesScrollBesideTheirContent()
    {
        MainWindowFixture f;
        f.window->resize(800, 600);
        QTRY_COMPARE(f.window->width(), 800);
        const char* const pages[] = {"DataPage", "CalibrationPage", "ConfigurationPage"};
        // Tab index and the pages array run in the same order.
        for (int tab = 0; tab < 3; ++tab) {
            f.ShowTab(tab);
            QQuickItem* page = f.Item(pages[tab]);
            QQuickItem* bar = nullptr;
            // The page's vertical scroll bar is one of its direct children; the last vertical one
            // found is kept.
            for (QQuickItem* child : page->childItems()) {
                if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
                    bar = child;
            }
            QVERIFY2(bar, pages[tab]);
            // At 600 high every page's content is taller than the view, so its bar must be
            // visible.
            QTRY_VERIFY2(bar->isVisible(), pages[tab]);
            const qreal barLeft = bar->mapToScene(QPointF(0, 0)).x();
            // Every visible thing on the page ends left of the bar and inside what holds it.
            auto* flickable = page->property("contentItem").value<QQuickItem*>();
            // Works through every descendant as a stack: each visited item's children are pushed
            // for later.
            QList<QQuickItem*> items = flickable->property("contentItem").value<QQuickItem*>()->childItems();
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeLast();
                // Hidden or zero-width items are skipped together with all their children.
                if (!item->isVisible() || item->width() <= 0)
                    continue;
                const qreal right = item->mapToScene(QPointF(item->width(), 0)).x();
                // An item must end before both the bar's left edge and its parent's right edge,
                // whichever is further left.
                const qreal limit = qMin(barLeft, item->parentItem()->mapToScene(QPointF(item->parentItem()->width(), 0)).x());
                // Half a unit of tolerance allows for fractional positions after mapping to the
                // scene.
                QVERIFY2(right <= limit + 0.5,
                         qPrintable(QStringLiteral("%1: %2 ends at %3, beyond %4")
                                        .arg(QLatin1String(pages[tab]), QString::fromLatin1(item->metaObject()->className()))
                                        .arg(right)
                                        .arg(limit)));
                items.append(item->childItems());
            }
        }
    }

    void numberBoxesStepRefuseAndShowUnclamped()
    {
        MainWindowFixture f;
        // One step up from 1000 gives 1100, so the interval box steps by 100.
        f.ClickIndicator("AutoReadIntervalBox", "up");
        QCOMPARE(f.vm->AutoReadInterval(), 1100);
        // 20000 is refused and the view-model keeps 1100.
        f.Type("AutoReadIntervalBox", QStringLiteral("20000"));
        QCOMPARE(f.vm->AutoReadInterval(), 1100);
        // 150 is accepted although it is not a multiple of the step.
        f.Type("AutoReadIntervalBox", QStringLiteral("150"));
        QCOMPARE(f.vm->AutoReadInterval(), 150);

        f.ShowTab(1);
        f.ClickIndicator("HumidityOffsetBox", "up");
        // The offset boxes step by 0.1 and show one decimal place.
        QCOMPARE(f.vm->HumidityOffset(), 0.1);
        QCOMPARE(f.BoxText("HumidityOffsetBox"), QStringLiteral("0.1"));
        f.Type("TemperatureOffsetBox", QStringLiteral("-12.3"));
        QCOMPARE(f.vm->TemperatureOffset(), -12.3);
        // -60 is refused and the offset stays at -12.3.
        f.Type("TemperatureOffsetBox", QStringLiteral("-60"));
        QCOMPARE(f.vm->TemperatureOffset(), -12.3);
        // Leaving the box drops the refused entry from the screen.
        f.Click("ReadCalibrationButton");
        QTRY_COMPARE(f.BoxText("TemperatureOffsetBox"), QStringLiteral("-12.3"));

        // A value read from the probe outside the box's range shows as it is and stays.
        f.vm->setHumidityOffset(60.0);
        QCOMPARE(f.BoxText("HumidityOffsetBox"), QStringLiteral("60.0"));
        // Gives the box the chance to push a clamped value back; the check after shows it did not.
        QCoreApplication::processEvents();
        QCOMPARE(f.vm->HumidityOffset(), 60.0);

        f.ShowTab(2);
        f.ClickIndicator("NewDeviceAddressBox", "up");
        QCOMPARE(f.vm->NewDeviceAddress(), 2);
        // 254 is refused, so the new address stays at 2.
        f.Type("NewDeviceAddressBox", QStringLiteral("254"));
        QCOMPARE(f.vm->NewDeviceAddress(), 2);
    }

    void optionComboBoxesSetTheSelectedIndex()
    {
        MainWindowFixture f;
        f.ShowTab(2);
        QQuickItem* parity = f.Item("ParityOptionComboBox");
        // Three parity options.
        QCOMPARE(parity->property("count").toInt(), 3);
        // The box needs focus for the Down key to reach it.
        parity->forceActiveFocus();
        QTest::keyClick(f.window.get(), Qt::Key_Down);
        // Down moves the parity choice from index 0 to 1, and the view-model takes it at once.
        QCOMPARE(f.vm->SelectedParityIndex(), 1);
        QCOMPARE(f.DisplayText("ParityOptionComboBox"), QStringLiteral("奇校验"));
        // Works the other way too: the view-model's index drives what the box shows.
        f.vm->setSelectedStopBitsIndex(1);
        QCOMPARE(f.DisplayText("StopBitsOptionComboBox"), QStringLiteral("2 位"));
    }

    void serialSettingsDialog_data()
    {
        // Each row closes the dialog one way; only the OK button applies its choices.
        QTest::addColumn<QString>("closeWith");
        QTest::addColumn<bool>("applied");
        QTest::newRow("确定") << QStringLiteral("OkButton") << true;
        QTest::newRow("取消") << QStringLiteral("CancelButton") << false;
        // An empty name means closing the window itself instead of clicking a button.
        QTest::newRow("close control") << QString() << false;
    }

    void serialSettingsDialog()
    {
        QFETCH(QString, closeWith);
        QFETCH(bool, applied);
        MainWindowFixture f;
        // Local serial settings set before the dialog opens; the preview must show them, and they
        // must survive a cancelled dialog.
        f.vm->setSelectedLocalParityIndex(2);
        f.vm->setSelectedLocalDataBits(9);
        f.vm->setSelectedLocalStopBitsIndex(1);

        f.Click("SerialSettingsButton");
        QQuickWindow* dialog = nullptr;
        // Double parentheses let the assignment serve as the condition; QTRY_VERIFY retries until
        // the dialog window is visible.
        QTRY_VERIFY((dialog = FindWindow(QStringLiteral("SerialSettingsWindow"))));
        QCOMPARE(dialog->title(), QStringLiteral("串口高级设置"));
        QCOMPARE(dialog->width(), 350);
        QVERIFY(dialog->height() >= 280);
        // Equal minimum and maximum sizes keep the dialog from being resized.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->modality(), Qt::WindowModal);
        // Window-modal with the main window as transient parent, so only the main window is
        // blocked.
        QCOMPARE(dialog->transientParent(), f.window.get());
        auto child = [dialog](const char* name) {
            return dialog->findChild<QQuickItem*>(QString::fromLatin1(name));
        };
        QCOMPARE(child("ConfigPreviewText")->property("text").toString(),
                 QStringLiteral("数据位: 9, 校验: 偶校验, 停止位: 2 位"));

        // Changing the dialog's boxes updates its preview at once, but the view-model only on OK.
        child("ParityComboBox")->setProperty("currentIndex", 1);
        child("DataBitsComboBox")->setProperty("currentIndex", 0);
        child("StopBitsComboBox")->setProperty("currentIndex", 0);
        QCOMPARE(child("ConfigPreviewText")->property("text").toString(),
                 QStringLiteral("数据位: 8, 校验: 奇校验, 停止位: 1 位"));

        // An empty closeWith comes from the row that closes the window directly.
        if (closeWith.isEmpty())
            dialog->close();
        else
            f.Click(child(closeWith.toLatin1().constData()));
        QTRY_VERIFY(!FindWindow(QStringLiteral("SerialSettingsWindow")));
        // The OK row takes the dialog's choices; the other rows leave the values set before
        // opening.
        QCOMPARE(f.vm->SelectedLocalParityIndex(), applied ? 1 : 2);
        QCOMPARE(f.vm->SelectedLocalDataBits(), applied ? 8 : 9);
        QCOMPARE(f.vm->SelectedLocalStopBitsIndex(), applied ? 0 : 1);
    }

    // Modal to the main window only: the main window takes no input, the chart window does.
    void serialSettingsDialogLeavesTheChartWindowUsable()
    {
        MainWindowFixture f;
        // The chart window is opened first, so the dialog opens while both windows exist.
        f.Click("OpenChartButton");
        QQuickWindow* chart = nullptr;
        QTRY_VERIFY((chart = FindWindow(QStringLiteral("ChartWindow"))));
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        f.Click("SerialSettingsButton");
        QQuickWindow* dialog = nullptr;
        QTRY_VERIFY((dialog = FindWindow(QStringLiteral("SerialSettingsWindow"))));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // The main window is blocked by the modal dialog, so this click must not change auto-read.
        f.Click("AutoReadCheckBox");
        QCoreApplication::processEvents();
        QVERIFY(!f.vm->AutoRead());

        // The chart window is not blocked: its auto-scroll box still takes the click.
        auto* autoScroll = chart->findChild<QQuickItem*>(QStringLiteral("autoScrollCheckBox"));
        QVERIFY(autoScroll);
        // Auto-scroll starts on, so the click is seen to turn it off.
        QVERIFY(f.vm->ChartViewModel()->AutoScroll());
        f.Click(autoScroll);
        QTRY_VERIFY(!f.vm->ChartViewModel()->AutoScroll());

        dialog->close();
        QTRY_VERIFY(!FindWindow(QStringLiteral("SerialSettingsWindow")));
        // With the dialog gone the same checkbox responds again.
        f.Click("AutoReadCheckBox");
        QTRY_VERIFY(f.vm->AutoRead());
    }

    void chartFontDrawsChinese()
    {
        using Velmora::Views::ViewFonts;
        // An empty family means no installed font was found for the charts.
        const QString family = ViewFonts::chartFamily();
        if (family.isEmpty())
            QSKIP("no installed font has Chinese glyphs");
        QFont font(family);
        // Without font merging the check below tests the family itself, not a fallback font the
        // system would substitute.
        font.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY2(QRawFont::fromFont(font).supportsCharacter(U'\u6E7F'), qPrintable(family));
        // A character no font draws leaves the charts on their default font.
        QCOMPARE(ViewFonts::findFamilyFor(U'\U0010FFFD'), QString());
    }

    void followsTheDesktopColourScheme_data()
    {
        // A negative scheme means no portal is registered at all; otherwise it is the value the
        // portal reports.
        QTest::addColumn<int>("scheme"); // -1: no portal on the bus
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << 1 << true;
        QTest::newRow("prefers light") << 2 << false;
        QTest::newRow("no preference") << 0 << false;
        QTest::newRow("no portal") << -1 << false;
    }

    void followsTheDesktopColourScheme()
    {
        QFETCH(int, scheme);
        QFETCH(bool, dark);
        // The test runs its own session bus, so it needs the daemon program on the path.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // A private session bus, so the desktop's own settings play no part.
        QProcess busProcess;
        // --nofork keeps the daemon as this QProcess child; --print-address makes its first output
        // line the bus address.
        busProcess.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(busProcess.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(busProcess.readLine()).trimmed();

        // The portal answers from its own thread: the watcher's first read blocks the calling one.
        QThread portalThread;
        // The thread must run before the portal is moved to it and called with
        // BlockingQueuedConnection.
        portalThread.start();
        auto* portal = new FakeSettingsPortal;
        // With no portal the value is clamped to 0, but it is never read because nothing is
        // registered.
        portal->scheme = uint(qMax(scheme, 0));
        portal->moveToThread(&portalThread);
        // A distinct connection name per data row, because connectToBus returns an existing
        // connection when the name is already in use.
        const QString portalName = QStringLiteral("fake-portal-%1").arg(QTest::currentDataTag());
        if (scheme >= 0) {
            bool registered = false;
            // Runs on the portal thread so the connection and its exported object belong to that
            // thread; the blocking call makes reading registered afterwards sound.
            QMetaObject::invokeMethod(
                portal,
                [&] {
                    QDBusConnection bus = QDBusConnection::connectToBus(address, portalName);
                    registered = bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                                    QDBusConnection::ExportAllSlots)
                        && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
                },
                Qt::BlockingQueuedConnection);
            QVERIFY(registered);
        }

        const QString clientName = QStringLiteral("watcher-%1").arg(QTest::currentDataTag());
        {
            // The watcher reads the setting as it is built, so isDark already reflects the portal,
            // or its absence.
            Velmora::Views::ThemeWatcher watcher(QDBusConnection::connectToBus(address, clientName), nullptr);
            QCOMPARE(watcher.isDark(), dark);

            // With no portal there is nothing to send a change signal.
            if (scheme >= 0) {
                // The desktop switches over: the watcher follows.
                QSignalSpy changed(&watcher, &Velmora::Views::ThemeWatcher::isDarkChanged);
                // Sends the opposite of the current setting: 2 when dark was expected, 1
                // otherwise, so the watcher must flip.
                QMetaObject::invokeMethod(
                    portal,
                    [&] {
                        QDBusMessage signal = QDBusMessage::createSignal(
                            QStringLiteral("/org/freedesktop/portal/desktop"),
                            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
                        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                               << QVariant::fromValue(QDBusVariant(dark ? 2u : 1u));
                        QDBusConnection(portalName).send(signal);
                    },
                    Qt::BlockingQueuedConnection);
                // Exactly one change signal for one setting change.
                QTRY_COMPARE(changed.count(), 1);
                QCOMPARE(watcher.isDark(), !dark);
            }
        }
        // The watcher's scope has ended, so its connection can be dropped.
        QDBusConnection::disconnectFromBus(clientName);
        // The portal leaves the bus and goes away on its own thread: D-Bus's own thread must not
        // find a registered object that another thread is deleting.
        QMetaObject::invokeMethod(
            portal,
            [&] {
                // With no portal row the named connection was never made, so there is nothing to
                // unregister.
                if (QDBusConnection bus(portalName); bus.isConnected()) {
                    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
                    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
                    QDBusConnection::disconnectFromBus(portalName);
                }
                // Queued for deletion on the portal thread, which owns the object.
                portal->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        // The thread is stopped and joined before the bus it talks to is shut down.
        portalThread.quit();
        portalThread.wait();
        busProcess.terminate();
        busProcess.waitForFinished(10000);
    }

    // Pressing the chart button again reuses the open chart window; closing it lets the next press
    // make a new one.
    void chartButtonKeepsOneChartWindow()
    {
        MainWindowFixture f;
        // When the chart QML is not built into the resources, the button must open nothing, and
        // the rest is skipped.
        if (!QFile::exists(QStringLiteral(":/Velmora/Views/ChartWindow.qml"))) {
            f.Click("OpenChartButton");
            QCoreApplication::processEvents();
            QVERIFY(!FindWindow(QStringLiteral("ChartWindow")));
            QSKIP("no chart window in this build");
        }
        // Counts visible chart windows among all top-level windows.
        auto chartWindows = [] {
            int count = 0;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                count += window->isVisible() && window->objectName() == QLatin1String("ChartWindow");
            return count;
        };
        f.Click("OpenChartButton");
        QTRY_COMPARE(chartWindows(), 1);
        QQuickWindow* chart = FindWindow(QStringLiteral("ChartWindow"));
        // The chart window has no transient parent, so a modal dialog on the main window does not
        // block it.
        QCOMPARE(chart->transientParent(), nullptr);
        // The chart window is given the view-model's chart view-model.
        QCOMPARE(chart->property("viewModel").value<QObject*>(), f.vm->ChartViewModel());
        f.Click("OpenChartButton");
        QCoreApplication::processEvents();
        // A second press neither opens another window nor replaces the one already open.
        QCOMPARE(chartWindows(), 1);
        QCOMPARE(FindWindow(QStringLiteral("ChartWindow")), chart);

        // Closed, it is forgotten: the next press opens a new one.
        chart->close();
        QTRY_COMPARE(chartWindows(), 0);
        f.Click("OpenChartButton");
        QTRY_COMPARE(chartWindows(), 1);
    }
};

// The Q_OBJECT classes here are declared in this .cpp file, so the moc output is included right
// after.
QTEST_MAIN(TestMainWindowView)
#include "tst_MainWindowView.moc"
