// The application under line faults: the probe vanishing mid-answer, the port going away
// during auto-read, a probe answering garbage without end, a 64 KiB burst of noise. In every
// case the view-model keeps running, writes an error line, and connects and reads again.

#include "ProbeSimulator.h"
#include "ViewModelHelpers.h"

#include "ViewModels/MainWindowViewModel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Velmora::Testing;
using Velmora::ViewModels::MainWindowViewModel;

namespace {

const QString GoodReading = QStringLiteral("读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"); // simulator defaults
const QString ErrorMark = QStringLiteral("❌ ");
// An exchange that blocked the GUI thread would stall it for its whole 1000 ms time-out;
// the bound leaves room for a loaded machine.
constexpr qint64 MaxLoopGapMs = 800;

int CountStartingWith(const QStringList& messages, const QString& prefix)
{
    int count = 0;
    for (const QString& message : messages)
        count += message.startsWith(prefix) ? 1 : 0;
    return count;
}

QStringList ErrorLines(const QStringList& messages)
{
    QStringList errors;
    for (const QString& message : messages) {
        if (message.startsWith(ErrorMark))
            errors << message;
    }
    return errors;
}

// Counts how often the GUI thread's event loop gets to run a 10 ms timer: a frozen loop
// (a blocking wait inside an exchange) shows as a gap.
class LoopWatch
{
public:
    LoopWatch()
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.elapsed();
            _longestGap = qMax(_longestGap, now - _last);
            _last = now;
        });
        _clock.start();
        _timer.start(10);
    }
    qint64 longestGapMs() const { return _longestGap; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longestGap = 0;
};

// Disconnects, points the view-model at `sim`, connects and reads: the application is usable again.
void ReconnectAndRead(MainWindowViewModel& vm, ProbeSimulator& sim)
{
    vm.setProperty("AutoRead", false);
    vm.setProperty("IsConnected", false);
    QCOMPARE(vm.property("IsConnected").toBool(), false);
    vm.setProperty("SelectedPort", sim.devicePath());
    clearLog(vm);
    vm.setProperty("IsConnected", true);
    QCOMPARE(vm.property("IsConnected").toBool(), true);
    const QStringList connectLines = logMessages(vm);
    QVERIFY2(connectLines.size() == 1 && connectLines.at(0).startsWith(QStringLiteral("串口连接成功: ")),
             qPrintable(connectLines.join(u'\n')));

    // Leftovers of the fault may spoil the first exchange; a healthy line reads within a few.
    bool good = false;
    for (int attempt = 0; attempt < 5 && !good; ++attempt) {
        clearLog(vm);
        runCommand(vm, "ReadSensorDataCommand");
        good = logMessages(vm).contains(GoodReading);
    }
    QVERIFY2(good, qPrintable(logMessages(vm).join(u'\n')));
    QCOMPARE(vm.property("Humidity").toDouble(), 60.3);
}

struct Rig
{
    std::unique_ptr<ProbeSimulator> sim = std::make_unique<ProbeSimulator>();
    std::unique_ptr<MainWindowViewModel> vm = std::make_unique<MainWindowViewModel>();

