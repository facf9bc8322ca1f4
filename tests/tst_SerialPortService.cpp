/*
 * Drives SerialPortService against a ProbeSimulator on a device path. It checks how the service
 * sorts port names, opens and closes ports, and runs Modbus exchanges as QCoro tasks. Start hands
 * each exchange task to the Track coroutine, which records the bytes or the kind and message of
 * the error caught, the elapsed time, and a finishing rank in a shared Outcome. The test then
 * spins the event loop through WaitDone or Run until the outcome is done. g_finished hands out the
 * ranks, and init resets it before each row. The exchange tests cover ending on silence or
 * time-out, dropping stale bytes, one-at-a-time locking and sessions, and being cut short by
 * close, reopen, destruction or a vanishing probe.
 */
#include "ProbeSimulator.h"
#include "Services/SerialPortService.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCollator>
#include <QElapsedTimer>
#include <QLocale>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace Velmora::Services;
using Velmora::Testing::ProbeSimulator;
using namespace std::chrono_literals;

namespace {

// Two requests, each with the answer the simulator is expected to give for it. MeasurementAnswer
// depends on the simulator's default register map.
const QByteArray ReadMeasurement = QByteArray::fromHex("010300000002C40B");
const QByteArray ReadSerial = QByteArray::fromHex("0103200000058E09");
const QByteArray MeasurementAnswer = QByteArray::fromHex("010304025B00F3CA1D"); // default map
const QByteArray SerialAnswer = QByteArray::fromHex("01030A41314232433344340000E7D5");

// The outcome of one exchange, filled in as it ends.
struct Outcome
{
    bool done = false;
    QByteArray bytes;
    // The message field is filled only when one of the four error kinds is caught.
    QString errorType; // empty on success
    QString message;
    // Stays -1 until the exchange ends, then holds the milliseconds since Start.
    qint64 elapsedMs = -1;
    // Stays -1 until the exchange ends, then holds the value of g_finished at that moment: 0 for
    // the first exchange to end in a test, 1 for the next, and so on.
    int finishOrder = -1;
};

// Counts exchanges ended within the current test row, giving finishOrder. init resets it before
// every row.
int g_finished = 0;

// Awaits the moved-in exchange and catches each error kind in its own clause, SerialError last, so
// that clause catches only what the earlier ones let through. Whichever way the exchange ends, the
// time, the rank and done are set last, so a waiter that sees done also sees the rest.
QCoro::Task<> Track(QCoro::Task<QByteArray> exchange, std::shared_ptr<Outcome> out,
                    std::shared_ptr<QElapsedTimer> clock)
{
    try {
        out->bytes = co_await std::move(exchange);
    } catch (const InvalidOperationError& e) {
        out->errorType = QStringLiteral("InvalidOperation");
        out->message = e.message();
    } catch (const IoError& e) {
        out->errorType = QStringLiteral("Io");
        out->message = e.message();
    } catch (const TimeoutError& e) {
        out->errorType = QStringLiteral("Timeout");
        out->message = e.message();
    } catch (const SerialError& e) {
        out->errorType = QStringLiteral("Serial");
        out->message = e.message();
    }
    // The clock started in Start, so the time includes waiting for the port's lock as well as the
    // exchange itself.
    out->elapsedMs = clock->elapsed();
    out->finishOrder = g_finished++;
    out->done = true;
}

// Starts an exchange and returns its outcome, completed later by the event loop.
std::shared_ptr<Outcome> Start(QCoro::Task<QByteArray> exchange)
{
    auto out = std::make_shared<Outcome>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Track's task is not awaited. It runs at once up to its first suspension, and the event loop
    // resumes it later. The shared pointers keep out and clock alive after Start returns.
    Track(std::move(exchange), out, clock);
    return out;
}

bool WaitDone(const std::shared_ptr<Outcome>& out, int timeoutMs = 10000)
{
    // qWaitFor processes events until the predicate holds or the time runs out, and returns
    // whether the predicate held.
    return QTest::qWaitFor([&] { return out->done; }, timeoutMs);
}

Outcome Run(SerialPortService& service, const QByteArray& request, int timeout = 1000)
{
    auto out = Start(service.SendModbusRequestAsync(request, 5, timeout));
    // Allows 10 s beyond the exchange's own time-out, with negative time-outs counted as 0. If the
    // exchange still has not ended, qFatal stops the run instead of returning an outcome that is
    // not done.
    if (!WaitDone(out, std::max(timeout, 0) + 10000))
        qFatal("exchange did not end");
    return *out;
}

} // namespace

