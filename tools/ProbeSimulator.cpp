/*
 * Runs a Modbus RTU slave on the master end of a pseudo-terminal, in its own thread, for code that
 * opens the slave end as a serial port. The worker's run loop reads bytes into pending, and
 * takeFrames cuts out 8-byte frames with a valid CRC. answerTo computes each reply from the
 * register map and the fault knobs, and schedule splits the reply into timed Output pieces that
 * the loop writes when they fall due. Every public member except devicePath takes Impl's one
 * mutex, which run holds except while it waits. Setters whose change must act before the next poll
 * timeout also write to the wake pipe, and the destructor stops and joins the thread before it
 * closes any descriptor.
 */
#include "ProbeSimulator.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace Velmora::Testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The register whose write in answerTo moves the probe to a new slave address.
constexpr quint16 DeviceAddressRegister = 0x0100;
// Bytes of an incomplete frame are dropped after this much silence.
constexpr auto FrameGap = 50ms;

// Upper-case hex with a space between bytes, for the log lines.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// Reads a big-endian 16-bit value from two bytes at offset; bytes 0x01 0x00 give 0x0100. Callers
// pass only offsets inside an 8-byte frame.
quint16 word(const QByteArray& frame, int offset)
{
    return static_cast<quint16>((static_cast<quint8>(frame[offset]) << 8) | static_cast<quint8>(frame[offset + 1]));
}

// Appends the high byte first, the order that word reads back.
void appendWord(QByteArray& frame, quint16 value)
{
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
}

} // namespace

// Knobs and traffic state shared by the public methods and the worker thread, guarded by mutex;
// the pipe descriptors stay fixed once the thread has started.
struct ProbeSimulator::Impl
{
    // One piece of an answer, written once due has passed; vanishAfter closes the master end right
    // after this piece.
    struct Output
    {
        Clock::time_point due;
        QByteArray bytes;
        bool vanishAfter = false;
    };

    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    int masterFd = -1;
    int slaveFd = -1;
    // A self-pipe: a byte written to wakeWrite makes the worker's poll return, so it re-reads the
    // knobs at once instead of waiting out its timeout.
    int wakeRead = -1;
    int wakeWrite = -1;
    QString devicePath;
    std::thread thread;
    bool stop = false;

    QMap<quint16, quint16> registers = defaultRegisters();
    quint8 address = 1;
    bool silent = false;
    bool deaf = false;
    int responseDelayMs = 0;
    int truncateTo = -1;
    int chunkSize = 0;
    int chunkGapMs = 0;
    QByteArray noise;
    // -1 means the probe answers with its own address.
    int answerAddress = -1;
    quint8 exceptionCode = 0;
    std::deque<QByteArray> replacements;
    // Byte count at which the next scheduled answer is cut and the master closed; schedule resets
    // it to -1 once it has been used.
    int vanishAfter = -1;
    int dripIntervalMs = 0;
    quint8 dripByte = 0x55;
    Clock::time_point nextDrip;
    // vanishNow is a request the loop consumes; vanished, once true, is never reset, and the loop
    // then never reads or writes the master again.
    bool vanishNow = false;
    bool vanished = false;

    // Bytes received but not yet taken as a frame; cleared after FrameGap of silence since
    // lastByte.
    QByteArray pending;
    Clock::time_point lastByte;
    QList<QByteArray> requests;
    QByteArray received;
    int answers = 0;
    std::deque<Output> outputs;
    std::function<void(const QString&)> logger;

