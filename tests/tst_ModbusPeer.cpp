// Against independent Modbus RTU implementations (both built on Debian's libmodbus):
// - the main view-model, driven through its properties and commands only, against a libmodbus
//   slave on the far end of a socat pty pair;
// - mbpoll as master against our simulated probe, velmora-probe-sim.

#include "ChildProcess.h"
#include "ViewModelHelpers.h"
#include "Services/ModbusRtuService.h"
#include "ViewModels/MainWindowViewModel.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#ifndef VELMORA_PROBE_SIM
#error "tests/peer/CMakeLists.txt defines the path of velmora-probe-sim"
#endif
#ifndef VELMORA_MODBUS_PEER
#error "tests/peer/CMakeLists.txt defines the path of velmora-modbus-peer"
#endif

using Velmora::Services::ModbusRtuService;
using namespace Velmora::Testing;
using Velmora::ViewModels::MainWindowViewModel;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Two pseudo-terminals joined by socat: what is written to one comes out of the other.
// socat gives up when the last user of either end closes it, so the pair keeps a descriptor of
// its own on both ends (it never reads them) and the peers may open and close freely.
class SocatPair
{
public:
    // Copying is deleted because the destructor stops socat and closes both held descriptors, so a
    // copy would close them a second time.
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;
    // Each step returns early on failure and leaves the held descriptors at -1, so isValid reports
    // false and the test stops with its message instead of hanging on a missing pty.
    SocatPair()
    {
        if (!_dir.isValid())
            return;
        _first = _dir.filePath(QStringLiteral("peer"));
        _second = _dir.filePath(QStringLiteral("app"));
        // findExecutable gives an empty string when socat is not on PATH, and the pair then stays
        // invalid.
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            return;
        // link= makes socat place symlinks to the two ptys at these paths inside the temporary
        // directory, and raw,echo=0 keeps the tty layer from altering or echoing the Modbus bytes.
        _socat.process().start(socat, {QStringLiteral("pty,raw,echo=0,link=") + _first,
                                       QStringLiteral("pty,raw,echo=0,link=") + _second});
        if (!_socat.process().waitForStarted(10000))
            return;
        // socat creates the links some time after it starts, so this polls up to 500 times at 20
        // ms, about 10 s, until both exist; if they never appear, the opens below fail and the
        // pair is invalid.
        for (int i = 0; i < 500 && !(QFileInfo::exists(_first) && QFileInfo::exists(_second)); ++i)
            QThread::msleep(20);
        // O_NONBLOCK keeps open from blocking on the tty, O_NOCTTY keeps the pty from becoming the
        // test's controlling terminal, and O_CLOEXEC keeps these descriptors out of the peer and
        // mbpoll processes started later.
        _holdFirst = ::open(QFile::encodeName(_first).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        _holdSecond = ::open(QFile::encodeName(_second).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    // Members are destroyed after this body in reverse order, so the temporary directory holding
    // the links is removed only after socat has been stopped and the descriptors closed.
    ~SocatPair()
    {
        _socat.stop();
        if (_holdFirst >= 0)
            ::close(_holdFirst);
        if (_holdSecond >= 0)
            ::close(_holdSecond);
    }

    // Both descriptors opening proves that socat created both ends, so validity rests on them
    // alone.
    bool isValid() const { return _holdFirst >= 0 && _holdSecond >= 0; }
    QString first() const { return _first; }
    QString second() const { return _second; }

private:
    // Declared first so that it is destroyed last, after socat no longer uses the links inside it.
    QTemporaryDir _dir;
    QString _first;
    QString _second;
    ChildProcess _socat;
    // -1 means not opened; the destructor and isValid both test for it.
    int _holdFirst = -1;
    int _holdSecond = -1;
};

// The libmodbus slave program; its stdout lines tell what it received and what was written.
class LibmodbusPeer
{
public:
    // Each register entry becomes a --reg argument in unpadded lowercase hex, for example key
    // 0x1000 with value 0x000F gives "0x1000=0xf".
    bool start(const QString& device, int slave, int baud, QChar parity, int stopBits,
               const QMap<quint16, quint16>& registers)
    {
        QStringList arguments{QStringLiteral("--device"), device, QStringLiteral("--slave"), QString::number(slave),
                              QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--parity"), parity,
                              QStringLiteral("--stop-bits"), QString::number(stopBits),
                              QStringLiteral("--max-seconds"), QStringLiteral("240")};
        for (auto it = registers.cbegin(); it != registers.cend(); ++it)
            arguments << QStringLiteral("--reg") << QStringLiteral("0x%1=0x%2").arg(it.key(), 0, 16).arg(it.value(), 0, 16);
        // Forwarding stderr shows the peer's diagnostics in the test output while stdout stays
        // free for the protocol lines read by lines().
        _child.process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _child.process().start(QStringLiteral(VELMORA_MODBUS_PEER), arguments);
        if (!_child.process().waitForStarted(10000))
            return false;
        // Waits up to 100 times 100 ms for the "ready" line; on false the caller prints every line
        // collected so far.
        for (int i = 0; i < 100 && !lines().contains(QStringLiteral("ready")); ++i)
            _child.process().waitForReadyRead(100);
        return lines().contains(QStringLiteral("ready"));
    }

    // Every line so far (reads what has arrived without waiting).
    QStringList lines()
    {
        while (_child.process().canReadLine())
            _lines << QString::fromLatin1(_child.process().readLine()).trimmed();
        return _lines;
    }
    // Returns the rest of each matching line after the prefix, for example "write " on "write
    // 1000=FFF4" gives "1000=FFF4"; the order is the order the peer printed them.
    QStringList linesStartingWith(const QString& prefix)
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        }
        return found;
    }
    QProcess& process() { return _child.process(); }

private:
    ChildProcess _child;
    QStringList _lines;
};


// The lines a step added to the log.
QStringList NewMessages(QObject& vm, qsizetype& seen)
{
    const QStringList all = logMessages(vm);
    const QStringList added = all.mid(seen);
    seen = all.size();
    return added;
}

// Expected log text is built with the same formatter the test compares the view-model's log
// against, so spacing and letter case match exactly.
QString HexOf(const QByteArray& frame)
{
    return ModbusRtuService::FormatHexString(frame);
}

// exitCode stays -1 when mbpoll is missing, does not finish or does not exit normally, so none of
// these can pass a check for 0.
struct MbpollResult
{
    int exitCode = -1;
    QString output;
    QList<quint16> values;
};

// One mbpoll run as RTU master on `device`, 9600 8N1, PDU (0-based) addressing, one poll.
MbpollResult RunMbpoll(const QString& device, int slave, QStringList options, QStringList writeValues = {},
                       double timeoutSeconds = 1.0)
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    MbpollResult result;
    if (mbpoll.isEmpty()) {
        result.output = QStringLiteral("mbpoll is not installed (scripts/install-deps adds it)");
        return result;
    }
    QStringList all{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-a"), QString::number(slave),
                    QStringLiteral("-b"), QStringLiteral("9600"), QStringLiteral("-d"), QStringLiteral("8"),
                    QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-P"), QStringLiteral("none"),
                    QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-q"),
                    QStringLiteral("-o"), QString::number(timeoutSeconds)};
    all += options;
    all << device;
    all += writeValues;
    QProcess process;
    // Merged channels put mbpoll's error text into `output`, where the assertion messages and the
    // "Illegal data address" check find it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(mbpoll, all);
    // Bounded at 30 s; on timeout the process is killed and reaped before returning.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("mbpoll did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    // A value line is an index in brackets, a colon, whitespace and exactly four hex digits, for
    // example "[0]: 0x025B"; each match appends one register in output order, and lines in other
    // formats, such as a write's report, add nothing.
    static const QRegularExpression valueLine(QStringLiteral(R"(^\[\d+\]:\s+0x([0-9A-Fa-f]{4})\s*$)"),
                                              QRegularExpression::MultilineOption);
    auto match = valueLine.globalMatch(result.output);
    while (match.hasNext())
        result.values.append(quint16(match.next().captured(1).toUInt(nullptr, 16)));
    return result;
}