class TestSerialPortService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { g_finished = 0; }

    void sortsPortNamesByLocale_data();
    void sortsPortNamesByLocale();
    void availablePortsAreSorted();

    void refusesInvalidSettingsBeforeOpening_data();
    void refusesInvalidSettingsBeforeOpening();
    void openFailureNamesThePortAndLeavesNothingOpen();
    void reopenClosesThePreviousPort();
    void closeIsIdempotent();

    void exchangeEndsOnSilenceOrTimeout_data();
    void exchangeEndsOnSilenceOrTimeout();
    void nonPositiveTimeoutSendsAndReturnsAtOnce_data();
    void nonPositiveTimeoutSendsAndReturnsAtOnce();
    void staleBytesAreDiscarded_data();
    void staleBytesAreDiscarded();

    void concurrentExchangesRunOneAfterAnother();
    void timeoutCountsFromHoldingTheLock();
    void sessionHoldsTheLockAcrossExchanges();
    void sessionOutlivingTheServiceIsHarmless();

    void closeDuringReceiveEndsTheExchange();
    void reconnectDuringReceiveDoesNotUseTheNewPort();
    void destroyingTheServiceEndsExchangesInFlight();
    void probeVanishingMidAnswerFailsQuickly();
    void writeThatCannotCompleteTimesOut();
};

// The same COM list sorts the same way in four locales. COM10 comes before COM2 because digits
// compare one at a time, not as numbers. The en_US rows show letters deciding before case (com1
// before COM2), duplicates kept, and an empty list left empty.
void TestSerialPortService::sortsPortNamesByLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    const QStringList com{"COM3", "COM10", "COM2", "COM1"};
    const QStringList comSorted{"COM1", "COM10", "COM2", "COM3"};
    for (const char* locale : {"C", "en_US", "de_DE", "zh_CN"})
        QTest::addRow("COM, %s", locale) << QString::fromLatin1(locale) << com << comSorted;
    QTest::newRow("linguistic, not by code point")
        << "en_US" << QStringList{"ttyUSB0", "ttyS1", "ttyACM0", "rfcomm0"}
        << QStringList{"rfcomm0", "ttyACM0", "ttyS1", "ttyUSB0"};
    QTest::newRow("case is not the first key")
        << "en_US" << QStringList{"COM2", "com1"} << QStringList{"com1", "COM2"};
    QTest::newRow("empty") << "en_US" << QStringList{} << QStringList{};
    QTest::newRow("duplicates kept") << "en_US" << QStringList{"COM2", "COM1", "COM2"}
                                     << QStringList{"COM1", "COM2", "COM2"};
}

void TestSerialPortService::sortsPortNamesByLocale()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // The locale is passed explicitly, so these rows do not depend on the machine's default
    // locale.
    QCOMPARE(SerialPortService::SortPortNames(names, QLocale(locale)), expected);
}

// The listing sorts with the default locale, which the table above never uses: names as a driver
// lists them, then this machine's listing checked pair by pair with a collator of its own.
void TestSerialPortService::availablePortsAreSorted()
{
    const QStringList listed{"ttyUSB0", "ttyS10", "ttyS2", "ttyACM0", "ttyS1"};
    QCOMPARE(SerialPortService::SortPortNames(listed), (QStringList{"ttyACM0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0"}));
    // The listed ports depend on the machine and may be empty. The loop starts at 1 and checks
    // only neighbouring pairs, so zero or one port passes trivially.
    const QStringList ports = SerialPortService::GetAvailablePorts();
    // A default QCollator uses the default locale, the one the listing is sorted with.
    const QCollator collator;
    for (qsizetype i = 1; i < ports.size(); ++i)
        QVERIFY2(collator.compare(ports.at(i - 1), ports.at(i)) <= 0, qPrintable(ports.at(i - 1) + " > " + ports.at(i)));
}