    Rig()
    {
        vm->setProperty("SelectedPort", sim->devicePath());
        vm->setProperty("IsConnected", true);
        clearLog(*vm);
    }
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    // The probe's end of the line closes after part of an answer (a cable pulled mid-frame).
    void probeVanishesMidAnswer_data()
    {
        QTest::addColumn<int>("bytesBeforeVanishing");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("after 4 bytes of one burst") << 4 << 0;
        QTest::newRow("after 6 bytes, sent in pieces of 2") << 6 << 2;
        QTest::newRow("before the first byte") << 0 << 0;
    }
    void probeVanishesMidAnswer()
    {
        QFETCH(int, bytesBeforeVanishing);
        QFETCH(int, chunkSize);
        Rig rig;
        rig.sim->setChunks(chunkSize, 15);
        rig.sim->setVanishAfter(bytesBeforeVanishing);

        LoopWatch watch;
        runCommand(*rig.vm, "ReadSensorDataCommand");
        QVERIFY(rig.sim->isVanished());
        const QStringList messages = logMessages(*rig.vm);
        QCOMPARE(CountStartingWith(messages, QStringLiteral("发送: ")), 1);
        QVERIFY2(ErrorLines(messages).size() == 1, qPrintable(messages.join(u'\n')));
        QVERIFY(!messages.contains(GoodReading));
        QCOMPARE(rig.vm->property("IsConnected").toBool(), true); // only the user disconnects
        QCOMPARE(chartPointCount(*rig.vm), 0);
        QVERIFY2(watch.longestGapMs() < MaxLoopGapMs, qPrintable(QString::number(watch.longestGapMs())));

        // Further commands on the dead line fail the same way.
        clearLog(*rig.vm);
        runCommand(*rig.vm, "ReadDeviceInfoCommand");
        QVERIFY(!ErrorLines(logMessages(*rig.vm)).isEmpty());

        ProbeSimulator replacement;
        ReconnectAndRead(*rig.vm, replacement);
    }

    // The port goes away while auto-read runs: the device vanishes between ticks, or the user
    // disconnects while a tick's read is waiting for its answer.
    void portClosedDuringAutoRead_data()
    {
        QTest::addColumn<bool>("deviceVanishes");
        QTest::newRow("device vanishes") << true;
        QTest::newRow("user disconnects mid-read") << false;
    }
    void portClosedDuringAutoRead()
    {
        QFETCH(bool, deviceVanishes);
        Rig rig;
        MainWindowViewModel& vm = *rig.vm;
        vm.setProperty("AutoReadInterval", 100);
        vm.setProperty("AutoRead", true);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(vm).count(GoodReading) >= 3, 10000);

