#include "Services/SerialPortService.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSerialPortInfo>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace Velmora::Services {

namespace {

using namespace std::chrono_literals;

constexpr qint64 WriteTimeoutMs = 1000;
constexpr qint64 ReadChunkSize = 256;
constexpr int MinAnswerLength = 5;

QString NotOpenMessage() { return QStringLiteral("串口未打开"); }

QString ErrorKindText(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("Device not found");
    case QSerialPort::PermissionError: return QStringLiteral("Access denied or device in use");
    case QSerialPort::OpenError: return QStringLiteral("Device is already open");
    case QSerialPort::WriteError: return QStringLiteral("Error writing to the device");
    case QSerialPort::ReadError: return QStringLiteral("Error reading from the device");
    case QSerialPort::ResourceError: return QStringLiteral("Device disappeared from the system");
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("Operation not supported by the device");
    case QSerialPort::TimeoutError: return QStringLiteral("Operation timed out");
    case QSerialPort::NotOpenError: return QStringLiteral("Device is not open");
    default: return QStringLiteral("Unknown error");
    }
}

// "<name>: <what failed> (<the system's reason>)". QSerialPort's errorString() alone can be
// misleading (after a hang-up it may carry the errno of an unrelated call), so the kind of
// failure leads.
QString PortErrorText(const QSerialPort* port)
{
    // objectName holds the name the port was opened by (a listed name or a device path).
    const QString kind = ErrorKindText(port->error());
    const QString reason = port->errorString();
    if (reason.isEmpty() || reason.compare(kind, Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1: %2").arg(port->objectName(), kind);
    return QStringLiteral("%1: %2 (%3)").arg(port->objectName(), kind, reason);
}

// A time-out is the only error the exchange tolerates; everything else ends it at once.
void ThrowOnPortError(const QSerialPort* port)
{
    switch (port->error()) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
        return;
    case QSerialPort::NotOpenError:
        throw InvalidOperationError(NotOpenMessage());
    default:
        throw IoError(PortErrorText(port));
    }
}

// Suspends until the port reports progress (bytes written, an error, its destruction) or
// timeoutMs pass. The coroutine is resumed from the event loop, never inside the port's own
// signal emission, so it may close or replace the port freely.
class PortEventWait
{
public:
    PortEventWait(QSerialPort* port, qint64 timeoutMs) : _port(port), _timeoutMs(timeoutMs) {}

    bool await_ready() const noexcept { return _port.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        _context = std::make_unique<QObject>();
        auto fired = std::make_shared<bool>(false);
        auto wake = [handle, fired] {
            if (*fired)
                return;
            *fired = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject* context = _context.get();
        QObject::connect(_port.data(), &QSerialPort::bytesWritten, context, wake);
        QObject::connect(_port.data(), &QSerialPort::errorOccurred, context, wake);
        QObject::connect(_port.data(), &QObject::destroyed, context, wake);
        QTimer::singleShot(static_cast<int>(std::max<qint64>(_timeoutMs, 0)), context, wake);
    }

    void await_resume() const noexcept {}

private:
    QPointer<QSerialPort> _port;
    qint64 _timeoutMs;
    std::unique_ptr<QObject> _context;
};

QCoro::Task<QByteArray> FailWith(QString message)
{
    throw InvalidOperationError(std::move(message));
    co_return QByteArray();
}

} // namespace

SerialPortService::SerialPortService(QObject* parent) : QObject(parent) {}

SerialPortService::~SerialPortService() { Close(); }

QStringList SerialPortService::GetAvailablePorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names.append(info.portName());
    return SortPortNames(std::move(names));
}