void TestSerialPortService::refusesInvalidSettingsBeforeOpening_data()
{
    QTest::addColumn<bool>("emptyName");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");

    // Each row breaks one setting: too many or too few data bits, a baud rate of zero or below, an
    // empty name, or a parity of 1 or stop bits of 7. Neither 1 nor 7 is a value of its
    // QSerialPort enum.
    const int none = QSerialPort::NoParity;
    const int one = QSerialPort::OneStop;
    QTest::newRow("9 data bits") << false << 9600 << none << 9 << one;
    QTest::newRow("4 data bits") << false << 9600 << none << 4 << one;
    QTest::newRow("zero baud") << false << 0 << none << 8 << one;
    QTest::newRow("negative baud") << false << -9600 << none << 8 << one;
    QTest::newRow("empty name") << true << 9600 << none << 8 << one;
    QTest::newRow("unknown parity") << false << 9600 << 1 << 8 << one;
    QTest::newRow("unknown stop bits") << false << 9600 << none << 8 << 7;
}

void TestSerialPortService::refusesInvalidSettingsBeforeOpening()
{
    QFETCH(bool, emptyName);
    QFETCH(int, baudRate);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);

    ProbeSimulator probe;
    SerialPortService service;
    // An open port is closed first, so a refused setting leaves nothing open.
    service.Open(probe.devicePath(), 9600);
    QVERIFY(service.IsOpen());

    // ArgumentError must be thrown by the setting checks, and the port opened above must already
    // be closed when it is.
    QVERIFY_THROWS_EXCEPTION(ArgumentError,
                             service.Open(emptyName ? QString() : probe.devicePath(), baudRate,
                                          static_cast<QSerialPort::Parity>(parity), dataBits,
                                          static_cast<QSerialPort::StopBits>(stopBits)));
    QVERIFY(!service.IsOpen());

    // After the refusal, an exchange fails as not open. The probe is checked after 100 ms so that
    // a late write would show up as received bytes.
    const Outcome outcome = Run(service, ReadMeasurement);
    QCOMPARE(outcome.errorType, QStringLiteral("InvalidOperation"));
    QCOMPARE(outcome.message, QStringLiteral("串口未打开"));
    QTest::qWait(100);
    QCOMPARE(probe.receivedBytes(), QByteArray());
}