        if (deviceVanishes) {
            rig.sim->vanish();
            // Ticks go on; each one fails with an error line and the loop stays responsive.
            QTRY_VERIFY_WITH_TIMEOUT(ErrorLines(logMessages(vm)).size() >= 3, 10000);
            QCOMPARE(vm.property("AutoRead").toBool(), true);
            QCOMPARE(vm.property("IsConnected").toBool(), true);
            rig.sim = std::make_unique<ProbeSimulator>(); // a new device on another port
            ReconnectAndRead(vm, *rig.sim);
        } else {
            // Answers come late from now on, so the next read is surely in flight when the
            // user disconnects; the lines from its send line on belong to it alone (the
            // previous read ends before the next one starts).
            rig.sim->setResponseDelay(800);
            const qsizetype from = logMessages(vm).size();
            qsizetype sendIndex = -1;
            const auto findSend = [&] {
                const QStringList messages = logMessages(vm);
                for (qsizetype i = from; i < messages.size() && sendIndex < 0; ++i) {
                    if (messages.at(i).startsWith(QStringLiteral("发送: ")))
                        sendIndex = i;
                }
                return sendIndex >= 0;
            };
            QTRY_VERIFY_WITH_TIMEOUT(findSend(), 10000);
            vm.setProperty("IsConnected", false);
            QCOMPARE(vm.property("IsConnected").toBool(), false);
            QCOMPARE(vm.property("AutoRead").toBool(), false);
            // The read in flight ends with one error line and no success; nothing follows it.
            QTRY_VERIFY_WITH_TIMEOUT(ErrorLines(logMessages(vm).mid(sendIndex)).size() >= 1, 10000);
            QTest::qWait(300);
            const QStringList messages = logMessages(vm).mid(sendIndex);
            QVERIFY2(ErrorLines(messages).size() == 1, qPrintable(messages.join(u'\n')));
            QVERIFY2(!messages.contains(GoodReading), qPrintable(messages.join(u'\n')));
            QCOMPARE(CountStartingWith(messages, QStringLiteral("发送: ")), 1);
            rig.sim->setResponseDelay(0);
            ReconnectAndRead(vm, *rig.sim);
        }
        // Auto-read can be started again on the new connection.
        clearLog(vm);
        vm.setProperty("AutoRead", true);
        QTRY_VERIFY2_WITH_TIMEOUT(logMessages(vm).count(GoodReading) >= 2, qPrintable(logMessages(vm).join(u'\n')), 10000);
        vm.setProperty("AutoRead", false);
    }

    // A probe that sends a byte every 5 ms without end: every exchange runs into its time-out
    // with a pile of garbage, and auto-read skips ticks instead of queueing reads.
    void garbageForever()
    {
        Rig rig;
        MainWindowViewModel& vm = *rig.vm;
        rig.sim->setSilent(true); // no real answer, only the garbage
        rig.sim->startDrip(5, 0x55);

        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        runCommand(vm, "ReadSensorDataCommand");
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= 900 && took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(watch.longestGapMs() < MaxLoopGapMs, qPrintable(QString::number(watch.longestGapMs())));
        QStringList messages = logMessages(vm);
        QCOMPARE(ErrorLines(messages), QStringList{ErrorMark + QStringLiteral("解析响应失败")});
        QVERIFY2(CountStartingWith(messages, QStringLiteral("接收: 55 55 55")) == 1,
                 qPrintable(messages.join(u'\n').left(2000)));

        // Three seconds of auto-read at 100 ms: reads take the whole time-out, so most ticks
        // are skipped and no reads pile up behind each other.
        clearLog(vm);
        vm.setProperty("AutoReadInterval", 100);
        vm.setProperty("AutoRead", true);
        QTest::qWait(3000);
        vm.setProperty("AutoRead", false);
        // The read in flight when auto-read stopped still ends with its failure line.
        QTRY_COMPARE_WITH_TIMEOUT(CountStartingWith(logMessages(vm), ErrorMark + QStringLiteral("解析响应失败")),
                                  CountStartingWith(logMessages(vm), QStringLiteral("发送: ")), 5000);
        messages = logMessages(vm);
        const int reads = CountStartingWith(messages, QStringLiteral("发送: "));
        QVERIFY2(reads >= 1 && reads <= 5, qPrintable(QString::number(reads)));
        QCOMPARE(ErrorLines(messages).size(), reads);
        QCOMPARE(chartPointCount(vm), 0);

        rig.sim->stopDrip();
        rig.sim->setSilent(false);
        ReconnectAndRead(vm, *rig.sim);
    }

    // 64 KiB of noise in place of an answer: the exchange ends at its time-out with what it
    // could take, the frame is refused, and the next exchanges drop the rest.
    void noiseBurst()
    {
        Rig rig;
        MainWindowViewModel& vm = *rig.vm;
        QByteArray noise(64 * 1024, '\0');
        QRandomGenerator random(20240611);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        rig.sim->replaceNextAnswer(noise);

        LoopWatch watch;
        runCommand(vm, "ReadSensorDataCommand");
        QVERIFY2(watch.longestGapMs() < MaxLoopGapMs, qPrintable(QString::number(watch.longestGapMs())));
        const QStringList messages = logMessages(vm);
        const QStringList errors = ErrorLines(messages);
        QVERIFY2(errors.size() == 1, qPrintable(errors.join(u'\n')));
        QVERIFY(!messages.contains(GoodReading));
        QCOMPARE(vm.property("IsConnected").toBool(), true);
        QCOMPARE(chartPointCount(vm), 0);
        // The received line shows real bytes of the burst.
        QCOMPARE(CountStartingWith(messages, QStringLiteral("接收: ")), 1);
        for (const QString& message : messages) {
            if (message.startsWith(QStringLiteral("接收: ")))
                QVERIFY2(message.size() > 3 * 256, qPrintable(message));
        }

        ReconnectAndRead(vm, *rig.sim);
        QCOMPARE(chartPointCount(vm), 1);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_Faults.moc"