QStringList SerialPortService::SortPortNames(QStringList names, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setNumericMode(false);
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

void SerialPortService::Open(QString portName, qint32 baudRate, QSerialPort::Parity parity, qint32 dataBits,
                             QSerialPort::StopBits stopBits)
{
    Close();

    // QSerialPort accepts some of these silently (9 data bits open as 8 on Linux), so refuse
    // them here, in the order the settings are made, before anything is opened.
    if (portName.isEmpty())
        throw ArgumentError(QStringLiteral("The port name must not be empty."));
    if (baudRate <= 0)
        throw ArgumentError(QStringLiteral("The baud rate must be positive (got %1).").arg(baudRate));
    switch (parity) {
    case QSerialPort::NoParity:
    case QSerialPort::EvenParity:
    case QSerialPort::OddParity:
    case QSerialPort::SpaceParity:
    case QSerialPort::MarkParity:
        break;
    default:
        throw ArgumentError(QStringLiteral("Unsupported parity setting %1.").arg(static_cast<int>(parity)));
    }
    if (dataBits < 5 || dataBits > 8)
        throw ArgumentError(QStringLiteral("The data bits must be between 5 and 8 (got %1).").arg(dataBits));
    switch (stopBits) {
    case QSerialPort::OneStop:
    case QSerialPort::OneAndHalfStop:
    case QSerialPort::TwoStop:
        break;
    default:
        throw ArgumentError(QStringLiteral("Unsupported stop bits setting %1.").arg(static_cast<int>(stopBits)));
    }

    auto port = std::make_unique<QSerialPort>(this);
    port->setObjectName(portName);
    port->setPortName(portName);
    port->setBaudRate(baudRate);
    port->setParity(parity);
    port->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    port->setStopBits(stopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // The read and write time-outs are the exchange's own (see Exchange).

    if (!port->open(QIODevice::ReadWrite))
        throw IoError(PortErrorText(port.get()));

    // Leave DTR and RTS deasserted; a pseudo-terminal has no modem lines and refuses, which
    // does not matter.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clearError();

    ++_generation;
    _serialPort = port.release();
}

void SerialPortService::Close()
{
    if (!_serialPort)
        return;
    QSerialPort* port = std::exchange(_serialPort, nullptr);
    ++_generation;
    if (port->isOpen())
        port->close();
    delete port;
}

bool SerialPortService::IsOpen() const { return _serialPort && _serialPort->isOpen(); }

void SerialPortService::Dispose() { Close(); }

QCoro::Task<QByteArray> SerialPortService::SendModbusRequestAsync(QByteArray request, qint32 expectedMinLength,
                                                                  qint32 timeout)
{
    Q_UNUSED(expectedMinLength); // the answer always ends on silence after 5 bytes
    return SendAndReceiveAsync(std::move(request), timeout);
}

QCoro::Task<QByteArray> SerialPortService::SendAndReceiveAsync(QByteArray request, qint32 timeout)
{
    if (!IsOpen())
        return FailWith(NotOpenMessage());
    return LockedExchange(QPointer<SerialPortService>(this), _exchangeLock, std::move(request), timeout);
}

QCoro::Task<QByteArray> SerialPortService::LockedExchange(QPointer<SerialPortService> self, AsyncMutex lock,
                                                          QByteArray request, qint32 timeout)
{
    auto guard = co_await lock.lockAsync();
    co_return co_await Exchange(std::move(self), std::move(request), timeout);
}

QCoro::Task<QByteArray> SerialPortService::Exchange(QPointer<SerialPortService> self, QByteArray request,
                                                    qint32 timeout)
{
    if (!self || !self->IsOpen())
        throw InvalidOperationError(NotOpenMessage());
    const quint64 generation = self->_generation;

    // Nothing of the service or its port survives a wait: look the port up again after each
    // one, and give up when the service, or the port it held when we started, is gone.
    auto currentPort = [&self, generation]() -> QSerialPort* {
        if (!self || self->_generation != generation || !self->_serialPort || !self->_serialPort->isOpen())
            throw InvalidOperationError(NotOpenMessage());
        return self->_serialPort;
    };

    // Send step.
    QSerialPort* port = currentPort();
    // A port that lost its device stays failed and no longer reads: report it at once.
    if (port->error() == QSerialPort::ResourceError)
        throw IoError(PortErrorText(port));
    port->clearError();
    if (!port->clear(QSerialPort::AllDirections))
        ThrowOnPortError(port);
    if (port->write(request) != request.size()) {
        ThrowOnPortError(port);
        throw IoError(PortErrorText(port));
    }
    QElapsedTimer writeClock;
    writeClock.start();
    while (port->bytesToWrite() > 0) {
        const qint64 remaining = WriteTimeoutMs - writeClock.elapsed();
        if (remaining <= 0)
            throw TimeoutError(QStringLiteral("%1: The write timed out.").arg(port->objectName()));
        co_await PortEventWait(port, remaining);
        port = currentPort();
        ThrowOnPortError(port);
    }

    // Receive step: poll until the line is quiet after at least 5 bytes, or until timeout.
    QByteArray received;
    char buffer[ReadChunkSize];
    QElapsedTimer clock;
    clock.start();
    const auto waitingBytes = [&]() -> qint64 {
        port = currentPort();
        ThrowOnPortError(port);
        return port->bytesAvailable();
    };
    while (static_cast<double>(clock.nsecsElapsed()) / 1e6 < timeout) {
        const qint64 available = waitingBytes();
        if (available <= 0) {
            co_await QCoro::sleepFor(10ms);
            continue;
        }
        const qint64 count = port->read(buffer, std::min(available, ReadChunkSize));
        if (count < 0) {
            ThrowOnPortError(port);
            throw IoError(PortErrorText(port));
        }
        received.append(buffer, count);

        co_await QCoro::sleepFor(20ms);
        if (waitingBytes() > 0)
            continue;
        co_await QCoro::sleepFor(10ms);
        if (waitingBytes() > 0)
            continue;
        if (received.size() >= MinAnswerLength)
            break;
    }
    co_return received;
}

QCoro::Task<SerialPortService::Session> SerialPortService::AcquireSessionAsync()
{
    return AcquireSession(QPointer<SerialPortService>(this), _exchangeLock);
}

QCoro::Task<SerialPortService::Session> SerialPortService::AcquireSession(QPointer<SerialPortService> self,
                                                                          AsyncMutex lock)
{
    auto guard = co_await lock.lockAsync();
    co_return Session(std::move(self), std::move(guard));
}

SerialPortService::Session::Session(QPointer<SerialPortService> service, AsyncMutex::Guard guard)
    : _service(std::move(service)), _guard(std::move(guard))
{
}

SerialPortService::Session::Session(Session&& other) noexcept = default;
SerialPortService::Session& SerialPortService::Session::operator=(Session&& other) noexcept = default;
SerialPortService::Session::~Session() = default;

QCoro::Task<QByteArray> SerialPortService::Session::SendModbusRequestAsync(QByteArray request,
                                                                           qint32 expectedMinLength,
                                                                           qint32 timeout)
{
    Q_UNUSED(expectedMinLength);
    if (!_guard.ownsLock())
        return FailWith(QStringLiteral("The serial session has been released."));
    // The exchange keeps no reference to this Session, which may move or end meanwhile.
    return Exchange(_service, std::move(request), timeout);
}

void SerialPortService::Session::release() { _guard.unlock(); }

bool SerialPortService::Session::isHeld() const { return _guard.ownsLock(); }

} // namespace Velmora::Services