void TestSerialPortService::openFailureNamesThePortAndLeavesNothingOpen()
{
    SerialPortService service;
    const QString missing = QStringLiteral("/dev/velmora-no-such-port");
    try {
        service.Open(missing, 9600);
        QFAIL("opening a missing port succeeded");
    } catch (const IoError& e) {
        // The IoError message names the missing path, and what() gives the same text in UTF-8.
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
    QVERIFY(!service.IsOpen());
    // A failed open leaves the service giving the same not-open message as one that was never
    // opened.
    QCOMPARE(Run(service, ReadMeasurement).message, QStringLiteral("串口未打开"));
}

void TestSerialPortService::reopenClosesThePreviousPort()
{
    ProbeSimulator first;
    ProbeSimulator second;
    SerialPortService service;

    // The first port answers the measurement request before the reopen.
    service.Open(first.devicePath(), 9600);
    QCOMPARE(Run(service, ReadMeasurement).bytes, MeasurementAnswer);

    // A listed name resolves under /dev just as the full path does.
    const QString secondName = second.devicePath().mid(QStringLiteral("/dev/").size());
    // Reopens with a different rate, parity and stop bits, without calling Close first.
    service.Open(secondName, 19200, QSerialPort::EvenParity, 8, QSerialPort::TwoStop);
    QVERIFY(service.IsOpen());
    QCOMPARE(Run(service, ReadSerial).bytes, SerialAnswer);
    // The first probe still counts one request, so the exchange after the reopen went only to the
    // second port.
    QCOMPARE(first.requestCount(), 1);
    QCOMPARE(second.requests(), QList<QByteArray>{ReadSerial});

    // A failing second open leaves neither port open.
    QVERIFY_THROWS_EXCEPTION(IoError, service.Open(QStringLiteral("/dev/velmora-no-such-port"), 9600));
    QVERIFY(!service.IsOpen());
    QCOMPARE(Run(service, ReadMeasurement).message, QStringLiteral("串口未打开"));
    // The wait gives any stray write time to arrive before the counts are compared: neither probe
    // may see another request.
    QTest::qWait(100);
    QCOMPARE(first.requestCount(), 1);
    QCOMPARE(second.requestCount(), 1);
}

void TestSerialPortService::closeIsIdempotent()
{
    ProbeSimulator probe;
    SerialPortService service;
    // Close and Dispose before any Open must do nothing and throw nothing.
    service.Close(); // before any Open
    service.Dispose();
    QVERIFY(!service.IsOpen());

    service.Open(probe.devicePath(), 9600);
    service.Close();
    // A second Close on an already closed port is also a no-op.
    service.Close();
    QVERIFY(!service.IsOpen());
    const Outcome outcome = Run(service, ReadMeasurement);
    QCOMPARE(outcome.errorType, QStringLiteral("InvalidOperation"));
    QCOMPARE(outcome.message, QStringLiteral("串口未打开"));

    // Closing does not spoil the next open.
    service.Open(probe.devicePath(), 9600);
    QCOMPARE(Run(service, ReadMeasurement).bytes, MeasurementAnswer);
}

void TestSerialPortService::exchangeEndsOnSilenceOrTimeout_data()
{
    QTest::addColumn<QByteArray>("answer");  // replaces the computed answer when not null
    QTest::addColumn<int>("truncate");       // < 0: whole answer
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunkGap");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<int>("drip");           // ms between unasked bytes; 0: none
    QTest::addColumn<QByteArray>("expected"); // null: check expectedSize only
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const QByteArray burst = QByteArray::fromHex("01030402 29FFCC6BE6");
    const QByteArray big(300, '\x5A');
    const QByteArray none;
    // Ending on silence takes about 30 ms after the last read: with a 10 s time-out, a bound of
    // 5 s tells it from the time-out and leaves room for a busy machine. Rows ending at the
    // 1000 ms time-out may end late, never early.
    const int slow = 10000;
    // Worked case, "short first piece": pieces of 4 bytes 1500 ms apart. The first 4 bytes are too
    // few to end the answer. The second piece brings 8 bytes at about 1500 ms, and silence then
    // ends the exchange before the third piece at about 3000 ms. That gives 8 bytes in 1490 to
    // 2900 ms.
    QTest::newRow("9-byte burst") << burst << -1 << 0 << 0 << 0 << none << 0 << burst << 9 << slow << 25 << 5000;
    QTest::newRow("computed answer") << none << -1 << 0 << 0 << 0 << none << 0 << MeasurementAnswer << 9 << slow << 25 << 5000;
    // With truncate 0 the probe sends nothing, so the exchange runs the full 1000 ms time-out and
    // returns no bytes without an error.
    QTest::newRow("no answer") << none << 0 << 0 << 0 << 0 << none << 0 << QByteArray("") << 0 << 1000 << 950 << 5000;
    // Three bytes never end on silence, so the time-out ends this one too, and it returns the
    // three bytes received.
    QTest::newRow("only 3 bytes") << none << 3 << 0 << 0 << 0 << none << 0 << MeasurementAnswer.left(3) << 3 << 1000 << 950 << 5000;
    QTest::newRow("exactly 5 bytes") << none << 5 << 0 << 0 << 0 << none << 0 << MeasurementAnswer.left(5) << 5 << slow << 25 << 5000;
    QTest::newRow("300 bytes at once") << big << -1 << 0 << 0 << 0 << none << 0 << big << 300 << slow << 25 << 5000;
    QTest::newRow("pieces with short gaps") << none << -1 << 2 << 5 << 0 << none << 0 << MeasurementAnswer << 9 << slow << 25 << 5000;
    // Fewer than 5 bytes never end the answer; the next piece does, the third comes too late.
    QTest::newRow("short first piece waits for the next")
        << none << -1 << 4 << 1500 << 0 << none << 0 << MeasurementAnswer.left(8) << 8 << slow << 1490 << 2900;
    QTest::newRow("a gap after 5 bytes ends the answer")
        << none << -1 << 5 << 3000 << 0 << none << 0 << MeasurementAnswer.left(5) << 5 << slow << 25 << 2900;
    // Extra bytes in the same burst are returned as they came: 9 answer bytes plus 3 noise bytes
    // make 12. The service does not cut the answer down to the frame.
    QTest::newRow("noise in the same burst") << none << -1 << 0 << 0 << 0 << QByteArray("\xFF\x00\x13", 3) << 0
                                             << MeasurementAnswer + QByteArray("\xFF\x00\x13", 3) << 12 << slow << 25 << 5000;
    // A 300 ms delay before the answer: the silence wait starts only once bytes arrive, so the
    // exchange ends after about 300 ms, not at once.
    QTest::newRow("late answer") << none << -1 << 0 << 0 << 300 << none << 0 << MeasurementAnswer << 9 << slow << 280 << 5000;
    QTest::newRow("answer after the time-out") << none << -1 << 0 << 0 << 10000 << none << 0 << QByteArray("") << 0 << 1000 << 950 << 5000;
    // Bytes without pause: the time-out ends it with everything received (about 200 bytes).
    // 5 ms apart, the probe may come 25 ms late before the line looks quiet.
    QTest::newRow("drip every 5 ms") << none << 0 << 0 << 0 << 0 << none << 5 << QByteArray() << 30 << 1000 << 950 << 5000;
}

void TestSerialPortService::exchangeEndsOnSilenceOrTimeout()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, truncate);
    QFETCH(int, chunkSize);
    QFETCH(int, chunkGap);
    QFETCH(int, delay);
    QFETCH(QByteArray, noise);
    QFETCH(int, drip);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedSize);
    QFETCH(int, timeout);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    ProbeSimulator probe;
    // A null answer column lets the probe compute its own answer to the request.
    if (!answer.isNull())
        probe.replaceNextAnswer(answer);
    probe.setTruncateTo(truncate);
    probe.setChunks(chunkSize, chunkGap);
    probe.setResponseDelay(delay);
    probe.setNoise(noise);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);
    // The drip starts after Open, so its bytes arrive while the exchange is waiting.
    if (drip > 0)
        probe.startDrip(drip, 0x55);

    const Outcome outcome = Run(service, ReadMeasurement, timeout);
    QCOMPARE(outcome.errorType, QString());
    // Drip rows have no fixed answer. They need at least expectedSize bytes, every one of them
    // 0x55.
    if (!expected.isNull()) {
        QCOMPARE(outcome.bytes, expected);
    } else {
        QVERIFY2(outcome.bytes.size() >= expectedSize, qPrintable(QString::number(outcome.bytes.size())));
        QCOMPARE(outcome.bytes, QByteArray(outcome.bytes.size(), '\x55'));
    }
    QVERIFY2(outcome.elapsedMs >= minMs && outcome.elapsedMs <= maxMs,
             qPrintable(QStringLiteral("took %1 ms").arg(outcome.elapsedMs)));
    // The probe must have received exactly one copy of the request, whether the exchange ended on
    // silence or on the time-out.
    QCOMPARE(probe.requests(), QList<QByteArray>{ReadMeasurement});
}