    // The pipe is non-blocking, so a write to a full pipe fails and is ignored; a full pipe
    // already makes poll return.
    void wake() const
    {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite, &c, 1);
    }

    void log(const QString& line) const
    {
        if (logger)
            logger(line);
    }

    // Builds address, function with its top bit set, code and CRC; function 0x03 with code 0x02 at
    // address 1 gives 01 83 02 and then the CRC.
    QByteArray exception(quint8 answerAs, quint8 function, quint8 code) const
    {
        QByteArray frame;
        frame.append(static_cast<char>(answerAs));
        frame.append(static_cast<char>(function | 0x80));
        frame.append(static_cast<char>(code));
        return withCrc(frame);
    }

    // The answer to one well-formed request, or nothing. Runs under the mutex.
    std::optional<QByteArray> answerTo(const QByteArray& request)
    {
        // takeFrames has already checked the length and the CRC, so bytes 0 to 5 are present.
        const quint8 target = static_cast<quint8>(request[0]);
        const quint8 function = static_cast<quint8>(request[1]);
        const bool broadcast = target == 0;
        if (target != address && !broadcast)
            return std::nullopt;

        const quint8 answerAs = answerAddress >= 0 ? static_cast<quint8>(answerAddress) : address;
        std::optional<quint16> newAddress;
        QByteArray answer;
        // A set exception code overrides every function, the known ones included.
        if (exceptionCode != 0) {
            answer = exception(answerAs, function, exceptionCode);
        } else if (function == 0x03) {
            const quint16 start = word(request, 2);
            const quint16 count = word(request, 4);
            bool known = true;
            // i is a quint32, so a count up to 65535 still ends the loop; start + i is cast back
            // to 16 bits, so start 0xFFFF with count 2 checks 0xFFFF and then 0x0000.
            for (quint32 i = 0; i < count; ++i)
                known = known && registers.contains(static_cast<quint16>(start + i));
            // The count is checked before presence, so a count of 0 gives exception 0x03 even
            // though an empty range counts as known.
            if (count == 0 || count > 125) {
                answer = exception(answerAs, function, 0x03);
            } else if (!known) {
                answer = exception(answerAs, function, 0x02);
            } else {
                answer.append(static_cast<char>(answerAs));
                answer.append(static_cast<char>(0x03));
                // The byte count is count * 2, at most 250 once the range check has passed, so it
                // fits in one byte.
                answer.append(static_cast<char>(count * 2));
                for (quint32 i = 0; i < count; ++i)
                    appendWord(answer, registers.value(static_cast<quint16>(start + i)));
                answer = withCrc(answer);
            }
        } else if (function == 0x06) {
            const quint16 reg = word(request, 2);
            const quint16 value = word(request, 4);
            if (!registers.contains(reg)) {
                answer = exception(answerAs, function, 0x02);
            } else {
                // The value is stored even for a broadcast, whose reply is dropped further down.
                registers[reg] = value;
                // The address register takes 1..253, as the application writes it.
                if (reg == DeviceAddressRegister && value >= 1 && value <= 253)
                    newAddress = value;
                // The echo is the request with the address byte replaced; left(6) drops the old
                // CRC, and a new one is computed because the address may differ.
                answer = request;
                answer[0] = static_cast<char>(answerAs);
                answer = withCrc(answer.left(6));
            }
        } else {
            answer = exception(answerAs, function, 0x01);
        }
        // answerAs was taken before this change, so the reply to the write itself still carries
        // the old address.
        if (newAddress && *newAddress != address) {
            address = static_cast<quint8>(*newAddress);
            log(QStringLiteral("-- address %1 from the next request on").arg(address));
        }
        // Broadcast and silent requests have already changed registers and the address; only the
        // reply is dropped, and answers is not counted.
        if (broadcast || silent)
            return std::nullopt;

        // A queued replacement is used up only by a request that would be answered, and it is
        // still truncated and given noise afterwards.
        if (!replacements.empty()) {
            answer = replacements.front();
            replacements.pop_front();
        }
        if (truncateTo >= 0)
            answer = answer.left(truncateTo);
        answer.append(noise);
        return answer;
    }

    // Counts and logs the whole answer before vanishAfter cuts it, so the log can show bytes that
    // are never sent. With 9 bytes, chunkSize 4 and a gap of 10 ms, pieces of 4, 4 and 1 bytes
    // fall due at the delay, the delay plus 10 ms and the delay plus 20 ms, and only the last
    // carries vanish.
    void schedule(QByteArray answer)
    {
        ++answers;
        log(QStringLiteral("-> %1").arg(hex(answer)));
        bool vanish = false;
        if (vanishAfter >= 0) {
            answer = answer.left(vanishAfter);
            vanishAfter = -1;
            vanish = true;
        }
        auto due = Clock::now() + std::chrono::milliseconds(responseDelayMs);
        // A chunkSize of 0 sends the answer as one piece; max with 1 keeps the step above zero.
        const int piece = chunkSize > 0 ? chunkSize : std::max<int>(1, static_cast<int>(answer.size()));
        // An empty answer, for example after vanishAfter 0, still queues an empty piece so that a
        // pending vanish happens when it falls due.
        if (answer.isEmpty()) {
            outputs.push_back({due, {}, vanish});
            return;
        }
        for (qsizetype offset = 0; offset < answer.size(); offset += piece) {
            const bool last = offset + piece >= answer.size();
            outputs.push_back({due, answer.mid(offset, piece), vanish && last});
            due += std::chrono::milliseconds(chunkGapMs);
        }
    }

    // Takes every request to be exactly 8 bytes. A window whose CRC, stored low byte first in
    // bytes 6 and 7, does not match is slid on by one byte, so garbage ahead of a frame is skipped
    // byte by byte.
    void takeFrames()
    {
        while (pending.size() >= 8) {
            const QByteArray frame = pending.left(8);
            if (crc16(frame.left(6)) != static_cast<quint16>(static_cast<quint8>(frame[6]) | (static_cast<quint8>(frame[7]) << 8))) {
                pending.remove(0, 1); // resynchronise on the next byte
                continue;
            }
            pending.remove(0, 8);
            requests.append(frame);
            log(QStringLiteral("<- %1").arg(hex(frame)));
            if (auto answer = answerTo(frame))
                schedule(*answer);
        }
    }

    // Drops every queued output, since nothing can be written after this; masterFd becomes -1, so
    // the destructor skips closing it.
    void closeMaster()
    {
        if (masterFd >= 0)
            ::close(masterFd);
        masterFd = -1;
        vanished = true;
        outputs.clear();
        log(QStringLiteral("-- gone"));
    }

    void writeMaster(const QByteArray& bytes)
    {
        // Non-blocking: what the slave side has no room for is lost, as on a real line.
        qsizetype done = 0;
        // Retries only on EINTR; EAGAIN or any other error drops the rest of the bytes.
        while (done < bytes.size()) {
            const auto n = ::write(masterFd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }

    void run()
    {
        // A real probe keeps its timing whatever the host does; on a busy machine a thread of
        // ordinary priority answers and drips tens of milliseconds late, even at a lower nice
        // value when other users' processes compete. Best effort, strongest first: the lowest
        // real-time priority (the thread sleeps between bytes), else nice -10, else as it is.
        sched_param realTime{};
        realTime.sched_priority = ::sched_get_priority_min(SCHED_RR);
        // If real-time scheduling is refused, it tries nice -10 for this thread only; if that is
        // refused as well, the result is ignored.
        if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &realTime) != 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10);
        char buffer[512];
        // The loop holds the mutex throughout, except during poll and the hang-up pause.
        std::unique_lock lock(mutex);
        while (!stop) {
            const auto now = Clock::now();
            // A vanish request is taken before any output is written; the flag is cleared even
            // when the device has already vanished.
            if (vanishNow && !vanished)
                closeMaster();
            vanishNow = false;

            // Due outputs, in order.
            while (!vanished && !outputs.empty() && outputs.front().due <= now) {
                Output out = std::move(outputs.front());
                outputs.pop_front();
                writeMaster(out.bytes);
                if (out.vanishAfter)
                    closeMaster();
            }
            // nextDrip is counted from this pass's now, not from the previous due time.
            if (!vanished && dripIntervalMs > 0 && nextDrip <= now) {
                writeMaster(QByteArray(1, static_cast<char>(dripByte)));
                nextDrip = now + std::chrono::milliseconds(dripIntervalMs);
            }
            // After 50 ms without a byte a partial frame is dropped, so the next frame starts
            // clean.
            if (!pending.isEmpty() && now - lastByte >= FrameGap)
                pending.clear();

            // Sleep until the next thing to do.
            auto until = now + 1000ms;
            if (!outputs.empty())
                until = std::min(until, outputs.front().due);
            if (dripIntervalMs > 0)
                until = std::min(until, nextDrip);
            if (!pending.isEmpty())
                until = std::min(until, lastByte + FrameGap);
            // Rounded up to whole milliseconds so poll does not return just before a due time; 2.3
            // ms left gives 3, and the wait is at most one second.
            const auto waitMs = std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());

            // When vanished or deaf, only the wake pipe is polled; while deaf, the slave side's
            // writes stay unread and back up in the pty.
            pollfd fds[2] = {{wakeRead, POLLIN, 0}, {masterFd, POLLIN, 0}};
            const nfds_t count = (vanished || deaf) ? 1 : 2;
            // Unlocked around poll so that setters and getters can run while the worker waits.
            lock.unlock();
            const int ready = ::poll(fds, count, static_cast<int>(waitMs));
            lock.lock();
            // On a timeout or a poll error the loop goes round again to handle whatever has fallen
            // due.
            if (ready <= 0)
                continue;
            // Empties the pipe completely, otherwise it would stay readable and every later poll
            // would return at once.
            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (::read(wakeRead, drain, sizeof drain) > 0) {
                }
            }
            if (!vanished && count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const auto n = ::read(masterFd, buffer, sizeof buffer);
                if (n > 0) {
                    const QByteArray bytes(buffer, n);
                    received.append(bytes);
                    pending.append(bytes);
                    // Stamped on each read; the FrameGap check and the poll deadline both measure
                    // from it.
                    lastByte = Clock::now();
                    takeFrames();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The slave end hung up; keep serving once someone opens it again.
                    lock.unlock();
                    // Pausing without the lock keeps the loop from spinning while poll keeps
                    // reporting the hang-up, and lets setters run meanwhile.
                    std::this_thread::sleep_for(5ms);
                    lock.lock();
                }
            }
        }
    }
};

