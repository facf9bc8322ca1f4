#include "Services/SerialPortService.h"

namespace Velmora::Services {

SerialPortService::SerialPortService(QObject* parent) : QObject(parent) {}
SerialPortService::~SerialPortService() = default;
QStringList SerialPortService::GetAvailablePorts() { return {}; }
QStringList SerialPortService::SortPortNames(QStringList names, const QLocale&) { return names; }
void SerialPortService::Open(QString, qint32, QSerialPort::Parity, qint32, QSerialPort::StopBits)
{
    throw IoError(QStringLiteral("not implemented"));
}
void SerialPortService::Close() {}
bool SerialPortService::IsOpen() const { return false; }
void SerialPortService::Dispose() { Close(); }
QCoro::Task<QByteArray> SerialPortService::SendModbusRequestAsync(QByteArray request, qint32, qint32 timeout)
{
    return SendAndReceiveAsync(std::move(request), timeout);
}
QCoro::Task<QByteArray> SerialPortService::SendAndReceiveAsync(QByteArray request, qint32 timeout)
{
    return LockedExchange(QPointer<SerialPortService>(this), _exchangeLock, std::move(request), timeout);
}
QCoro::Task<QByteArray> SerialPortService::LockedExchange(QPointer<SerialPortService> self, AsyncMutex lock,
                                                          QByteArray request, qint32 timeout)
{
    auto guard = co_await lock.LockAsync();
    co_return co_await Exchange(self, std::move(request), timeout);
}
QCoro::Task<QByteArray> SerialPortService::Exchange(QPointer<SerialPortService>, QByteArray, qint32)
{
    throw InvalidOperationError(QStringLiteral("串口未打开"));
    co_return QByteArray();
}
QCoro::Task<SerialPortService::Session> SerialPortService::AcquireSessionAsync()
{
    return AcquireSession(QPointer<SerialPortService>(this), _exchangeLock);
}
QCoro::Task<SerialPortService::Session> SerialPortService::AcquireSession(QPointer<SerialPortService> self,
                                                                          AsyncMutex lock)
{
    auto guard = co_await lock.LockAsync();
    co_return Session(self, std::move(guard));
}

SerialPortService::Session::Session(QPointer<SerialPortService> service, AsyncMutex::Guard guard)
    : _service(std::move(service)), _guard(std::move(guard))
{
}
SerialPortService::Session::Session(Session&& other) noexcept = default;
SerialPortService::Session& SerialPortService::Session::operator=(Session&& other) noexcept = default;
SerialPortService::Session::~Session() = default;
QCoro::Task<QByteArray> SerialPortService::Session::SendModbusRequestAsync(QByteArray request, qint32, qint32 timeout)
{
    return Exchange(_service, std::move(request), timeout);
}
void SerialPortService::Session::Release() { _guard.Unlock(); }
bool SerialPortService::Session::IsHeld() const { return _guard.OwnsLock(); }

} // namespace Velmora::Services