void TestSerialPortService::nonPositiveTimeoutSendsAndReturnsAtOnce_data()
{
    QTest::addColumn<int>("timeout");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("very negative") << -100000;
}

void TestSerialPortService::nonPositiveTimeoutSendsAndReturnsAtOnce()
{
    QFETCH(int, timeout);
    ProbeSimulator probe;
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // A time-out of zero or below must return an empty answer at once, without an error, yet still
    // send the request. QTRY_COMPARE waits for the probe to receive it, since that can happen
    // after the exchange returns.
    const Outcome outcome = Run(service, ReadMeasurement, timeout);
    QCOMPARE(outcome.errorType, QString());
    QCOMPARE(outcome.bytes, QByteArray());
    QVERIFY2(outcome.elapsedMs < 500, qPrintable(QString::number(outcome.elapsedMs)));
    QTRY_COMPARE(probe.requests(), QList<QByteArray>{ReadMeasurement});
}

void TestSerialPortService::staleBytesAreDiscarded_data()
{
    QTest::addColumn<bool>("letPortReadThem");
    // Stale bytes either still wait in the system's buffer or were already read into the port's.
    QTest::newRow("in the system's buffer") << false;
    QTest::newRow("in the port's buffer") << true;
}

void TestSerialPortService::staleBytesAreDiscarded()
{
    QFETCH(bool, letPortReadThem);
    ProbeSimulator probe;
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // Nine unrequested bytes arrive before any request, which is enough to pass as an answer if
    // they were kept.
    probe.sendRaw(QByteArray::fromHex("DEADBEEF0102030405"));
    // qWait runs the event loop, so the port can read the bytes into its own buffer. sleep_for
    // blocks the thread, so they stay in the system's buffer.
    if (letPortReadThem)
        QTest::qWait(150);
    else
        std::this_thread::sleep_for(150ms);

    const Outcome outcome = Run(service, ReadMeasurement);
    // The answer must hold only the probe's reply, with none of the stale bytes in front of it.
    QCOMPARE(outcome.bytes, MeasurementAnswer);
}

