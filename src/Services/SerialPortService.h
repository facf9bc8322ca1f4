#pragma once

#include "Services/AsyncMutex.h"
#include "Services/SerialErrors.h"

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace Velmora::Services {

// Owns the one serial port and carries request/response exchanges over it.
//
// Lives on one thread (the GUI thread); every wait of an exchange is asynchronous. Whole
// exchanges never overlap: each takes the exchange lock (first come, first served) from
// the discard of stale bytes to the end of its receive step. Failures are thrown as the
// SerialError types of SerialErrors.h.
class SerialPortService : public QObject
{
    Q_OBJECT
public:
    explicit SerialPortService(QObject* parent = nullptr);
    ~SerialPortService() override;

    // Names of the serial ports present, sorted by the user's locale.
    static QStringList GetAvailablePorts();
    // Linguistic, stable ascending sort: COM3, COM10, COM2, COM1 -> COM1, COM10, COM2, COM3.
    static QStringList SortPortNames(QStringList names, const QLocale& locale = QLocale());

    // Closes any port held, then opens portName (a listed name such as "ttyUSB0" or a device
    // path such as "/dev/pts/5"). A setting the port would refuse throws ArgumentError before
    // anything is opened; a failing open throws IoError and leaves no port open.
    void Open(QString portName, qint32 baudRate,
              QSerialPort::Parity parity = QSerialPort::NoParity, qint32 dataBits = 8,
              QSerialPort::StopBits stopBits = QSerialPort::OneStop);
    // Closes and releases the port; never waits for the exchange lock. An exchange in flight
    // then ends with InvalidOperationError("串口未打开").
    void Close();
    bool IsOpen() const;
    void Dispose();

    // One whole exchange: discard stale bytes, write request, collect the answer until the
    // line is quiet after at least 5 bytes or timeout ms have passed (counted once the lock is
    // held and the request written). Completes with the bytes received, possibly none.
    // expectedMinLength is accepted and ignored.
    QCoro::Task<QByteArray> SendModbusRequestAsync(QByteArray request, qint32 expectedMinLength = 5,
                                                   qint32 timeout = 1000);
    QCoro::Task<QByteArray> SendAndReceiveAsync(QByteArray request, qint32 timeout = 1000);

    // Holds the exchange lock across several exchanges of one caller. Move-only; destroying
    // it or release() lets the next caller in. Not re-entrant: while holding a Session, use
    // its own SendModbusRequestAsync, never the service's (that would wait for ever).
    class Session
    {
    public:
        Session() = default; // holds nothing
        Session(Session&& other) noexcept;
        Session& operator=(Session&& other) noexcept;
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        ~Session();

        // As the service's exchange, inside this session. After release() it throws
        // InvalidOperationError.
        QCoro::Task<QByteArray> SendModbusRequestAsync(QByteArray request, qint32 expectedMinLength = 5,
                                                       qint32 timeout = 1000);
        void release();
        bool isHeld() const;

    private:
        friend class SerialPortService;
        Session(QPointer<SerialPortService> service, AsyncMutex::Guard guard);

        QPointer<SerialPortService> _service;
        AsyncMutex::Guard _guard;
    };

    // Waits its turn for the exchange lock (FIFO) and completes with a Session holding it.
    QCoro::Task<Session> AcquireSessionAsync();

private:
    static QCoro::Task<QByteArray> LockedExchange(QPointer<SerialPortService> self, AsyncMutex lock,
                                                  QByteArray request, qint32 timeout);
    static QCoro::Task<Session> AcquireSession(QPointer<SerialPortService> self, AsyncMutex lock);
    // The exchange proper; the caller holds the lock.
    static QCoro::Task<QByteArray> Exchange(QPointer<SerialPortService> self, QByteArray request,
                                            qint32 timeout);

    QSerialPort* _serialPort = nullptr;
    // Counts ports created, so a paused exchange notices a port replaced meanwhile.
    quint64 _generation = 0;
    AsyncMutex _exchangeLock;
};

} // namespace Velmora::Services