// openpty writes the slave path into name. The master is made non-blocking for writeMaster and the
// loop's reads, and every descriptor is marked close-on-exec.
ProbeSimulator::ProbeSimulator() : _impl(std::make_unique<Impl>())
{
    char name[256] = {};
    if (::openpty(&_impl->masterFd, &_impl->slaveFd, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // cfmakeraw turns off echo, line editing and byte translation on the slave end, so frames pass
    // through it unchanged.
    termios tio{};
    ::tcgetattr(_impl->slaveFd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(_impl->slaveFd, TCSANOW, &tio);
    ::fcntl(_impl->masterFd, F_SETFL, ::fcntl(_impl->masterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(_impl->masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(_impl->slaveFd, F_SETFD, FD_CLOEXEC);
    _impl->devicePath = QString::fromLocal8Bit(name);

    int pipeFds[2];
    // The pty ends are closed here before throwing, because the destructor does not run when the
    // constructor throws.
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(_impl->masterFd);
        ::close(_impl->slaveFd);
        throw std::runtime_error("pipe failed");
    }
    _impl->wakeRead = pipeFds[0];
    _impl->wakeWrite = pipeFds[1];
    // The thread starts last, once every descriptor it uses exists; its raw Impl pointer stays
    // valid because the destructor joins the thread before _impl is freed.
    _impl->thread = std::thread([impl = _impl.get()] { impl->run(); });
}

// stop is set and the logger cleared under the mutex, so no callback runs after this block. The
// thread is then woken and joined, and only after the join are the descriptors closed, so the
// thread never polls a closed one.
ProbeSimulator::~ProbeSimulator()
{
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stop = true;
        _impl->logger = nullptr;
    }
    _impl->wake();
    _impl->thread.join();
    if (_impl->masterFd >= 0)
        ::close(_impl->masterFd);
    ::close(_impl->slaveFd);
    ::close(_impl->wakeRead);
    ::close(_impl->wakeWrite);
}

QString ProbeSimulator::devicePath() const { return _impl->devicePath; }

QMap<quint16, quint16> ProbeSimulator::defaultRegisters()
{
    return {
        {0x0000, 0x025B}, // humidity 60.3 %RH
        {0x0001, 0x00F3}, // temperature 24.3 ℃
        {0x0100, 1},      // device address
        {0x0101, 3},      // baud-rate index: 9600
        {0x0102, 8},      // data bits
        {0x0103, 0},      // parity: none
        {0x0104, 1},      // stop bits
        {0x1000, 0},      // humidity offset
        {0x1001, 0},      // temperature offset
        {0x2000, 0x4131}, // serial "A1B2C3D4" and two 0x00
        {0x2001, 0x4232},
        {0x2002, 0x4333},
        {0x2003, 0x4434},
        {0x2004, 0x0000},
        {0x2005, 0x0102}, // type id
        {0x2006, 0xABCD},
    };
}

// Replaces the whole map; a map without 0x0100 turns writes to the address register into exception
// 0x02.
void ProbeSimulator::setRegisters(const QMap<quint16, quint16>& registers)
{
    std::lock_guard lock(_impl->mutex);
    _impl->registers = registers;
}

void ProbeSimulator::setRegister(quint16 address, quint16 value)
{
    std::lock_guard lock(_impl->mutex);
    _impl->registers[address] = value;
}

void ProbeSimulator::removeRegister(quint16 address)
{
    std::lock_guard lock(_impl->mutex);
    _impl->registers.remove(address);
}

QMap<quint16, quint16> ProbeSimulator::registers() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->registers;
}

quint16 ProbeSimulator::registerValue(quint16 address, quint16 defaultValue) const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->registers.value(address, defaultValue);
}

// Changes only the address the probe answers to; register 0x0100 keeps its value.
void ProbeSimulator::setAddress(quint8 address)
{
    std::lock_guard lock(_impl->mutex);
    _impl->address = address;
}

quint8 ProbeSimulator::address() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->address;
}

void ProbeSimulator::setSilent(bool silent)
{
    std::lock_guard lock(_impl->mutex);
    _impl->silent = silent;
}

// Wakes the worker so that its next poll already uses the changed set of descriptors.
void ProbeSimulator::setDeaf(bool deaf)
{
    {
        std::lock_guard lock(_impl->mutex);
        _impl->deaf = deaf;
    }
    _impl->wake();
}

// A negative delay becomes 0.
void ProbeSimulator::setResponseDelay(int milliseconds)
{
    std::lock_guard lock(_impl->mutex);
    _impl->responseDelayMs = std::max(0, milliseconds);
}

// Not clamped: any negative value turns truncation off.
void ProbeSimulator::setTruncateTo(int bytes)
{
    std::lock_guard lock(_impl->mutex);
    _impl->truncateTo = bytes;
}

void ProbeSimulator::setChunks(int chunkSize, int gapMs)
{
    std::lock_guard lock(_impl->mutex);
    _impl->chunkSize = std::max(0, chunkSize);
    _impl->chunkGapMs = std::max(0, gapMs);
}

void ProbeSimulator::setNoise(const QByteArray& noise)
{
    std::lock_guard lock(_impl->mutex);
    _impl->noise = noise;
}

void ProbeSimulator::setAnswerAddress(int address)
{
    std::lock_guard lock(_impl->mutex);
    _impl->answerAddress = address;
}

void ProbeSimulator::setExceptionCode(quint8 code)
{
    std::lock_guard lock(_impl->mutex);
    _impl->exceptionCode = code;
}

// Replacements queue up; each answered request takes the oldest one.
void ProbeSimulator::replaceNextAnswer(const QByteArray& raw)
{
    std::lock_guard lock(_impl->mutex);
    _impl->replacements.push_back(raw);
}

// Takes effect on the next scheduled answer only and is then reset.
void ProbeSimulator::setVanishAfter(int bytes)
{
    std::lock_guard lock(_impl->mutex);
    _impl->vanishAfter = bytes;
}

// The interval is at least 1 ms; nextDrip = now makes the first byte go out on the wake-up this
// triggers.
void ProbeSimulator::startDrip(int intervalMs, quint8 byte)
{
    {
        std::lock_guard lock(_impl->mutex);
        _impl->dripIntervalMs = std::max(1, intervalMs);
        _impl->dripByte = byte;
        _impl->nextDrip = Clock::now();
    }
    _impl->wake();
}

// No wake is needed: the loop stops dripping as soon as it sees an interval of 0.
void ProbeSimulator::stopDrip()
{
    std::lock_guard lock(_impl->mutex);
    _impl->dripIntervalMs = 0;
}

// The loop writes only from the front of the queue, so these bytes wait behind any earlier answer
// piece that is not yet due.
void ProbeSimulator::sendRaw(const QByteArray& bytes)
{
    {
        std::lock_guard lock(_impl->mutex);
        _impl->outputs.push_back({Clock::now(), bytes, false});
    }
    _impl->wake();
}

// The worker closes the master on its next pass; isVanished turns true only once it has done so.
void ProbeSimulator::vanish()
{
    {
        std::lock_guard lock(_impl->mutex);
        _impl->vanishNow = true;
    }
    _impl->wake();
}

bool ProbeSimulator::isVanished() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->vanished;
}

