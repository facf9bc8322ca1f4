// The main view-model's state, option lists, communication log and connection control,
// driven through its meta-object names as the views drive it.

#include "ViewModelHelpers.h"
#include "Services/SerialPortService.h"
#include "ViewModels/Commands.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/StringListModel.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <pty.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

using Velmora::Services::SerialPortService;
using namespace Velmora::Testing;
using Velmora::ViewModels::Command;
using Velmora::ViewModels::MainWindowViewModel;
using Velmora::ViewModels::StringListModel;

namespace {

// A pseudo-terminal whose far end nobody reads: enough to open and close a port.
class Pty
{
public:
    // Opens a pseudo-terminal pair and keeps only the master descriptor. The slave path is set
    // only when openpty reports success (returns 0), so isValid stays false on failure and each
    // test that needs a port stops at its QVERIFY.
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&_master, &slave, name, nullptr, nullptr) == 0) {
            _slavePath = QString::fromLocal8Bit(name);
            ::close(slave); // the port under test opens it again by name
        }
    }
    // Closes the master only if one was opened. The slave was already closed in the constructor,
    // so the master is the only descriptor this object owns.
    ~Pty()
    {
        if (_master >= 0)
            ::close(_master);
    }
    // Copying is deleted so that two objects never close the same master descriptor.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Both conditions are needed because only a successful openpty fills the path.
    bool isValid() const { return _master >= 0 && !_slavePath.isEmpty(); }
    QString slavePath() const { return _slavePath; }

private:
    // -1 means no pseudo-terminal was opened.
    int _master = -1;
    QString _slavePath;
};

// Display texts and codes of a list of option records, as a QML combo box reads them.
QStringList OptionTexts(const QVariantList& options)
{
    // Turns each record into "code:text". The code comes from the gadget's Index property if it
    // has one, otherwise from Value; the text comes from DisplayName. A record with Index 3 and
    // DisplayName "9600" becomes "3:9600", which is what the BaudRateOptions row expects. A record
    // whose type has no meta-object is shown as "<not a gadget>" so that the comparison fails with
    // a readable entry.
    QStringList texts;
    for (const QVariant& option : options) {
        const QMetaObject* meta = option.metaType().metaObject();
        if (!meta) {
            texts << QStringLiteral("<not a gadget>");
            continue;
        }
        // indexOfProperty returns -1 for a missing name, and reading through that invalid property
        // gives an empty QVariant. A missing code therefore prints as 0 rather than aborting.
        const QVariant code = meta->property(meta->indexOfProperty("Index") >= 0 ? meta->indexOfProperty("Index")
                                                                                    : meta->indexOfProperty("Value"))
                                  .readOnGadget(option.constData());
        const QVariant text = meta->property(meta->indexOfProperty("DisplayName")).readOnGadget(option.constData());
        texts << QStringLiteral("%1:%2").arg(code.toInt()).arg(text.toString());
    }
    return texts;
}

// Applies the rule the test expects the view-model to use for its first selection: "COM1" when no
// port is listed or when "COM1" is among the listed ones, otherwise the first listed port. For
// example, ports {"/dev/ttyS0", "/dev/ttyUSB0"} give "/dev/ttyS0", and an empty list gives "COM1".
QString ExpectedInitialPort()
{
    const QStringList ports = SerialPortService::GetAvailablePorts();
    return ports.isEmpty() || ports.contains(QStringLiteral("COM1")) ? QStringLiteral("COM1") : ports.first();
}

} // namespace

