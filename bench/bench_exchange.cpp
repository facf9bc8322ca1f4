// Exchange time: one read of two registers from an instantly answering simulated probe on a
// pseudo-terminal, through SerialPortService, against the floor the end-of-frame rule sets and
// against a libmodbus master on the same pseudo-terminal.
#include "BenchCommon.h"
#include "ProbeSimulator.h"

#include "Services/ModbusRtuService.h"
#include "Services/SerialPortService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <exception>

using namespace Velmora;
using namespace Velmora::Bench;
using namespace std::chrono_literals;

namespace {

// The waits one answer costs at the least: one empty 10-ms poll, then 20 + 10 ms of silence.
QCoro::Task<> FloorWaits()
{
    // Three sleeps in series, 40 ms nominal in total; whatever this measures above 40 ms is the
    // cost of the QCoro timers themselves.
    co_await QCoro::sleepFor(10ms);
    co_await QCoro::sleepFor(20ms);
    co_await QCoro::sleepFor(10ms);
}

std::vector<double> MeasureOurs(const QString& path, int count)
{
    Services::SerialPortService service;
    service.Open(path, 9600);
    // One request for two registers from address 0 of unit 1, built once and sent unchanged in
    // every round.
    const QByteArray request = Services::ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0x0000, 2);
    std::vector<double> times;
    // Rounds with negative i are warm-up: they are run and checked, but their times are not kept.
    for (int i = -5; i < count; ++i) { // five rounds of warm-up
        QElapsedTimer clock;
        clock.start();
        // waitFor runs the event loop until the exchange coroutine completes, so the clock covers
        // the whole round from request to answer.
        const QByteArray response = QCoro::waitFor(service.SendModbusRequestAsync(request, 5, 1000));
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QList<quint16> values;
        // An answer counts only if it parses and holds exactly two values; otherwise the throw
        // ends the benchmark through main's catch.
        if (!Services::ModbusRtuService::ParseReadHoldingRegistersResponse(response, values) || values.size() != 2)
            throw std::runtime_error("the simulated probe gave no valid answer");
        if (i >= 0)
            times.push_back(ms);
    }
    service.Close();
    return times;
}

std::vector<double> MeasureFloor(int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(FloorWaits());
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

std::vector<double> MeasureLibmodbus(const QString& path, int count)
{
    const QByteArray device = path.toLocal8Bit();
    // The same device and the same 9600-baud 8N1 settings as our service; a null result means the
    // context could not be created.
    modbus_t* context = modbus_new_rtu(device.constData(), 9600, 'N', 8, 1);
    if (!context)
        throw std::runtime_error("modbus_new_rtu failed");
    modbus_set_slave(context, 1);
    // Response timeout of 1 s and 0 µs, matching the 1000 passed to our exchange.
    modbus_set_response_timeout(context, 1, 0);
    if (modbus_connect(context) != 0) {
        // errno is read before modbus_free, so the cleanup cannot overwrite the reason.
        const std::string reason = modbus_strerror(errno);
        modbus_free(context);
        throw std::runtime_error("libmodbus could not open the pty: " + reason);
    }
    std::vector<double> times;
    uint16_t registers[2] = {};
    for (int i = -5; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Returns the number of registers read, or -1 on error; anything other than 2 is treated
        // as a failure.
        const int read = modbus_read_registers(context, 0x0000, 2, registers);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (read != 2) {
            const std::string reason = modbus_strerror(errno);
            modbus_close(context);
            modbus_free(context);
            throw std::runtime_error("libmodbus read failed: " + reason);
        }
        if (i >= 0)
            times.push_back(ms);
    }
    modbus_close(context);
    modbus_free(context);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = static_cast<int>(Option(argc, argv, "--count", 200));
    try {
        Testing::ProbeSimulator probe;
        Progress(QStringLiteral("exchange: %1 reads through SerialPortService on %2").arg(count).arg(probe.devicePath()));
        const std::vector<double> ours = MeasureOurs(probe.devicePath(), count);
        Progress(QStringLiteral("exchange: the floor's own waits, %1 times").arg(count));
        const std::vector<double> floor = MeasureFloor(count);
        Progress(QStringLiteral("exchange: %1 reads through libmodbus").arg(count));
        const std::vector<double> theirs = MeasureLibmodbus(probe.devicePath(), count);

        const double median = Median(ours);
        // Nearest rank: with 200 times, p99 is the 198th smallest value.
        const double p99 = Percentile(ours, 99);
        // An 8-byte request and a 9-byte answer: 17 bytes of 10 bits at 9600 baud come to about
        // 17.7 ms.
        const double wire = WireMilliseconds(8 + 9, 9600);
        Row(QStringLiteral("exchange time, read of 2 registers, instant probe on a pty"),
            QStringLiteral("median / p99 / max of %1 exchanges").arg(count),
            QStringLiteral("%1 / %2 / %3 ms (floor: 30 ms silence + one 10-ms poll = 40 ms nominal, "
                           "%4 / %5 ms median / p99 measured as bare timer waits; libmodbus master: "
                           "%6 / %7 ms)")
                .arg(Fixed(median, 1), Fixed(p99, 1), Fixed(Maximum(ours), 1), Fixed(Median(floor), 1),
                     Fixed(Percentile(floor, 99), 1), Fixed(Median(theirs), 2), Fixed(Percentile(theirs, 99), 2)),
            QStringLiteral("median ≤ 30 + 15 = 45 ms"), QString::fromLatin1(Verdict(median <= 45.0)));
        Note(QStringLiteral(
                 "Exchange: a pty delivers bytes at once, whatever the baud rate. On a real line add the wire time: "
                 "the 8-byte request and the 9-byte answer are 17 bytes of 10 bits, %1 ms at 9600 baud (%2 ms at "
                 "115200), so the median read at 9600 baud is about %3 ms. libmodbus ends an answer on its expected "
                 "length; our exchange ends it on 30 ms of silence after at least 5 bytes, so the gap between the "
                 "two (%4 ms) is the price of that rule, not of the code around it (%5 ms above the bare waits).")
                 .arg(Fixed(wire, 1), Fixed(WireMilliseconds(17, 115200), 1), Fixed(median + wire, 1),
                      Fixed(median - Median(theirs), 1), Fixed(median - Median(floor), 1)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_exchange: %s\n", error.what());
        return 1;
    }
    return 0;
}