QList<QByteArray> ProbeSimulator::requests() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->requests;
}

int ProbeSimulator::requestCount() const
{
    std::lock_guard lock(_impl->mutex);
    return static_cast<int>(_impl->requests.size());
}

QByteArray ProbeSimulator::receivedBytes() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->received;
}

// answers is not reset, so answerCount keeps counting across clears.
void ProbeSimulator::clearRequests()
{
    std::lock_guard lock(_impl->mutex);
    _impl->requests.clear();
    _impl->received.clear();
}

int ProbeSimulator::answerCount() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->answers;
}

// The logger runs on the worker thread with the mutex held, so it must not call back into the
// simulator, or the thread would lock itself out.
void ProbeSimulator::setLogger(std::function<void(const QString&)> logger)
{
    std::lock_guard lock(_impl->mutex);
    _impl->logger = std::move(logger);
}

// Reflected CRC with polynomial 0xA001 and initial value 0xFFFF, computed bit by bit; empty data
// gives 0xFFFF.
quint16 ProbeSimulator::crc16(const QByteArray& data)
{
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

// Appends the CRC low byte first, the order that takeFrames checks.
QByteArray ProbeSimulator::withCrc(QByteArray frame)
{
    const quint16 crc = crc16(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

} // namespace Velmora::Testing
