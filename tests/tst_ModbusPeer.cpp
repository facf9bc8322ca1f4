// Against independent Modbus RTU implementations: mbpoll (a libmodbus master) drives our
// simulated probe, and our frames are compared with the ones mbpoll sends.

#include "Services/ModbusRtuService.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#ifndef VELMORA_PROBE_SIM
#error "tests/peer/CMakeLists.txt defines the path of velmora-probe-sim"
#endif

using Velmora::Services::ModbusRtuService;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A child process that is always stopped and reaped, even when a check fails midway.
class Child
{
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    QProcess& process() { return _process; }

    void Stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

private:
    QProcess _process;
};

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
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(mbpoll, all);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("mbpoll did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    static const QRegularExpression valueLine(QStringLiteral(R"(^\[\d+\]:\s+0x([0-9A-Fa-f]{4})\s*$)"),
                                              QRegularExpression::MultilineOption);
    auto match = valueLine.globalMatch(result.output);
    while (match.hasNext())
        result.values.append(quint16(match.next().captured(1).toUInt(nullptr, 16)));
    return result;
}

MbpollResult ReadWithMbpoll(const QString& device, int slave, quint16 start, int count, double timeoutSeconds = 1.0)
{
    return RunMbpoll(device, slave,
                     {QStringLiteral("-t"), QStringLiteral("4:hex"), QStringLiteral("-r"), QString::number(start),
                      QStringLiteral("-c"), QString::number(count)},
                     {}, timeoutSeconds);
}

MbpollResult WriteWithMbpoll(const QString& device, int slave, quint16 address, quint16 value)
{
    return RunMbpoll(device, slave,
                     {QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QString::number(address)},
                     {QString::number(value)});
}

} // namespace

class TestModbusPeer : public QObject
{
    Q_OBJECT
private slots:
    // mbpoll is the master, velmora-probe-sim the slave: every read and write of the
    // application, done by an independent implementation that checks CRC and framing itself.
    void mbpollDrivesTheSimulatedProbe()
    {
        Child sim;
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
        const MbpollResult oldAddress = ReadWithMbpoll(device, 1, 0x0000, 2, 0.3);
        QVERIFY2(oldAddress.exitCode != 0 && oldAddress.values.isEmpty(), qPrintable(oldAddress.output));

        // A register outside the map is refused with exception 0x02, which libmodbus decodes.
        const MbpollResult unmapped = ReadWithMbpoll(device, 2, 0x3000, 1);
        QVERIFY(unmapped.exitCode != 0);
        QVERIFY2(unmapped.output.contains(QLatin1String("Illegal data address")), qPrintable(unmapped.output));

        // The frames mbpoll sent are the ones our builders make, byte for byte.
        sim.Stop();
        const QString log = QString::fromLocal8Bit(sim.process().readAllStandardError());
        QStringList sent;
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
        QCOMPARE(sent.mid(0, ours.size()), ours);
        QCOMPARE(sent.at(0), ModbusRtuService::FormatHexString(Hex("01 03 00 00 00 02 C4 0B")));
    }
};

QTEST_GUILESS_MAIN(TestModbusPeer)
#include "tst_ModbusPeer.moc"