void TestSerialPortService::concurrentExchangesRunOneAfterAnother()
{
    ProbeSimulator probe;
    probe.setResponseDelay(80); // long enough that an unguarded second request would overlap
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    const QByteArray readConfig = QByteArray::fromHex("010301000005 8435");
    const QByteArray configAnswer = QByteArray::fromHex("01030A000100030008000000013A27");
    // All three exchanges start before any has ended; the third goes through SendAndReceiveAsync.
    auto a = Start(service.SendModbusRequestAsync(ReadMeasurement));
    auto b = Start(service.SendModbusRequestAsync(ReadSerial));
    auto c = Start(service.SendAndReceiveAsync(readConfig));
    QVERIFY(WaitDone(a) && WaitDone(b) && WaitDone(c));

    QCOMPARE(a->bytes, MeasurementAnswer);
    QCOMPARE(b->bytes, SerialAnswer);
    QCOMPARE(c->bytes, configAnswer);
    QCOMPARE(a->finishOrder, 0);
    QCOMPARE(b->finishOrder, 1);
    QCOMPARE(c->finishOrder, 2);
    // Each request went out only after the previous answer had been taken in.
    QCOMPARE(probe.receivedBytes(), ReadMeasurement + ReadSerial + readConfig);
    // The third exchange's clock started alongside the other two, so its time spans all three 80
    // ms answer delays: at least 240 ms.
    QVERIFY2(c->elapsedMs >= 3 * 80, qPrintable(QString::number(c->elapsedMs)));
}

void TestSerialPortService::timeoutCountsFromHoldingTheLock()
{
    ProbeSimulator probe;
    // A silent probe never answers, so each exchange ends on its own time-out.
    probe.setSilent(true);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    auto first = Start(service.SendModbusRequestAsync(ReadMeasurement, 5, 400));
    auto second = Start(service.SendModbusRequestAsync(ReadSerial, 5, 300));
    QVERIFY(WaitDone(first) && WaitDone(second));
    // The time-out ends the exchange without an error kind; the answer is simply what arrived,
    // here nothing.
    QCOMPARE(second->errorType, QString());
    QVERIFY2(first->elapsedMs >= 390, qPrintable(QString::number(first->elapsedMs)));
    // The second waited for the first, then had its own 300 ms.
    QVERIFY2(second->elapsedMs >= 680, qPrintable(QString::number(second->elapsedMs)));
}

void TestSerialPortService::sessionHoldsTheLockAcrossExchanges()
{
    ProbeSimulator probe;
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // QCoro::waitFor spins an event loop until the session is granted. The unique_ptr lets the
    // session be released later while it stays inspectable.
    auto session = std::make_unique<SerialPortService::Session>(QCoro::waitFor(service.AcquireSessionAsync()));
    QVERIFY(session->isHeld());

    // An exchange from elsewhere waits until the session ends.
    auto other = Start(service.SendModbusRequestAsync(ReadSerial));
    auto inSession1 = Start(session->SendModbusRequestAsync(ReadMeasurement));
    QVERIFY(WaitDone(inSession1));
    auto inSession2 = Start(session->SendModbusRequestAsync(ReadMeasurement));
    QVERIFY(WaitDone(inSession2));
    QTest::qWait(100);
    // Two session exchanges have run while the other exchange still waits, so the probe has seen
    // exactly two requests.
    QVERIFY(!other->done);
    QCOMPARE(probe.requestCount(), 2);

    // A second session waits behind the exchange already queued.
    auto nextSession = std::make_shared<std::optional<SerialPortService::Session>>();
    // then() stores the session when it is granted. The shared_ptr keeps the storage alive for the
    // callback.
    service.AcquireSessionAsync().then([nextSession](SerialPortService::Session s) { nextSession->emplace(std::move(s)); });

    // After release, the session no longer holds the lock, and an exchange through it fails with
    // InvalidOperation instead of sending.
    session->release();
    QVERIFY(!session->isHeld());
    auto afterRelease = Start(session->SendModbusRequestAsync(ReadMeasurement));
    QVERIFY(WaitDone(afterRelease));
    QCOMPARE(afterRelease->errorType, QStringLiteral("InvalidOperation"));

    QVERIFY(WaitDone(other));
    QCOMPARE(other->bytes, SerialAnswer);
    QTRY_VERIFY(nextSession->has_value());
    QCOMPARE(inSession1->bytes, MeasurementAnswer);
    QCOMPARE(inSession2->bytes, MeasurementAnswer);
    // The request order shows the waiting exchange ran after the session ended, and before the
    // second session took the lock.
    QCOMPARE(probe.requests(), (QList<QByteArray>{ReadMeasurement, ReadMeasurement, ReadSerial}));

    // Moving a session moves the lock; the moved-from one holds nothing.
    SerialPortService::Session moved = std::move(**nextSession);
    QVERIFY(moved.isHeld());
    QVERIFY(!(*nextSession)->isHeld());
    auto blocked = Start(service.SendModbusRequestAsync(ReadMeasurement));
    QTest::qWait(50);
    QVERIFY(!blocked->done);
    // Destroying the moved-from session frees nothing, so the blocked exchange still waits.
    nextSession->reset();
    QTest::qWait(50);
    QVERIFY(!blocked->done);
    { SerialPortService::Session ending = std::move(moved); }
    QVERIFY(WaitDone(blocked));
    QCOMPARE(blocked->bytes, MeasurementAnswer);
}

