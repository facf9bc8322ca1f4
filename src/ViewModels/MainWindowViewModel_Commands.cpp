// The device commands of the main view-model: the four reads, auto-read and the six writes.
// Each runs as a coroutine on the GUI thread. It holds the port's exchange lock from its send
// line to its last reply, so the lines of one command stay together in the log and frames of
// different commands never interleave on the line.

#include "ViewModels/MainWindowViewModel.h"

#include "Models/DeviceConfig.h"
#include "Models/ModbusRegisterAddress.h"
#include "Services/DeviceInfoText.h"
#include "Services/ModbusRtuService.h"
#include "Services/SerialPortService.h"

#include <QCoro/QCoroTimer>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Velmora::ViewModels {

using Models::ModbusRegisterAddress;
using Services::ModbusRtuService;
using namespace std::chrono_literals;

namespace {

// Every exchange passes these two values to SendModbusRequestAsync, as the minimum reply length
// and as the timeout.
constexpr qint32 ExpectedMinLength = 5;
constexpr qint32 ExchangeTimeout = 1000;

QString NotConnectedLine()
{
    return QStringLiteral("请先连接串口");
}

QString ReceiveLine(const QByteArray& response)
{
    return QStringLiteral("接收: ") + ModbusRtuService::FormatHexString(response);
}

// The option at a selected index; an index outside the list is an error of the command.
template <typename Option>
Option OptionAt(const QList<Option>& options, int index)
{
    // Throwing here turns a stale or unset selection into a failure that Prepare logs. Without it,
    // a row past the end of the list would be read.
    if (index < 0 || index >= options.size())
        throw std::out_of_range(QStringLiteral("选项索引超出范围: %1").arg(index).toStdString());
    return options.at(index);
}

} // namespace

// The offset is turned into signed tenths, cut toward zero, and stored as raw register bits. For
// example, -2.35 becomes -23.5, which truncates to -23 and is sent as 65513.
quint16 MainWindowViewModel::OffsetToRegisterValue(double offset)
{
    // A signed 16-bit register of tenths: anything beyond would wrap to another offset.
    const double tenths = std::trunc(offset * 10.0);
    // NaN and infinity fail the isfinite test, and so does an overflowed product. Any value whose
    // tenths fall outside -32768..32767 throws, so 3276.8 is refused.
    if (!std::isfinite(tenths) || tenths < double(std::numeric_limits<qint16>::min())
        || tenths > double(std::numeric_limits<qint16>::max()))
        throw std::out_of_range("校准值超出范围");
    // The qint16 cast keeps the sign; the quint16 cast then keeps the same 16 bits. So -23 leaves
    // as 0xFFE9.
    return quint16(qint16(tenths));
}

// ---- Common course of a device command ----------------------------------------------------

bool MainWindowViewModel::RequireConnection()
{
    // When the port is not connected, the command's only trace is the error line in the log, and
    // nothing is sent.
    if (_isConnected)
        return true;
    AddLog(NotConnectedLine(), true);
    return false;
}