// Type 4:hex asks for holding registers printed in hex, the only form the value pattern in
// RunMbpoll accepts.
MbpollResult ReadWithMbpoll(const QString& device, int slave, quint16 start, int count, double timeoutSeconds = 1.0)
{
    return RunMbpoll(device, slave,
                     {QStringLiteral("-t"), QStringLiteral("4:hex"), QStringLiteral("-r"), QString::number(start),
                      QStringLiteral("-c"), QString::number(count)},
                     {}, timeoutSeconds);
}

// The value is passed in decimal, so 0xFFF4 goes on the command line as "65524".
MbpollResult WriteWithMbpoll(const QString& device, int slave, quint16 address, quint16 value)
{
    return RunMbpoll(device, slave,
                     {QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QString::number(address)},
                     {QString::number(value)});
}

} // namespace

// Each slot starts and stops its own socat, peer or simulator processes, so the two tests share no
// state.
class TestModbusPeer : public QObject
{
    Q_OBJECT
private slots:
    // The view-model, through its properties and commands only, against a libmodbus slave:
    // connect, every read, every write, disconnect. Values, log lines, the frames on the line
    // and the slave's registers after the writes are all checked.
    void viewModelAgainstLibmodbusSlave_data()
    {
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parityIndex"); // host side: 0 none, 1 odd, 2 even
        QTest::addColumn<int>("stopBitsIndex"); // host side: 0 one, 1 two
        // The second row uses the top address 247 with even parity and two stop bits on both the
        // host and the peer, so framing other than 8N1 is covered.
        QTest::newRow("address 1, 9600 8N1") << 1 << 9600 << 0 << 0;
        QTest::newRow("address 247, 19200 8E2") << 247 << 19200 << 2 << 1;
    }
    void viewModelAgainstLibmodbusSlave()
    {
        QFETCH(int, slave);
        QFETCH(int, baud);
        QFETCH(int, parityIndex);
        QFETCH(int, stopBitsIndex);

        // first() is handed to the libmodbus slave and second() to the view-model; bytes written
        // to either end come out of the other.
        SocatPair line;
        QVERIFY2(line.isValid(), "socat pty pair (socat is installed by scripts/install-deps)");

        // The probe's registers, with values that differ from the simulated probe's defaults.
        const QMap<quint16, quint16> registers{
            {0x0000, 0x0229}, // humidity 55.3 %RH
            {0x0001, 0xFF9C}, // temperature -10.0 ℃
            {0x1000, 0x000F}, // humidity offset 1.5
            {0x1001, 0xFFFB}, // temperature offset -0.5
            {0x0100, quint16(slave)},
            {0x0101, 3},
            {0x0102, 8},
            {0x0103, quint16(parityIndex)},
            {0x0104, quint16(stopBitsIndex + 1)},
            {0x2000, 0x5058}, // "PX-0042", then zero bytes
            {0x2001, 0x2D30},
            {0x2002, 0x3034},
            {0x2003, 0x3200},
            {0x2004, 0x0000},
            {0x2005, 0x0A0B}, // type id
            {0x2006, 0xC0DE},
        };
        // Index 0, 1 or 2 maps to the peer's letter N, O or E, and the stop-bits index 0 or 1
        // becomes 1 or 2 stop bits.
        const QChar parity = QStringLiteral("NOE").at(parityIndex);
        LibmodbusPeer peer;
        QVERIFY2(peer.start(line.first(), slave, baud, parity, stopBitsIndex + 1, registers),
                 qPrintable(peer.lines().join(u'\n')));

        MainWindowViewModel vm;
        qsizetype seen = 0;
        // Discards anything logged while the view-model was constructed, so the connect step
        // expects exactly one line.
        NewMessages(vm, seen);
        // setProperty returns true only for a declared Q_PROPERTY, so a renamed property fails
        // here instead of silently becoming a dynamic one.
        QVERIFY(vm.setProperty("SelectedPort", line.second()));
        QVERIFY(vm.setProperty("SelectedBaudRate", baud));
        QVERIFY(vm.setProperty("SelectedLocalParityIndex", parityIndex));
        QVERIFY(vm.setProperty("SelectedLocalStopBitsIndex", stopBitsIndex));
        QVERIFY(vm.setProperty("DeviceAddress", slave));

        // Connect.
        QVERIFY(vm.setProperty("IsConnected", true));
        QCOMPARE(vm.property("IsConnected").toBool(), true);
        QStringList lines = NewMessages(vm, seen);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("串口连接成功: ") + line.second()), qPrintable(lines.at(0)));

        // The slave number is cut to quint8, which holds both data rows, 1 and 247.
        const auto read = [slave](quint16 start, quint16 count) {
            return HexOf(ModbusRtuService::BuildReadHoldingRegistersRequest(quint8(slave), start, count));
        };
        const auto write = [slave](quint16 address, quint16 value) {
            return HexOf(ModbusRtuService::BuildWriteSingleRegisterRequest(quint8(slave), address, value));
        };
        // A read answer as libmodbus must send it: our own builder's view of the same frame.
        const auto answer = [slave](QList<quint16> values) {
            QByteArray frame;
            frame.append(char(slave)).append(char(0x03)).append(char(values.size() * 2));
            for (quint16 value : values)
                frame.append(char(value >> 8)).append(char(value & 0xFF));
            const quint16 crc = ModbusRtuService::CalculateCrc16(frame, qint32(frame.size()));
            frame.append(char(crc & 0xFF)).append(char(crc >> 8));
            return HexOf(frame);
        };

        // Read humidity and temperature.
        QVERIFY(runCommand(vm, "ReadSensorDataCommand"));
        QCOMPARE(vm.property("Humidity").toDouble(), 55.3);
        QCOMPARE(vm.property("Temperature").toDouble(), -10.0);
        QVERIFY(!vm.property("LastUpdateTime").toString().isEmpty());
        QCOMPARE(NewMessages(vm, seen), (QStringList{
            QStringLiteral("发送: ") + read(0x0000, 2),
            QStringLiteral("接收: ") + answer({0x0229, 0xFF9C}),
            QStringLiteral("读取成功 - 湿度: 55.3%RH, 温度: -10.0℃"),
        }));

        // Read the calibration offsets.
        QVERIFY(runCommand(vm, "ReadCalibrationCommand"));
        // 0x000F is 15 tenths, giving 1.5, and 0xFFFB is -5 tenths, giving -0.5.
        QCOMPARE(vm.property("HumidityOffset").toDouble(), 1.5);
        QCOMPARE(vm.property("TemperatureOffset").toDouble(), -0.5);
        QCOMPARE(NewMessages(vm, seen), (QStringList{
            QStringLiteral("发送: ") + read(0x1000, 2),
            QStringLiteral("接收: ") + answer({0x000F, 0xFFFB}),
            QStringLiteral("读取校准值成功 - 湿度偏移: 1.5, 温度偏移: -0.5"),
        }));

        // Read the bus configuration.
        QVERIFY(runCommand(vm, "ReadDeviceConfigCommand"));
        // The log renders baud index 3 as 9600 even in the 19200 row, since it describes the
        // register value and not the current connection.
        QCOMPARE(vm.property("DeviceAddressRead").toInt(), slave);
        QCOMPARE(vm.property("BaudRateIndexRead").toInt(), 3);
        QCOMPARE(vm.property("DataBitsRead").toInt(), 8);
        QCOMPARE(vm.property("ParityRead").toInt(), parityIndex);
        QCOMPARE(vm.property("StopBitsRead").toInt(), stopBitsIndex + 1);
        QCOMPARE(NewMessages(vm, seen), (QStringList{
            QStringLiteral("发送: ") + read(0x0100, 5),
            QStringLiteral("接收: ") + answer({quint16(slave), 3, 8, quint16(parityIndex), quint16(stopBitsIndex + 1)}),
            QStringLiteral("读取设备配置成功:"),
            QStringLiteral("  设备地址: %1").arg(slave),
            QStringLiteral("  波特率: 9600bps (索引3)"),
            QStringLiteral("  数据位: 8"),
            QStringLiteral("  校验位: %1 (0=无, 1=奇, 2=偶)").arg(parityIndex),
            QStringLiteral("  停止位: %1").arg(stopBitsIndex + 1),
        }));

        // Read the serial number and the type id.
        QVERIFY(runCommand(vm, "ReadDeviceInfoCommand"));
        // The serial number takes two characters per register, high byte first, and ends at the
        // first zero byte; the type id is the two registers as four-digit uppercase hex joined by
        // a space.
        QCOMPARE(vm.property("SnInfo").toString(), QStringLiteral("PX-0042"));
        QCOMPARE(vm.property("TypeId").toString(), QStringLiteral("0A0B C0DE"));
        // This command logs its requests with the "读取SN" and "读取TypeID" prefixes instead of a "发送"
        // prefix, which is why the pattern at the end accepts those two as well.
        QCOMPARE(NewMessages(vm, seen), (QStringList{
            QStringLiteral("读取SN: ") + read(0x2000, 5),
            QStringLiteral("接收: ") + answer({0x5058, 0x2D30, 0x3034, 0x3200, 0x0000}),
            QStringLiteral("SN: PX-0042"),
            QStringLiteral("读取TypeID: ") + read(0x2005, 2),
            QStringLiteral("接收: ") + answer({0x0A0B, 0xC0DE}),
            QStringLiteral("Type ID: 0A0B C0DE"),
        }));

        // The six writes. Each is answered by libmodbus with the echo of the request.
        QVERIFY(vm.setProperty("HumidityOffset", -1.2));
        QVERIFY(vm.setProperty("TemperatureOffset", 0.5));
        QVERIFY(vm.setProperty("NewDeviceAddress", 17));
        QVERIFY(vm.setProperty("SelectedBaudRateIndex", 4)); // "19200"
        QVERIFY(vm.setProperty("SelectedParityIndex", 2)); // "偶校验"
        QVERIFY(vm.setProperty("SelectedStopBitsIndex", 1)); // "2 位"
        struct Write
        {
            const char* command;
            quint16 address;
            quint16 value;
            QString sendPrefix;
            QStringList success;
        };
        // -1.2 is sent as -12 tenths, 0xFFF4 in two's complement, and 0.5 as 0x0005; stop-bits
        // index 1 is sent as 2, the same value the configuration read reports.
        const QList<Write> writes{
            {"WriteHumidityOffsetCommand", 0x1000, 0xFFF4, QStringLiteral("发送湿度校准: "),
             {QStringLiteral("写入湿度校准成功: -1.2%RH")}},
            {"WriteTemperatureOffsetCommand", 0x1001, 0x0005, QStringLiteral("发送温度校准: "),
             {QStringLiteral("写入温度校准成功: 0.5℃")}},
            {"WriteDeviceAddressCommand", 0x0100, 17, QStringLiteral("发送设备地址: "),
             {QStringLiteral("写入设备地址成功: 17"), QStringLiteral("警告: 设备地址已更改，下次通信请使用新地址！")}},
            {"WriteBaudRateCommand", 0x0101, 4, QStringLiteral("发送波特率配置: "),
             {QStringLiteral("写入波特率成功: 19200"), QStringLiteral("警告: 波特率已更改，下次连接请使用新波特率！")}},
            {"WriteParityCommand", 0x0103, 2, QStringLiteral("发送校验位配置: "), {QStringLiteral("写入校验位成功: 偶校验")}},
            {"WriteStopBitsCommand", 0x0104, 2, QStringLiteral("发送停止位配置: "), {QStringLiteral("写入停止位成功: 2 位")}},
        };
        // Each write must log the request, an echo identical to it, then its success lines, with
        // no extra or missing line.
        for (const Write& w : writes) {
            QVERIFY2(runCommand(vm, w.command), w.command);
            const QStringList expected = QStringList{w.sendPrefix + write(w.address, w.value),
                                                     QStringLiteral("接收: ") + write(w.address, w.value)}
                + w.success;
            QCOMPARE(NewMessages(vm, seen), expected);
        }
        // The peer prints each written register as four uppercase hex digits for address and
        // value, so address 17 appears as 0011; the order must match the six commands.
        QCOMPARE(peer.linesStartingWith(QStringLiteral("write ")),
                 (QStringList{QStringLiteral("1000=FFF4"), QStringLiteral("1001=0005"), QStringLiteral("0100=0011"),
                              QStringLiteral("0101=0004"), QStringLiteral("0103=0002"), QStringLiteral("0104=0002")}));

        // The writes read back through the view-model; its own address has not changed.
        QCOMPARE(vm.property("DeviceAddress").toInt(), slave);
        QVERIFY(runCommand(vm, "ReadCalibrationCommand"));
        QVERIFY(runCommand(vm, "ReadDeviceConfigCommand"));
        QCOMPARE(vm.property("HumidityOffset").toDouble(), -1.2);
        QCOMPARE(vm.property("TemperatureOffset").toDouble(), 0.5);
        QCOMPARE(vm.property("DeviceAddressRead").toInt(), 17);
        QCOMPARE(vm.property("BaudRateIndexRead").toInt(), 4);
        QCOMPARE(vm.property("ParityRead").toInt(), 2);
        QCOMPARE(vm.property("StopBitsRead").toInt(), 2);
        // Drops the read-back lines so the disconnect step sees only its own message.
        NewMessages(vm, seen);

        // Disconnect.
        QVERIFY(vm.setProperty("IsConnected", false));
        QCOMPARE(vm.property("IsConnected").toBool(), false);
        QCOMPARE(NewMessages(vm, seen), QStringList{QStringLiteral("串口已断开")});

        // Every frame the slave received is one the log shows as sent, in the same order,
        // and no log line is an error.
        QStringList sent;
        // Captures the hex after any send-style prefix: "发送" followed by any text up to the colon,
        // or one of the two device-info prefixes; receive and result lines do not match.
        static const QRegularExpression sendLine(QStringLiteral("^(?:发送[^:]*|读取SN|读取TypeID): (.+)$"));
        for (const QString& message : logMessages(vm)) {
            QVERIFY2(!message.startsWith(QStringLiteral("❌")), qPrintable(message));
            const auto match = sendLine.match(message);
            if (match.hasMatch())
                sent << match.captured(1);
        }
        // The slave's received requests must equal the logged sends one for one, which shows that
        // nothing was retried, dropped or sent unlogged.
        QCOMPARE(peer.linesStartingWith(QStringLiteral("request ")), sent);
        // Five requests for the four reading commands, because device info sends two, then six
        // writes and two read-backs, thirteen in all.
        QCOMPARE(sent.size(), 4 + 1 + 6 + 2);
    }

    // mbpoll is the master, velmora-probe-sim the slave: every read and write of the
    // application, done by an independent implementation that checks CRC and framing itself.
    void mbpollDrivesTheSimulatedProbe()
    {
        // The simulator prints the pty device it serves as its first stdout line.
        ChildProcess sim;
        sim.process().start(QStringLiteral(VELMORA_PROBE_SIM), {});
        QVERIFY2(sim.process().waitForStarted(10000), qPrintable(sim.process().errorString()));
        QVERIFY(sim.process().waitForReadyRead(10000));
        const QString device = QString::fromLocal8Bit(sim.process().readLine()).trimmed();
        QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));

        struct Read
        {
            const char* what;
            int slave;
            quint16 start;
            int count;
            QList<quint16> expected;
        };
        // A failing QVERIFY or QCOMPARE inside the lambda returns only from the lambda, so later
        // checks still run; the currentTestFailed test below stops the slot after them.
        const auto check = [&](const Read& read) {
            const MbpollResult result = ReadWithMbpoll(device, read.slave, read.start, read.count);
            QVERIFY2(result.exitCode == 0, qPrintable(QLatin1String(read.what) + u'\n' + result.output));
            QCOMPARE(result.values, read.expected);
        };

        // The probe's default map, as the application's four reading commands ask for it.
        check({"humidity and temperature", 1, 0x0000, 2, {0x025B, 0x00F3}});
        check({"calibration offsets", 1, 0x1000, 2, {0x0000, 0x0000}});
        check({"bus configuration", 1, 0x0100, 5, {1, 3, 8, 0, 1}});
        check({"serial number", 1, 0x2000, 5, {0x4131, 0x4232, 0x4333, 0x4434, 0x0000}});
        check({"type id", 1, 0x2005, 2, {0x0102, 0xABCD}});
        if (QTest::currentTestFailed())
            return;

        // The six writes; mbpoll sends a single value with function 0x06 and checks the echo.
        const QList<QPair<quint16, quint16>> writes{
            {0x1000, 0xFFF4}, {0x1001, 0x0005}, {0x0101, 4}, {0x0103, 2}, {0x0104, 2}, {0x0100, 2}};
        for (const auto& [address, value] : writes) {
            const MbpollResult result = WriteWithMbpoll(device, 1, address, value);
            QVERIFY2(result.exitCode == 0 && result.output.contains(QLatin1String("Written 1 references")),
                     qPrintable(result.output));
        }

        // The new address applies from the next request on; the old one gets no answer.
        check({"offsets written", 2, 0x1000, 2, {0xFFF4, 0x0005}});
        check({"bus settings written", 2, 0x0100, 5, {2, 4, 8, 2, 2}});
        // The short 0.3 s timeout keeps the expected silence from slowing the test.
        const MbpollResult oldAddress = ReadWithMbpoll(device, 1, 0x0000, 2, 0.3);
        QVERIFY2(oldAddress.exitCode != 0 && oldAddress.values.isEmpty(), qPrintable(oldAddress.output));

        // A register outside the map is refused with exception 0x02, which libmodbus decodes.
        const MbpollResult unmapped = ReadWithMbpoll(device, 2, 0x3000, 1);
        QVERIFY(unmapped.exitCode != 0);
        QVERIFY2(unmapped.output.contains(QLatin1String("Illegal data address")), qPrintable(unmapped.output));

        // The frames mbpoll sent are the ones our builders make, byte for byte.
        sim.stop();
        const QString log = QString::fromLocal8Bit(sim.process().readAllStandardError());
        QStringList sent;
        // The simulator logs each received request as "<- " and spaced uppercase hex; the lazy
        // group drops trailing whitespace.
        static const QRegularExpression requestLine(QStringLiteral(R"(^<- ([0-9A-F ]+?)\s*$)"),
                                                    QRegularExpression::MultilineOption);
        auto match = requestLine.globalMatch(log);
        while (match.hasNext())
            sent << match.next().captured(1);
        const QStringList ours{
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x0000, 2)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x1000, 2)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x0100, 5)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x2000, 5)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x2005, 2)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x1000, 0xFFF4)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x1001, 0x0005)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x0101, 4)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x0103, 2)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x0104, 2)),
            ModbusRtuService::FormatHexString(ModbusRtuService::BuildWriteSingleRegisterRequest(1, 0x0100, 2)),
        };
        // Only the first eleven requests are compared; the read-backs, the unanswered read to the
        // old address and the unmapped read come after them.
        QCOMPARE(sent.mid(0, ours.size()), ours);
        // A fixed literal pins the first frame on its own terms, so a mistake shared by the
        // builder and the formatter would still fail.
        QCOMPARE(sent.at(0), ModbusRtuService::FormatHexString(Hex("01 03 00 00 00 02 C4 0B")));
    }
};

// The guiless main uses QCoreApplication, so no display is needed to run these tests.
QTEST_GUILESS_MAIN(TestModbusPeer)
#include "tst_ModbusPeer.moc"