// The service is destroyed while a session holds its lock and another exchange waits. The
// session's own exchange fails as not open, but the waiting one stays pending until the session is
// released, and then fails the same way.
void TestSerialPortService::sessionOutlivingTheServiceIsHarmless()
{
    ProbeSimulator probe;
    auto service = std::make_unique<SerialPortService>();
    service->Open(probe.devicePath(), 9600);
    auto session = QCoro::waitFor(service->AcquireSessionAsync());
    auto waiting = Start(service->SendModbusRequestAsync(ReadMeasurement));
    service.reset();

    auto outcome = Start(session.SendModbusRequestAsync(ReadMeasurement));
    QVERIFY(WaitDone(outcome));
    QCOMPARE(outcome->message, QStringLiteral("串口未打开"));
    QVERIFY(!waiting->done);
    session.release();
    QVERIFY(WaitDone(waiting));
    QCOMPARE(waiting->message, QStringLiteral("串口未打开"));
}

void TestSerialPortService::closeDuringReceiveEndsTheExchange()
{
    ProbeSimulator probe;
    probe.setSilent(true);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // A time-out far beyond the bound below: ending before it is the close's doing.
    auto receiving = Start(service.SendModbusRequestAsync(ReadMeasurement, 5, 20000));
    auto queued = Start(service.SendModbusRequestAsync(ReadSerial));
    // QTRY_COMPARE waits until the first request has reached the probe, so the close lands
    // mid-receive.
    QTRY_COMPARE(probe.requestCount(), 1);
    QTest::qWait(50);
    service.Close(); // does not wait for the exchange
    QVERIFY(!service.IsOpen());

    QVERIFY(WaitDone(receiving) && WaitDone(queued));
    QCOMPARE(receiving->errorType, QStringLiteral("InvalidOperation"));
    QCOMPARE(receiving->message, QStringLiteral("串口未打开"));
    // Both the receiving and the queued exchange fail as not open, far sooner than the 20 s
    // time-out.
    QVERIFY2(receiving->elapsedMs < 5000, qPrintable(QString::number(receiving->elapsedMs)));
    QCOMPARE(queued->message, QStringLiteral("串口未打开"));

    probe.setSilent(false);
    // A reopen after the close works normally.
    service.Open(probe.devicePath(), 9600);
    QCOMPARE(Run(service, ReadMeasurement).bytes, MeasurementAnswer);
}

void TestSerialPortService::reconnectDuringReceiveDoesNotUseTheNewPort()
{
    ProbeSimulator probe;
    probe.setResponseDelay(300);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // A time-out far beyond the bound below: ending before it is the reopen's doing.
    auto old = Start(service.SendModbusRequestAsync(ReadMeasurement, 5, 20000));
    QTRY_COMPARE(probe.requestCount(), 1);
    // Reopening the same device while the old exchange waits for its 300 ms delayed answer.
    service.Open(probe.devicePath(), 9600); // same device, new port

    QVERIFY(WaitDone(old));
    // The old exchange fails as not open instead of reading from the new port.
    QCOMPARE(old->message, QStringLiteral("串口未打开"));
    QVERIFY2(old->elapsedMs < 5000, qPrintable(QString::number(old->elapsedMs)));
    // The late answer of the old request is stale for the new port and gets discarded; the
    // wait lets it arrive before the next request even on a busy machine.
    QTest::qWait(1500);
    probe.setResponseDelay(0);
    // With the delay removed, the new port returns the answer to its own request, not the earlier
    // late one.
    QCOMPARE(Run(service, ReadSerial).bytes, SerialAnswer);
}