// Each test slot builds its own MainWindowViewModel, so no state carries over between slots.
// Properties, commands and invokable methods are reached by name through the meta-object, the same
// way the views reach them.
class TestMainWindowViewModel : public QObject
{
    Q_OBJECT
private slots:
    // One row per property, tagged with the property's own name, holding the value it has right
    // after construction. SelectedBaudRateIndex is 3, which is the position of the "3:9600" entry
    // in BaudRateOptions.
    void initialValues_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("expected");
        // The name serves both as the row tag and as the column value, so a failure report names
        // the property directly.
        auto row = [](const char* name, QVariant value) { QTest::newRow(name) << QByteArray(name) << value; };
        // Computed at run time because the initial selection depends on the ports present on the
        // machine.
        row("SelectedPort", ExpectedInitialPort());
        row("BaudRates", QVariant::fromValue(QList<int>{1200, 2400, 4800, 9600, 19200, 38400, 56000, 115200}));
        row("SelectedBaudRate", 9600);
        row("LocalParityOptions", QStringList{u"无校验"_qs, u"奇校验"_qs, u"偶校验"_qs});
        row("SelectedLocalParityIndex", 0);
        row("LocalDataBitsOptions", QVariant::fromValue(QList<int>{8, 9}));
        row("SelectedLocalDataBits", 8);
        row("LocalStopBitsOptions", QStringList{u"1 位"_qs, u"2 位"_qs});
        row("SelectedLocalStopBitsIndex", 0);
        row("IsConnected", false);
        row("ConnectionStatus", u"未连接"_qs);
        row("DeviceAddress", 1);
        row("Humidity", 0.0);
        row("Temperature", 0.0);
        row("LastUpdateTime", u"--"_qs);
        row("HumidityOffset", 0.0);
        row("TemperatureOffset", 0.0);
        row("DeviceAddressRead", 0);
        row("BaudRateIndexRead", 0);
        row("DataBitsRead", 0);
        row("ParityRead", 0);
        row("StopBitsRead", 0);
        row("SnInfo", u"--"_qs);
        row("TypeId", u"--"_qs);
        row("NewDeviceAddress", 1);
        row("SelectedBaudRateIndex", 3);
        row("SelectedParityIndex", 0);
        row("SelectedStopBitsIndex", 0);
        row("BaudRateOptions", QStringList{u"0:1200"_qs, u"1:2400"_qs, u"2:4800"_qs, u"3:9600"_qs, u"4:19200"_qs,
                                           u"5:38400"_qs, u"6:56000"_qs, u"7:115200"_qs});
        row("ParityOptions", QStringList{u"0:无校验"_qs, u"1:奇校验"_qs, u"2:偶校验"_qs});
        row("StopBitsOptions", QStringList{u"1:1 位"_qs, u"2:2 位"_qs});
        row("AutoScroll", true);
        row("AutoRead", false);
        row("AutoReadInterval", 1000);
    }

    // For every property the test checks four things: it exists, it has a notify signal named
    // after it plus "Changed" (QML bindings need one), and its first value equals the expected
    // one. Record lists (QVariantList) are first flattened with OptionTexts; all other values are
    // compared as they are.
    void initialValues()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, expected);
        MainWindowViewModel vm;
        const int index = vm.metaObject()->indexOfProperty(name.constData());
        QVERIFY2(index >= 0, name.constData());
        const QMetaProperty property = vm.metaObject()->property(index);
        QVERIFY(property.hasNotifySignal());
        // notifySignal().name() gives the bare signal name without its parameter list, so it can
        // be compared directly against name + "Changed".
        QVERIFY(QByteArray(property.notifySignal().name()) == name + "Changed");
        QVariant actual = property.read(&vm);
        if (actual.typeId() == QMetaType::QVariantList)
            actual = OptionTexts(actual.toList());
        QCOMPARE(actual, expected);
    }

    // Reading a list, the chart view-model or a command twice must return the same object, so a
    // view bound to it keeps one model. Every command must also be executable right after
    // construction, before any connection exists.
    void listsAndCommandsAreStableObjects()
    {
        MainWindowViewModel vm;
        for (const char* name : {"AvailablePorts", "LogMessages", "ChartViewModel"}) {
            QObject* first = vm.property(name).value<QObject*>();
            QVERIFY2(first, name);
            QCOMPARE(vm.property(name).value<QObject*>(), first);
        }
        const char* commands[] = {"RefreshPortsCommand",        "ToggleConnectionCommand",     "ReadSensorDataCommand",
                                  "ReadCalibrationCommand",     "ReadDeviceConfigCommand",     "ReadDeviceInfoCommand",
                                  "WriteHumidityOffsetCommand", "WriteTemperatureOffsetCommand",
                                  "WriteDeviceAddressCommand",  "WriteBaudRateCommand",        "WriteParityCommand",
                                  "WriteStopBitsCommand",       "ClearLogCommand"};
        for (const char* name : commands) {
            Command* command = commandOf(vm, name);
            QVERIFY2(command, name);
            QCOMPARE(commandOf(vm, name), command);
            // Device commands are enabled even while disconnected; failedConnect shows that such a
            // command runs and then logs that a connection is needed.
            QVERIFY2(command->CanExecute(), name);
        }
    }

    // 8- and 16-bit registers travel as int; a value outside the register is ignored, never wrapped.
    void registerPropertiesRefuseValuesOutsideTheirRange_data()
    {
        // Boundary rows. DeviceAddress and NewDeviceAddress accept 0 to 255: 255 and 0 are kept,
        // while 256, 300 and -1 leave the default of 1. The *Read properties accept 0 to 65535:
        // 65536 and -1 leave the default of 0.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("address 255") << QByteArray("DeviceAddress") << 255 << 255;
        QTest::newRow("address 256") << QByteArray("DeviceAddress") << 256 << 1;
        QTest::newRow("address -1") << QByteArray("DeviceAddress") << -1 << 1;
        QTest::newRow("new address 0") << QByteArray("NewDeviceAddress") << 0 << 0;
        QTest::newRow("new address 300") << QByteArray("NewDeviceAddress") << 300 << 1;
        QTest::newRow("address read 65535") << QByteArray("DeviceAddressRead") << 65535 << 65535;
        QTest::newRow("address read 65536") << QByteArray("DeviceAddressRead") << 65536 << 0;
        QTest::newRow("stop bits read -1") << QByteArray("StopBitsRead") << -1 << 0;
    }

    // expected is either the written value or the initial value listed in initialValues_data,
    // which shows that a refused write leaves the property unchanged.
    void registerPropertiesRefuseValuesOutsideTheirRange()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, value);
        QFETCH(int, expected);
        MainWindowViewModel vm;
        vm.setProperty(name.constData(), value);
        QCOMPARE(vm.property(name.constData()).toInt(), expected);
    }

    // The port refresh line first, then the start line; both queued, each with its stamp.
    void startupLog()
    {
        MainWindowViewModel vm;
        QCOMPARE(logOf(vm)->count(), 0); // nothing appended before the event loop runs
        // The port count is read again here, so the test assumes the port list does not change
        // between construction and this line.
        const int ports = int(SerialPortService::GetAvailablePorts().size());
        // The view-model's own queued lines are expected to appear here, refresh line first, and
        // without their stamps (logLineFormat shows the 15-character prefix on stored lines).
        QCOMPARE(logMessages(vm), (QStringList{QStringLiteral("刷新串口列表，找到 %1 个串口").arg(ports),
                                            u"程序启动，准备连接设备..."_qs}));
        // The AvailablePorts model holds one row for each port the service reports.
        auto* available = vm.property("AvailablePorts").value<StringListModel*>();
        QCOMPARE(available->count(), ports);
    }

    // A refresh replaces a selection that is not in the list with the first listed port and keeps
    // a selection that is listed. With no ports at all, the unlisted selection stays. Each refresh
    // writes exactly one log line.
    void refreshKeepsAListedPortOrTakesTheFirst()
    {
        MainWindowViewModel vm;
        const QStringList ports = SerialPortService::GetAvailablePorts();
        vm.setProperty("SelectedPort", u"/dev/not-a-listed-port"_qs);
        clearLog(vm);
        QMetaObject::invokeMethod(commandOf(vm, "RefreshPortsCommand"), "Execute");
        QCOMPARE(vm.property("SelectedPort").toString(),
                 ports.isEmpty() ? u"/dev/not-a-listed-port"_qs : ports.first());
        QCOMPARE(logMessages(vm), QStringList{QStringLiteral("刷新串口列表，找到 %1 个串口").arg(ports.size())});
        if (!ports.isEmpty()) {
            vm.setProperty("SelectedPort", ports.last());
            QMetaObject::invokeMethod(commandOf(vm, "RefreshPortsCommand"), "Execute");
            QCOMPARE(vm.property("SelectedPort").toString(), ports.last());
        }
    }

    // AddLog with one argument writes the text as is. With the error flag set, it prefixes "❌ ".
    // An empty message still adds a line. The stored line carries a 15-character stamp, so the
    // marker starts at index 15 of the raw entry, which is what the mid(15, 2) check reads.
    void logLineFormat()
    {
        MainWindowViewModel vm;
        clearLog(vm);
        vm.AddLog(u"串口已断开"_qs);
        // Calling through invokeMethod with two Q_ARGs also shows that AddLog is invokable with
        // the flag argument.
        QMetaObject::invokeMethod(&vm, "AddLog", Q_ARG(QString, u"串口连接失败: x"_qs), Q_ARG(bool, true));
        vm.AddLog(QString());
        QCOMPARE(logMessages(vm), (QStringList{u"串口已断开"_qs, u"❌ 串口连接失败: x"_qs, QString()}));
        // "❌ " is U+274C and one blank.
        QCOMPARE(logOf(vm)->at(1).mid(15, 2), QString(QChar(0x274C)) + u' ');
    }

    // 500 lines at most: each append inserts at the end and then drops the first line,
    // row by row, never by resetting the whole list.
    void logKeepsTheNewest500Lines()
    {
        // The log is filled exactly to its 500-line cap and flushed so that every queued append
        // has landed. Only then is the one extra line added.
        MainWindowViewModel vm;
        clearLog(vm);
        StringListModel* log = logOf(vm);
        for (int i = 0; i < 500; ++i)
            vm.AddLog(QStringLiteral("line %1").arg(i));
        flushEvents();
        QCOMPARE(log->count(), 500);
        QCOMPARE(log->rowCount(), 500);

        QSignalSpy inserted(log, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(log, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(log, &QAbstractItemModel::modelReset);
        QStringList events;
        connect(log, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) { events << QStringLiteral("+%1-%2").arg(first).arg(last); });
        connect(log, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first, int last) { events << QStringLiteral("-%1-%2").arg(first).arg(last); });
        // This line is queued like every other and lands when logMessages reads the log.
        vm.AddLog(u"line 500"_qs);
        const QStringList messages = logMessages(vm);
        QCOMPARE(messages.size(), 500);
        QCOMPARE(messages.first(), u"line 1"_qs);
        QCOMPARE(messages.last(), u"line 500"_qs);
        QCOMPARE(events, (QStringList{u"+500-500"_qs, u"-0-0"_qs}));
        QCOMPARE(reset.count(), 0);
    }

    // The clear empties the log at once, but its own line is queued like every other. The line
    // queued earlier therefore lands first and survives. A second clear leaves only its own line.
    void clearLogLeavesOnlyItsOwnLine()
    {
        MainWindowViewModel vm;
        // Lets the startup lines land first so they are not still queued when the clear runs.
        flushEvents();
        vm.AddLog(u"queued before the clear"_qs); // not yet appended when the clear runs
        QMetaObject::invokeMethod(commandOf(vm, "ClearLogCommand"), "Execute");
        QCOMPARE(logMessages(vm), (QStringList{u"queued before the clear"_qs, u"日志已清空"_qs}));
        QMetaObject::invokeMethod(commandOf(vm, "ClearLogCommand"), "Execute");
        QCOMPARE(logMessages(vm), QStringList{u"日志已清空"_qs});
    }

    // Lines from several threads at once each land exactly once, in the order they were
    // queued, which keeps every thread's own order.
    void addLogFromSeveralThreads()
    {
        // Four threads write 100 lines each. In each thread, every odd-numbered line is flagged as
        // an error, so lines with odd i must carry the "❌ " marker.
        MainWindowViewModel vm;
        clearLog(vm);
        constexpr int Threads = 4;
        constexpr int PerThread = 100;
        std::atomic<int> ready = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&vm, &ready, t] {
                // Each thread spins until all four have started, so the appends genuinely overlap
                // instead of running one thread after another.
                ++ready;
                while (ready.load() < Threads) {
                }
                for (int i = 0; i < PerThread; ++i)
                    vm.AddLog(QStringLiteral("t%1 %2").arg(t).arg(i), i % 2 == 1);
            });
        }
        for (auto& thread : threads)
            thread.join();
        // After every thread has joined, nothing has been appended yet, because appends wait for
        // the GUI thread's event loop.
        QCOMPARE(logOf(vm)->count(), 0); // appends happen on the GUI thread only
        const QStringList messages = logMessages(vm);
        QCOMPARE(messages.size(), Threads * PerThread);
        // One expected next index per thread. Each line must carry exactly the next index for its
        // thread, which proves that no line is lost or doubled and that each thread's order is
        // kept; the size check above fixes the total at 400.
        std::vector<int> next(Threads, 0);
        for (const QString& message : messages) {
            // Group 1 is the optional error marker, group 2 the thread number (a single digit,
            // since there are four threads) and group 3 the line index.
            static const QRegularExpression pattern(QStringLiteral("^(❌ )?t(\\d) (\\d+)$"));
            const auto match = pattern.match(message);
            QVERIFY2(match.hasMatch(), qPrintable(message));
            const int t = match.captured(2).toInt();
            const int i = match.captured(3).toInt();
            QCOMPARE(i, next[t]);
            QCOMPARE(match.hasCaptured(1), i % 2 == 1);
            ++next[t];
        }
    }

    // Each row gives the host settings to pick and the expected suffix of the status text and of
    // the log line. Data bits stay at the default of 8 in every row.
    void connectAndDisconnect_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parityIndex");
        QTest::addColumn<int>("stopBitsIndex");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("logSettings");
        QTest::newRow("defaults") << 9600 << 0 << 0 << u"9600,8,无校验,1"_qs << u"9600bps, 数据位:8, 校验:无校验, 停止位:1"_qs;
        QTest::newRow("19200 even two") << 19200 << 2 << 1 << u"19200,8,偶校验,2"_qs
                                        << u"19200bps, 数据位:8, 校验:偶校验, 停止位:2"_qs;
        QTest::newRow("1200 odd one") << 1200 << 1 << 0 << u"1200,8,奇校验,1"_qs
                                      << u"1200bps, 数据位:8, 校验:奇校验, 停止位:1"_qs;
    }

    // Connecting through the IsConnected property must emit exactly one change, set the status to
    // "已连接 - <path>@<settings>" (for the defaults row, "@9600,8,无校验,1"), write one success line
    // and leave exactly one handle open on the slave path.
    void connectAndDisconnect()
    {
        QFETCH(int, baud);
        QFETCH(int, parityIndex);
        QFETCH(int, stopBitsIndex);
        QFETCH(QString, settings);
        QFETCH(QString, logSettings);
        Pty pty;
        QVERIFY(pty.isValid());
        MainWindowViewModel vm;
        clearLog(vm);
        vm.setProperty("SelectedPort", pty.slavePath());
        vm.setProperty("SelectedBaudRate", baud);
        vm.setProperty("SelectedLocalParityIndex", parityIndex);
        vm.setProperty("SelectedLocalStopBitsIndex", stopBitsIndex);

        // The string-based SIGNAL form counts every change notification, including any from later
        // steps in this test.
        QSignalSpy connectedChanged(&vm, SIGNAL(IsConnectedChanged()));
        vm.setProperty("IsConnected", true);
        QCOMPARE(vm.property("IsConnected").toBool(), true);
        QCOMPARE(connectedChanged.count(), 1);
        QCOMPARE(vm.property("ConnectionStatus").toString(), u"已连接 - "_qs + pty.slavePath() + u'@' + settings);
        QCOMPARE(logMessages(vm), QStringList{u"串口连接成功: "_qs + pty.slavePath() + u", "_qs + logSettings});
        QCOMPARE(openHandlesTo(pty.slavePath()), 1);

        // Switching on again while connected does nothing.
        vm.setProperty("IsConnected", true);
        QCOMPARE(connectedChanged.count(), 1);

        // Disconnecting with auto-read on stops it first.
        vm.setProperty("AutoRead", true);
        // The log is cleared after auto-read is switched on, so only the lines written while
        // disconnecting remain.
        clearLog(vm);
        vm.setProperty("IsConnected", false);
        QCOMPARE(vm.property("IsConnected").toBool(), false);
        // Disconnecting also forces AutoRead back off, and its stop line comes before the
        // disconnect line.
        QCOMPARE(vm.property("AutoRead").toBool(), false);
        QCOMPARE(connectedChanged.count(), 2);
        QCOMPARE(vm.property("ConnectionStatus").toString(), u"未连接"_qs);
        QCOMPARE(logMessages(vm), (QStringList{u"自动读取已停止"_qs, u"串口已断开"_qs}));
        QCOMPARE(openHandlesTo(pty.slavePath()), 0);

        // Without auto-read only the disconnect line; switching off while off does nothing.
        vm.setProperty("IsConnected", true);
        // The reconnect's success line is dropped so that only the disconnect lines are counted.
        clearLog(vm);
        vm.setProperty("IsConnected", false);
        // A second switch-off while already off adds neither a line nor a notification.
        vm.setProperty("IsConnected", false);
        QCOMPARE(logMessages(vm), QStringList{u"串口已断开"_qs});
    }

    // The unbound toggle command connects and disconnects through the same path.
    void toggleConnectionCommand()
    {
        // Executing the command by name twice gives one change notification each time and leaves
        // one success line, one disconnect line and no open handle.
        Pty pty;
        QVERIFY(pty.isValid());
        MainWindowViewModel vm;
        vm.setProperty("SelectedPort", pty.slavePath());
        clearLog(vm);
        QSignalSpy connectedChanged(&vm, SIGNAL(IsConnectedChanged()));
        QMetaObject::invokeMethod(commandOf(vm, "ToggleConnectionCommand"), "Execute");
        QCOMPARE(vm.property("IsConnected").toBool(), true);
        QCOMPARE(connectedChanged.count(), 1);
        QMetaObject::invokeMethod(commandOf(vm, "ToggleConnectionCommand"), "Execute");
        QCOMPARE(vm.property("IsConnected").toBool(), false);
        QCOMPARE(connectedChanged.count(), 2);
        const QStringList messages = logMessages(vm);
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(0).startsWith(u"串口连接成功: "_qs));
        QCOMPARE(messages.at(1), u"串口已断开"_qs);
        QCOMPARE(openHandlesTo(pty.slavePath()), 0);
    }

    // A refused connect: the switch is back off with one changed notification that already
    // reads false, one error line, the status "未连接" and no descriptor left open.
    void failedConnect_data()
    {
        // There are two ways to fail. One is a path that does not exist. The other is 9 data bits
        // (an entry of LocalDataBitsOptions) on a real pseudo-terminal, which the test expects the
        // open to reject.
        QTest::addColumn<bool>("missingPort");
        QTest::addColumn<int>("dataBits");
        QTest::newRow("missing port") << true << 8;
        QTest::newRow("9 data bits") << false << 9;
    }

    void failedConnect()
    {
        QFETCH(bool, missingPort);
        QFETCH(int, dataBits);
        Pty pty;
        QVERIFY(pty.isValid());
        MainWindowViewModel vm;
        vm.setProperty("SelectedPort", missingPort ? u"/dev/velmora-no-such-port"_qs : pty.slavePath());
        vm.setProperty("SelectedLocalDataBits", dataBits);
        clearLog(vm);

        // seen records the value read inside each handler. A result of {false} means exactly one
        // notification arrived and it already read false, so a binding never sees a passing true.
        QList<bool> seen;
        connect(&vm, &MainWindowViewModel::IsConnectedChanged, this, [&] { seen << vm.IsConnected(); });
        vm.setProperty("IsConnected", true);
        QCOMPARE(seen, QList<bool>{false});
        QCOMPARE(vm.property("IsConnected").toBool(), false);
        QCOMPARE(vm.property("ConnectionStatus").toString(), u"未连接"_qs);
        const QStringList messages = logMessages(vm);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(u"❌ 串口连接失败: "_qs), qPrintable(messages.first()));
        // The failure line must carry some reason text after its fixed prefix.
        QVERIFY(messages.first().size() > QStringLiteral("❌ 串口连接失败: ").size());
        QCOMPARE(openHandlesTo(pty.slavePath()), 0);

        // A device command still sees the view-model disconnected.
        QMetaObject::invokeMethod(commandOf(vm, "ReadSensorDataCommand"), "Execute");
        // QTRY_VERIFY keeps the event loop running until the command reports executable again.
        // After that, the not-connected error line is expected to be the last log entry.
        QTRY_VERIFY(commandOf(vm, "ReadSensorDataCommand")->CanExecute());
        QCOMPARE(logMessages(vm).last(), u"❌ 请先连接串口"_qs);
    }

    // After a failed connect that follows a connection, the status shows no stale port.
    void failedReconnectResetsTheStatus()
    {
        // A first connect succeeds and is closed again. A retry with 9 data bits then fails, and
        // the status must drop the old port instead of still naming it. After that, data bits 8
        // with parity index 1 yield "@9600,8,奇校验,1" on the next connect.
        Pty pty;
        QVERIFY(pty.isValid());
        MainWindowViewModel vm;
        vm.setProperty("SelectedPort", pty.slavePath());
        vm.setProperty("IsConnected", true);
        QVERIFY(vm.property("ConnectionStatus").toString().startsWith(u"已连接 - "_qs));
        vm.setProperty("IsConnected", false);
        vm.setProperty("SelectedLocalDataBits", 9);
        vm.setProperty("IsConnected", true);
        QCOMPARE(vm.property("IsConnected").toBool(), false);
        QCOMPARE(vm.property("ConnectionStatus").toString(), u"未连接"_qs);

        // Changed host settings apply at the next connect.
        vm.setProperty("SelectedLocalDataBits", 8);
        vm.setProperty("SelectedLocalParityIndex", 1);
        vm.setProperty("IsConnected", true);
        QCOMPARE(vm.property("ConnectionStatus").toString(), u"已连接 - "_qs + pty.slavePath() + u"@9600,8,奇校验,1"_qs);
    }

    // Dispose stops auto-read (with its line) and closes the port, and changes no property.
    void disposeStopsAutoReadAndClosesThePort()
    {
        // Dispose, invoked by name, closes the port and stops auto-read with one line, yet
        // IsConnected and AutoRead still read true. A second Dispose adds no further line.
        Pty pty;
        QVERIFY(pty.isValid());
        MainWindowViewModel vm;
        vm.setProperty("SelectedPort", pty.slavePath());
        vm.setProperty("IsConnected", true);
        vm.setProperty("AutoRead", true);
        clearLog(vm);
        QMetaObject::invokeMethod(&vm, "Dispose");
        QCOMPARE(logMessages(vm), QStringList{u"自动读取已停止"_qs});
        QCOMPARE(openHandlesTo(pty.slavePath()), 0);
        QCOMPARE(vm.property("IsConnected").toBool(), true);
        QCOMPARE(vm.property("AutoRead").toBool(), true);
        QMetaObject::invokeMethod(&vm, "Dispose");
        QCOMPARE(logMessages(vm), QStringList{u"自动读取已停止"_qs});
    }

    // Destroying the view-model with the port open and lines still queued is harmless.
    void destroyWhileConnected()
    {
        // The view-model is destroyed inside the inner scope while connected, with auto-read on
        // and a line still queued. The flush then runs whatever events remain after the object is
        // gone, and no handle may stay open. The pseudo-terminal outlives the view-model.
        Pty pty;
        QVERIFY(pty.isValid());
        {
            auto vm = std::make_unique<MainWindowViewModel>();
            vm->setProperty("SelectedPort", pty.slavePath());
            vm->setProperty("IsConnected", true);
            vm->setProperty("AutoRead", true);
            vm->AddLog(u"still queued"_qs);
        }
        flushEvents();
        QCOMPARE(openHandlesTo(pty.slavePath()), 0);
    }
};

// Runs the slots under a QCoreApplication without a GUI; its event loop delivers the queued log
// lines. The moc include is needed because the Q_OBJECT test class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMainWindowViewModel)
#include "tst_MainWindowViewModel.moc"