// Runs a preparation step that may throw, such as OptionAt or OffsetToRegisterValue. On success it
// wraps the step's result; on failure it logs "failureLine: message" and returns no value, so the
// caller stops before opening a session.
template <typename Step>
auto MainWindowViewModel::Prepare(const QString& failureLine, Step step) -> std::optional<decltype(step())>
{
    try {
        return step();
    } catch (const std::exception& error) {
        AddLog(failureLine + QStringLiteral(": ") + ErrorMessage(error), true);
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> MainWindowViewModel::LoggedExchange(
    Services::SerialPortService::Session* session, QByteArray request, QString sendPrefix)
{
    // The shared flag is copied before the suspension, so it can still be read after the
    // view-model is gone. A false value means no member may be touched.
    const std::shared_ptr<bool> alive = _alive;
    // The send line is logged before the await, so it always comes before its reply line. The
    // caller's session keeps other commands' lines from coming between them.
    AddLog(sendPrefix + ModbusRtuService::FormatHexString(request));
    // Exceptions from the send, whether timeout or port errors, are not caught here. They reach
    // the command's own catch, which builds its failure line.
    const QByteArray response = co_await session->SendModbusRequestAsync(request, ExpectedMinLength, ExchangeTimeout);
    // If the view-model went away during the wait, nothing is logged and there is no value. Every
    // caller treats a missing value as a silent stop.
    if (!*alive)
        co_return std::nullopt;
    AddLog(ReceiveLine(response));
    co_return std::optional<QByteArray>(response);
}

// One read in a session of its own, held from the send line to the receive line.
QCoro::Task<std::optional<QByteArray>> MainWindowViewModel::ReadRegisters(quint16 startAddress, quint16 count)
{
    const std::shared_ptr<bool> alive = _alive;
    // Waits until the port's exchange lock is free. The session stays in this frame until
    // LoggedExchange returns, which covers both the send and the receive line.
    auto session = co_await _serialPort->AcquireSessionAsync();
    if (!*alive)
        co_return std::nullopt;
    const QByteArray request =
        ModbusRtuService::BuildReadHoldingRegistersRequest(quint8(_deviceAddress), startAddress, count);
    co_return co_await LoggedExchange(&session, request, QStringLiteral("发送: "));
}

// The registers of one read when the answer holds at least `count` of them. No value when the
// frame was refused (its failure line is logged), when it held fewer registers (passed over in
// silence), or when the view-model went away.
QCoro::Task<std::optional<QList<quint16>>> MainWindowViewModel::ReadValues(quint16 startAddress, quint16 count,
                                                                           QString failureLine)
{
    const std::optional<QByteArray> response = co_await ReadRegisters(startAddress, count);
    if (!response)
        co_return std::nullopt;
    QList<quint16> values;
    // A reply that does not parse is reported under the caller's failure line. The raw bytes are
    // already in the log as the receive line.
    if (!ModbusRtuService::ParseReadHoldingRegistersResponse(*response, values)) {
        AddLog(failureLine, true);
        co_return std::nullopt;
    }
    // A well-formed reply with too few registers gives no value and no log line. This keeps
    // callers from indexing past the list.
    if (values.size() < count)
        co_return std::nullopt;
    co_return std::optional<QList<quint16>>(values);
}

// ---- Reading --------------------------------------------------------------------------------

QCoro::Task<> MainWindowViewModel::ReadSensorData()
{
    if (!RequireConnection())
        co_return;
    // The flag is copied after the connection check and before the first suspension. The catch
    // block below uses it to decide whether the view-model can still be logged to.
    const std::shared_ptr<bool> alive = _alive;
    QString failure;
    try {
        // Humidity is followed by temperature: two registers, starting at the humidity address.
        const std::optional<QByteArray> received = co_await ReadRegisters(ModbusRegisterAddress::HUMIDITY, 2);
        if (!received)
            co_return;
        const QByteArray& response = *received;

        quint8 exceptionCode = 0;
        // An exception reply is checked before parsing, so the device's own error code is logged
        // instead of a generic parse failure.
        if (ModbusRtuService::IsExceptionResponse(response, exceptionCode)) {
            AddLog(QStringLiteral("异常响应: ") + ModbusRtuService::GetExceptionDescription(exceptionCode), true);
            co_return;
        }
        QList<quint16> values;
        if (!ModbusRtuService::ParseReadHoldingRegistersResponse(response, values)) {
            AddLog(QStringLiteral("解析响应失败"), true);
            co_return;
        }
        if (values.size() < 2)
            co_return;
        // Humidity is unsigned tenths, so a raw 523 shows as 52.3.
        setHumidity(values.at(0) / 10.0);
        // Temperature is signed tenths, so a raw 0xFF9C is read as -100 and shows as -10.0.
        setTemperature(qint16(values.at(1)) / 10.0);
        setLastUpdateTime(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        AddLog(QStringLiteral("读取成功 - 湿度: ") + FormatF1(_humidity) + QStringLiteral("%RH, 温度: ")
               + FormatF1(_temperature) + QStringLiteral("℃"));
        // The chart receives a point only after both values are set and logged. A read that fails
        // or is cut short adds no point.
        _chartViewModel->AddDataPoint(_humidity, _temperature);
        co_return;
    } catch (const std::exception& error) {
        // The message is kept and logged after the catch, once the flag shows the view-model still
        // exists.
        failure = ErrorMessage(error);
    }
    if (*alive)
        AddLog(QStringLiteral("读取失败: ") + failure, true);
}

QCoro::Task<> MainWindowViewModel::ReadCalibration()
{
    if (!RequireConnection())
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    QString failure;
    try {
        const std::optional<QList<quint16>> values =
            co_await ReadValues(ModbusRegisterAddress::HUMIDITY_OFFSET, 2, QStringLiteral("解析校准值失败"));
        if (!values)
            co_return;
        // Both offsets are signed tenths, the reverse of OffsetToRegisterValue: 65513 reads back
        // as -2.3.
        setHumidityOffset(qint16(values->at(0)) / 10.0);
        setTemperatureOffset(qint16(values->at(1)) / 10.0);
        AddLog(QStringLiteral("读取校准值成功 - 湿度偏移: ") + FormatF1(_humidityOffset)
               + QStringLiteral(", 温度偏移: ") + FormatF1(_temperatureOffset));
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    }
    if (*alive)
        AddLog(QStringLiteral("读取校准值失败: ") + failure, true);
}

QCoro::Task<> MainWindowViewModel::ReadDeviceConfig()
{
    if (!RequireConnection())
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    QString failure;
    try {
        const std::optional<QList<quint16>> values =
            co_await ReadValues(ModbusRegisterAddress::DEVICE_ADDRESS, 5, QStringLiteral("解析设备配置失败"));
        if (!values)
            co_return;
        setDeviceAddressRead(values->at(0));
        setBaudRateIndexRead(values->at(1));
        setDataBitsRead(values->at(2));
        setParityRead(values->at(3));
        setStopBitsRead(values->at(4));

        // This local config is filled only so that GetBaudRate can turn the read index into bits
        // per second for the log. Only the address and the baud index are set.
        Models::DeviceConfig config;
        config.DeviceAddress = quint8(values->at(0) & 0xFF);
        config.BaudRateIndex = values->at(1);
        AddLog(QStringLiteral("读取设备配置成功:"));
        AddLog(QStringLiteral("  设备地址: ") + QString::number(_deviceAddressRead));
        AddLog(QStringLiteral("  波特率: ") + QString::number(config.GetBaudRate()) + QStringLiteral("bps (索引")
               + QString::number(_baudRateIndexRead) + QStringLiteral(")"));
        AddLog(QStringLiteral("  数据位: ") + QString::number(_dataBitsRead));
        AddLog(QStringLiteral("  校验位: ") + QString::number(_parityRead) + QStringLiteral(" (0=无, 1=奇, 2=偶)"));
        AddLog(QStringLiteral("  停止位: ") + QString::number(_stopBitsRead));
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    }
    if (*alive)
        AddLog(QStringLiteral("读取设备配置失败: ") + failure, true);
}

QCoro::Task<> MainWindowViewModel::ReadDeviceInfo()
{
    if (!RequireConnection())
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    QString failure;
    try {
        // One session for both exchanges and the pause between them.
        auto session = co_await _serialPort->AcquireSessionAsync();
        if (!*alive)
            co_return;

        // The serial number is read as five registers from 0x2000, then the type id as two
        // registers from 0x2005. Both exchanges use the same session, so no other command's frames
        // fall between them.
        const std::optional<QByteArray> snResponse = co_await LoggedExchange(
            &session, ModbusRtuService::BuildReadHoldingRegistersRequest(quint8(_deviceAddress), 0x2000, 5),
            QStringLiteral("读取SN: "));
        if (!snResponse)
            co_return;
        QList<quint16> values;
        // A failed serial-number parse shows "--" and logs an error. It does not stop the type-id
        // read.
        if (!ModbusRtuService::ParseReadHoldingRegistersResponse(*snResponse, values)) {
            setSnInfo(QStringLiteral("--"));
            AddLog(QStringLiteral("读取SN失败"), true);
        } else {
            setSnInfo(Services::DecodeSerialNumber(values));
            AddLog(QStringLiteral("SN: ") + _snInfo);
        }

        // The 50 ms pause stays inside the session, so the port remains reserved between the two
        // exchanges.
        co_await QCoro::sleepFor(50ms);
        if (!*alive)
            co_return;

        const std::optional<QByteArray> typeResponse = co_await LoggedExchange(
            &session, ModbusRtuService::BuildReadHoldingRegistersRequest(quint8(_deviceAddress), 0x2005, 2),
            QStringLiteral("读取TypeID: "));
        if (!typeResponse)
            co_return;
        // The lock is given up right after the last reply, before parsing and logging, so a queued
        // command can start sooner.
        session.release();
        if (!ModbusRtuService::ParseReadHoldingRegistersResponse(*typeResponse, values)) {
            setTypeId(QStringLiteral("--"));
            AddLog(QStringLiteral("读取Type ID失败"), true);
            co_return;
        }
        if (values.size() < 2)
            co_return;
        setTypeId(Services::FormatTypeId(values.at(0), values.at(1)));
        AddLog(QStringLiteral("Type ID: ") + _typeId);
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    }
    if (*alive)
        AddLog(QStringLiteral("读取设备信息失败: ") + failure, true);
}

// ---- Auto-read ------------------------------------------------------------------------------

void MainWindowViewModel::OnAutoReadChanged(bool value)
{
    if (value)
        StartAutoRead();
    else
        StopAutoRead();
}

void MainWindowViewModel::StartAutoRead()
{
    // A second start while a timer exists does nothing. This keeps one timer and one start line.
    if (_autoReadTimer)
        return;
    // A period of zero or less would spin; the interval box never goes below its minimum.
    const int interval = _autoReadInterval > 0 ? _autoReadInterval : MinimumAutoReadInterval;
    // The timer is parented to the view-model, so it is destroyed with it if auto-read is never
    // stopped.
    _autoReadTimer = new QTimer(this);
    _autoReadTimer->setTimerType(Qt::PreciseTimer);
    _autoReadTimer->setInterval(interval);
    connect(_autoReadTimer, &QTimer::timeout, this, &MainWindowViewModel::OnAutoReadTick);
    _autoReadTimer->start();
    AddLog(QStringLiteral("自动读取已启动 (间隔: ") + QString::number(interval) + QStringLiteral("ms)"));
}

void MainWindowViewModel::StopAutoRead()
{
    if (!_autoReadTimer)
        return;
    _autoReadTimer->stop();
    // Disconnecting first means no timeout already queued can reach OnAutoReadTick. Deleting later
    // lets a stop that arrives while the timer is emitting leave the object alive until the event
    // loop frees it.
    _autoReadTimer->disconnect(this);
    _autoReadTimer->deleteLater();
    _autoReadTimer = nullptr;
    AddLog(QStringLiteral("自动读取已停止"));
}

void MainWindowViewModel::OnAutoReadTick()
{
    // A tick while the previous tick's read is still in flight is skipped, so a silent
    // probe never piles up reads.
    if (_autoReadTickInFlight)
        return;
    _autoReadTickInFlight = true;
    // The task is not awaited. The in-flight flag, which RunAutoReadTick clears when it ends, is
    // what keeps ticks from overlapping.
    RunAutoReadTick();
}

QCoro::Task<> MainWindowViewModel::RunAutoReadTick()
{
    const std::shared_ptr<bool> alive = _alive;
    try {
        // ReadSensorData runs its own connection check, so ticks while disconnected log the
        // not-connected line each time.
        co_await ReadSensorData();
    } catch (...) {
        // ReadSensorData reports its own failures; nothing may escape a tick.
    }
    // The flag is cleared only while the view-model exists. If the flag stayed set after a
    // finished read, every later tick would be skipped.
    if (*alive)
        _autoReadTickInFlight = false;
}

// ---- Writing --------------------------------------------------------------------------------

QCoro::Task<> MainWindowViewModel::WriteRegister(quint16 registerAddress, quint16 value, QString sendPrefix,
                                                 QString failureLine, std::function<QStringList()> successLines)
{
    const std::shared_ptr<bool> alive = _alive;
    QString failure;
    try {
        // The session covers the send line and the echo, the same as a read.
        auto session = co_await _serialPort->AcquireSessionAsync();
        if (!*alive)
            co_return;
        const std::optional<QByteArray> received = co_await LoggedExchange(
            &session, ModbusRtuService::BuildWriteSingleRegisterRequest(quint8(_deviceAddress), registerAddress, value),
            sendPrefix);
        if (!received)
            co_return;
        // The lock is released after the reply and before the echo is checked and logged.
        session.release();
        const QByteArray& response = *received;

        // The probe echoes what it stored; an echo of another register or value means the
        // write did not take.
        quint16 echoedRegister = 0;
        quint16 echoedValue = 0;
        // Success needs a parsed echo that matches both the register and the value. A write of
        // 65513 to the humidity offset is only reported as done if the echo carries 65513 back
        // from that same register.
        if (ModbusRtuService::ParseWriteSingleRegisterResponse(response, echoedRegister, echoedValue)
            && echoedRegister == registerAddress && echoedValue == value) {
            // The success lines are built only here, so a failed write never formats them.
            for (const QString& line : successLines())
                AddLog(line);
        } else {
            AddLog(failureLine, true);
        }
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    }
    // Thrown failures are logged as "failureLine: message", while a bad echo logs the failure line
    // alone.
    if (*alive)
        AddLog(failureLine + QStringLiteral(": ") + failure, true);
}

QCoro::Task<> MainWindowViewModel::WriteHumidityOffset()
{
    if (!RequireConnection())
        co_return;
    const QString failureLine = QStringLiteral("写入湿度校准失败");
    // The success line reports the offset that was sent, not one the user has typed since.
    const double offset = _humidityOffset;
    const std::optional<quint16> value = Prepare(failureLine, [offset] { return OffsetToRegisterValue(offset); });
    if (!value)
        co_return;
    co_await WriteRegister(ModbusRegisterAddress::HUMIDITY_OFFSET, *value, QStringLiteral("发送湿度校准: "), failureLine,
                           [offset] {
                               return QStringList{QStringLiteral("写入湿度校准成功: ") + FormatF1(offset)
                                                  + QStringLiteral("%RH")};
                           });
}

QCoro::Task<> MainWindowViewModel::WriteTemperatureOffset()
{
    if (!RequireConnection())
        co_return;
    const QString failureLine = QStringLiteral("写入温度校准失败");
    // The offset is copied for the same reason as in WriteHumidityOffset: the success line reports
    // the value that was sent.
    const double offset = _temperatureOffset;
    const std::optional<quint16> value = Prepare(failureLine, [offset] { return OffsetToRegisterValue(offset); });
    if (!value)
        co_return;
    co_await WriteRegister(ModbusRegisterAddress::TEMPERATURE_OFFSET, *value, QStringLiteral("发送温度校准: "),
                           failureLine, [offset] {
                               return QStringList{QStringLiteral("写入温度校准成功: ") + FormatF1(offset)
                                                  + QStringLiteral("℃")};
                           });
}

QCoro::Task<> MainWindowViewModel::WriteDeviceAddress()
{
    if (!RequireConnection())
        co_return;
    // The range is checked before any session, so 0 or 254 only logs the range error and nothing
    // is sent.
    if (_newDeviceAddress < 1 || _newDeviceAddress > 253) {
        AddLog(QStringLiteral("设备地址必须在1-253之间"), true);
        co_return;
    }
    const int address = _newDeviceAddress;
    co_await WriteRegister(ModbusRegisterAddress::DEVICE_ADDRESS, quint16(address),
                           QStringLiteral("发送设备地址: "), QStringLiteral("写入设备地址失败"), [address] {
                               return QStringList{QStringLiteral("写入设备地址成功: ") + QString::number(address),
                                                  QStringLiteral("警告: 设备地址已更改，下次通信请使用新地址！")};
                           });
}

QCoro::Task<> MainWindowViewModel::WriteBaudRate()
{
    if (!RequireConnection())
        co_return;
    const QString failureLine = QStringLiteral("写入波特率失败");
    // If the selected index is outside the option list, Prepare logs "failureLine: message" and
    // nothing is sent.
    const std::optional<Models::BaudRateOption> option = Prepare(failureLine, [this] { return OptionAt(_baudRateOptions, _selectedBaudRateIndex); });
    if (!option)
        co_return;
    const QString name = option->DisplayName();
    // The register gets the option's index, not the rate itself. ReadDeviceConfig reads the same
    // index back.
    co_await WriteRegister(ModbusRegisterAddress::BAUD_RATE, quint16(option->Index()), QStringLiteral("发送波特率配置: "),
                           failureLine, [&name] {
                               return QStringList{QStringLiteral("写入波特率成功: ") + name,
                                                  QStringLiteral("警告: 波特率已更改，下次连接请使用新波特率！")};
                           });
}

QCoro::Task<> MainWindowViewModel::WriteParity()
{
    if (!RequireConnection())
        co_return;
    const QString failureLine = QStringLiteral("写入校验位失败");
    // The parity register gets the option's Value, not its position in the list.
    const std::optional<Models::ParityOption> option = Prepare(failureLine, [this] { return OptionAt(_parityOptions, _selectedParityIndex); });
    if (!option)
        co_return;
    const QString name = option->DisplayName();
    co_await WriteRegister(ModbusRegisterAddress::PARITY, quint16(option->Value()), QStringLiteral("发送校验位配置: "),
                           failureLine, [&name] { return QStringList{QStringLiteral("写入校验位成功: ") + name}; });
}

QCoro::Task<> MainWindowViewModel::WriteStopBits()
{
    if (!RequireConnection())
        co_return;
    const QString failureLine = QStringLiteral("写入停止位失败");
    // Like parity, the stop-bits register gets the option's Value; a bad selection is logged
    // through Prepare.
    const std::optional<Models::StopBitsOption> option = Prepare(failureLine, [this] { return OptionAt(_stopBitsOptions, _selectedStopBitsIndex); });
    if (!option)
        co_return;
    const QString name = option->DisplayName();
    co_await WriteRegister(ModbusRegisterAddress::STOP_BITS, quint16(option->Value()), QStringLiteral("发送停止位配置: "),
                           failureLine, [&name] { return QStringList{QStringLiteral("写入停止位成功: ") + name}; });
}

} // namespace Velmora::ViewModels