void TestSerialPortService::destroyingTheServiceEndsExchangesInFlight()
{
    ProbeSimulator probe;
    probe.setSilent(true);
    auto service = std::make_unique<SerialPortService>();
    service->Open(probe.devicePath(), 9600);

    auto receiving = Start(service->SendModbusRequestAsync(ReadMeasurement));
    auto waiting = Start(service->SendModbusRequestAsync(ReadSerial));
    auto session = std::make_shared<std::optional<SerialPortService::Session>>();
    // A session request is queued behind the two exchanges before the service is destroyed.
    service->AcquireSessionAsync().then([session](SerialPortService::Session s) { session->emplace(std::move(s)); });
    QTRY_COMPARE(probe.requestCount(), 1);
    service.reset();

    QVERIFY(WaitDone(receiving) && WaitDone(waiting));
    QCOMPARE(receiving->message, QStringLiteral("串口未打开"));
    QCOMPARE(waiting->message, QStringLiteral("串口未打开"));
    // The queued session request is still granted after destruction, but exchanges through it fail
    // as not open.
    QTRY_VERIFY(session->has_value());
    auto late = Start((*session)->SendModbusRequestAsync(ReadMeasurement));
    QVERIFY(WaitDone(late));
    QCOMPARE(late->message, QStringLiteral("串口未打开"));
}

void TestSerialPortService::probeVanishingMidAnswerFailsQuickly()
{
    ProbeSimulator probe;
    // From here on the probe is expected to vanish partway through its answer; isVanished below
    // confirms it did.
    probe.setVanishAfter(3);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // A time-out far beyond the bounds below: ending before it is the vanishing's doing.
    const Outcome outcome = Run(service, ReadMeasurement, 20000);
    QCOMPARE(outcome.errorType, QStringLiteral("Io"));
    QVERIFY(!outcome.message.isEmpty());
    QVERIFY2(outcome.elapsedMs < 5000, qPrintable(QString::number(outcome.elapsedMs)));
    QVERIFY(probe.isVanished());

    // The failed port stays closable, and later exchanges fail at once too.
    const Outcome again = Run(service, ReadMeasurement, 20000);
    QCOMPARE(again.errorType, QStringLiteral("Io"));
    QVERIFY2(again.elapsedMs < 5000, qPrintable(QString::number(again.elapsedMs)));
    // Close still works on the failed port; after it, exchanges report not open instead of
    // IoError.
    service.Close();
    QVERIFY(!service.IsOpen());
    QCOMPARE(Run(service, ReadMeasurement).message, QStringLiteral("串口未打开"));
}

void TestSerialPortService::writeThatCannotCompleteTimesOut()
{
    ProbeSimulator probe;
    // A deaf probe does not read its end of the line, so a large write cannot finish.
    probe.setDeaf(true);
    SerialPortService service;
    service.Open(probe.devicePath(), 9600);

    // Far more than the line's buffers hold while nobody reads the other end.
    const Outcome outcome = Run(service, QByteArray(1 << 20, '\0'));
    // The default 1000 ms time-out also bounds the write, which ends as a TimeoutError between 950
    // and 5000 ms.
    QCOMPARE(outcome.errorType, QStringLiteral("Timeout"));
    QVERIFY2(outcome.elapsedMs >= 950 && outcome.elapsedMs < 5000, qPrintable(QString::number(outcome.elapsedMs)));

    // The unsent rest is discarded by the next exchange.
    probe.setDeaf(false);
    QCOMPARE(Run(service, ReadMeasurement).bytes, MeasurementAnswer);
}

// Builds main() on a QCoreApplication, whose event loop the qWait and QTRY calls drive.
QTEST_GUILESS_MAIN(TestSerialPortService)
#include "tst_SerialPortService.moc"
