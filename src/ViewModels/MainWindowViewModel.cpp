/*
 * Builds the main window's view-model. The constructor creates the serial service, the chart
 * view-model and the list models, fills the option lists without notifications, then scans ports
 * and logs a start line. Commands are made lazily on first read, and each wraps one member
 * function. Connection requests come from the IsConnected hook, ToggleConnection, Connect and
 * Disconnect. All of them lead to ConnectInternal or DisconnectInternal, which open or close the
 * port and write the outcome back through SetIsConnectedFromConnection; _isConnectionChanging and
 * _inIsConnectedHook keep that write-back from re-entering the hook. Log lines are stamped on the
 * calling thread and appended on the object's thread through queued calls, capped at MaxLogLines.
 */
#include "ViewModels/MainWindowViewModel.h"

#include "Models/SerialOptions.h"
#include "Services/SerialErrors.h"
#include "Services/SerialPortService.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTime>
#include <QTimer>

namespace Velmora::ViewModels {

namespace SerialOptions = Models::SerialOptions;
using Services::SerialPortService;

namespace {
// The records as QML reads them: one gadget value per row.
template <typename Option>
QVariantList Variants(const QList<Option>& options)
{
    // Wraps each option record as a QVariant so QML gets a list of gadget values; an empty input
    // gives an empty list.
    QVariantList variants;
    for (const Option& option : options)
        variants.append(QVariant::fromValue(option));
    return variants;
}
} // namespace

QString MainWindowViewModel::ErrorMessage(const std::exception& error)
{
    // Serial errors carry their own message text; any other exception falls back to what(), read
    // as UTF-8.
    if (const auto* serialError = dynamic_cast<const Services::SerialError*>(&error))
        return serialError->message();
    return QString::fromUtf8(error.what());
}

QString MainWindowViewModel::FormatF1(double value)
{
    // Fixed point with one decimal in the user's locale, never with group separators.
    QLocale locale;
    // The flag is added to the locale's existing options rather than replacing them; e.g. 1234.56
    // gives 1234.6 (with the locale's decimal sign), not 1,234.6.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 1);
}

MainWindowViewModel::MainWindowViewModel(QObject* parent)
    : ViewModelBase(parent)
{
    // The initial values are stored without notifications; nobody listens yet.
    _serialPort = new SerialPortService(this);
    _chartViewModel = new ChartWindowViewModel(this);
    _availablePorts = new StringListModel(this);
    _selectedPort = QStringLiteral("COM1");
    _baudRates = SerialOptions::baudRates();
    // The local rate and the device-side index at _selectedBaudRateIndex both start from
    // DefaultBaudRateIndex.
    _selectedBaudRate = SerialOptions::BaudRateTable[SerialOptions::DefaultBaudRateIndex];
    _localParityOptions = SerialOptions::parityNames();
    _localDataBitsOptions = SerialOptions::dataBits();
    _selectedLocalDataBits = 8;
    _localStopBitsOptions = SerialOptions::stopBitsNames();
    _connectionStatus = QStringLiteral("未连接");
    _deviceAddress = 1;
    _lastUpdateTime = QStringLiteral("--");
    _snInfo = QStringLiteral("--");
    _typeId = QStringLiteral("--");
    _newDeviceAddress = 1;
    _selectedBaudRateIndex = SerialOptions::DefaultBaudRateIndex;
    _baudRateOptions = SerialOptions::baudRateOptions();
    _parityOptions = SerialOptions::parityOptions();
    _stopBitsOptions = SerialOptions::stopBitsOptions();
    // The QVariant lists are built once, after the records they copy have been filled.
    _baudRateOptionsList = Variants(_baudRateOptions);
    _parityOptionsList = Variants(_parityOptions);
    _stopBitsOptionsList = Variants(_stopBitsOptions);
    _logMessages = new StringListModel(this);
    _autoScroll = true;
    _autoReadInterval = 1000;

    // RefreshPorts may replace the COM1 default through the notifying setter. Its log line is
    // queued first, so it lands before the start message.
    RefreshPorts();
    AddLog(QStringLiteral("程序启动，准备连接设备..."));
}

MainWindowViewModel::~MainWindowViewModel()
{
    // Coroutines still in flight see this and stop touching the object.
    *_alive = false;
    // The timer may still be null here.
    if (_autoReadTimer)
        _autoReadTimer->stop();
}

// ---- Commands ---------------------------------------------------------------------------

Command* MainWindowViewModel::MakeCommand(Command*& slot, void (MainWindowViewModel::*body)())
{
    // The command is created on the first request and parented to this object, so later calls
    // return the same object and it is deleted with the view-model.
    if (!slot)
        slot = new RelayCommand([this, body] { (this->*body)(); }, {}, this);
    return slot;
}

Command* MainWindowViewModel::MakeAsyncCommand(Command*& slot, QCoro::Task<> (MainWindowViewModel::*body)())
{
    // The lambda only calls the member coroutine and returns its task, as AsyncRelayCommand
    // requires, so nothing of the lambda is used after the coroutine's first wait.
    if (!slot)
        slot = new AsyncRelayCommand([this, body] { return (this->*body)(); }, this);
    return slot;
}

Command* MainWindowViewModel::RefreshPortsCommand()
{
    return MakeCommand(refreshPortsCommand, &MainWindowViewModel::RefreshPorts);
}

Command* MainWindowViewModel::ToggleConnectionCommand()
{
    return MakeCommand(toggleConnectionCommand, &MainWindowViewModel::ToggleConnection);
}

Command* MainWindowViewModel::ClearLogCommand()
{
    return MakeCommand(clearLogCommand, &MainWindowViewModel::ClearLog);
}

Command* MainWindowViewModel::ReadSensorDataCommand()
{
    return MakeAsyncCommand(readSensorDataCommand, &MainWindowViewModel::ReadSensorData);
}

Command* MainWindowViewModel::ReadCalibrationCommand()
{
    return MakeAsyncCommand(readCalibrationCommand, &MainWindowViewModel::ReadCalibration);
}

Command* MainWindowViewModel::ReadDeviceConfigCommand()
{
    return MakeAsyncCommand(readDeviceConfigCommand, &MainWindowViewModel::ReadDeviceConfig);
}

Command* MainWindowViewModel::ReadDeviceInfoCommand()
{
    return MakeAsyncCommand(readDeviceInfoCommand, &MainWindowViewModel::ReadDeviceInfo);
}

Command* MainWindowViewModel::WriteHumidityOffsetCommand()
{
    return MakeAsyncCommand(writeHumidityOffsetCommand, &MainWindowViewModel::WriteHumidityOffset);
}

Command* MainWindowViewModel::WriteTemperatureOffsetCommand()
{
    return MakeAsyncCommand(writeTemperatureOffsetCommand, &MainWindowViewModel::WriteTemperatureOffset);
}

Command* MainWindowViewModel::WriteDeviceAddressCommand()
{
    return MakeAsyncCommand(writeDeviceAddressCommand, &MainWindowViewModel::WriteDeviceAddress);
}

Command* MainWindowViewModel::WriteBaudRateCommand()
{
    return MakeAsyncCommand(writeBaudRateCommand, &MainWindowViewModel::WriteBaudRate);
}

Command* MainWindowViewModel::WriteParityCommand()
{
    return MakeAsyncCommand(writeParityCommand, &MainWindowViewModel::WriteParity);
}

Command* MainWindowViewModel::WriteStopBitsCommand()
{
    return MakeAsyncCommand(writeStopBitsCommand, &MainWindowViewModel::WriteStopBits);
}

// ---- Ports and log ------------------------------------------------------------------------

void MainWindowViewModel::RefreshPorts()
{
    // The model is cleared and refilled from a fresh scan. An empty scan leaves it empty and keeps
    // the current selection, e.g. the initial COM1.
    _availablePorts->clear();
    const QStringList ports = SerialPortService::GetAvailablePorts();
    for (const QString& port : ports)
        _availablePorts->append(port);

    // The selection moves only when at least one port is found and the selection is not among
    // them. With COM3 and COM4 found, COM1 becomes COM3; with COM1 listed, it stays.
    bool selectedListed = false;
    for (const QString& port : ports)
        selectedListed = selectedListed || PropertyEquality::same(port, _selectedPort);
    if (!ports.isEmpty() && !selectedListed)
        setSelectedPort(ports.first());

    AddLog(QStringLiteral("刷新串口列表，找到 ") + QString::number(ports.size()) + QStringLiteral(" 个串口"));
}

void MainWindowViewModel::AddLog(QString message, bool isError)
{
    // The stamp is taken before queuing, so it records when AddLog was called, not when the line
    // is appended.
    QString line = QStringLiteral("[") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                   + QStringLiteral("] ");
    if (isError)
        line += QStringLiteral("❌ ");
    line += message;
    // Always queued, also on the GUI thread: lines land in the order they were queued.
    QMetaObject::invokeMethod(this, [this, line] { AppendLogLine(line); }, Qt::QueuedConnection);
}

void MainWindowViewModel::AppendLogLine(const QString& line)
{
    _logMessages->append(line);
    // Trimming after each append keeps at most MaxLogLines (500) lines: the 501st append drops the
    // oldest.
    if (_logMessages->count() > MaxLogLines)
        _logMessages->removeFirst();
}

void MainWindowViewModel::ClearLog()
{
    // The clear is immediate, but lines queued before it are still appended afterwards, ahead of
    // this confirmation line.
    _logMessages->clear();
    AddLog(QStringLiteral("日志已清空"));
}

void MainWindowViewModel::Dispose()
{
    // Auto-read is stopped before the port is closed.
    StopAutoRead();
    _serialPort->Dispose();
}

// ---- Connection -----------------------------------------------------------------------------

void MainWindowViewModel::OnIsConnectedChanged(bool value)
{
    // Runs when IsConnected is set from outside. A call made while a connect or disconnect is
    // under way returns without acting, which keeps SetIsConnectedFromConnection's write-back from
    // recursing into the hook.
    if (_isConnectionChanging)
        return;
    _isConnectionChanging = true;
    _inIsConnectedHook = true;
    // The guard resets both flags on every exit from the hook.
    const auto done = qScopeGuard([this] {
        _inIsConnectedHook = false;
        _isConnectionChanging = false;
    });
    // The request is compared with the port's real state, not the stored flag, so setting true on
    // an open port does nothing.
    const bool open = _serialPort->IsOpen();
    if (value && !open)
        ConnectInternal();
    else if (!value && open)
        DisconnectInternal();
}

void MainWindowViewModel::SetIsConnectedFromConnection(bool value)
{
    // Saving and restoring the flag lets this run both inside the hook (flag already true) and
    // from ToggleConnection (flag false), leaving it as it found it. While the flag is true, the
    // setter's hook returns at once.
    const bool wasChanging = _isConnectionChanging;
    _isConnectionChanging = true;
    if (_inIsConnectedHook) {
        // The setter that ran the hook is still on the stack and raises the changed
        // notification next; storing here makes it report the final value, once.
        _isConnected = value;
    } else {
        setIsConnected(value);
    }
    _isConnectionChanging = wasChanging;
}

void MainWindowViewModel::ToggleConnection()
{
    // Goes by the stored flag; a failed connect has already written false back, so the next toggle
    // tries to connect again.
    if (_isConnected)
        DisconnectInternal();
    else
        ConnectInternal();
}

void MainWindowViewModel::Connect()
{
    ConnectInternal();
}

void MainWindowViewModel::Disconnect()
{
    DisconnectInternal();
}

QString MainWindowViewModel::LocalParityText() const
{
    // Indexes other than 1 and 2 open the port without parity, and say so.
    if (_selectedLocalParityIndex >= 0 && _selectedLocalParityIndex < _localParityOptions.size())
        return _localParityOptions.at(_selectedLocalParityIndex);
    // An index outside the list, including a negative one, shows the first name.
    return _localParityOptions.at(0);
}

QString MainWindowViewModel::LocalStopBitsText() const
{
    // Only index 1 reads as two stop bits; every other index shows 1, matching the one stop bit
    // ConnectInternal opens with.
    return _selectedLocalStopBitsIndex == 1 ? QStringLiteral("2") : QStringLiteral("1");
}

void MainWindowViewModel::ConnectInternal()
{
    QString failure;
    try {
        // Index 1 opens with odd parity and 2 with even; every other index opens with none.
        const QSerialPort::Parity parity = _selectedLocalParityIndex == 1   ? QSerialPort::OddParity
                                           : _selectedLocalParityIndex == 2 ? QSerialPort::EvenParity
                                                                            : QSerialPort::NoParity;
        const QSerialPort::StopBits stopBits =
            _selectedLocalStopBitsIndex == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
        // Open may throw, and then nothing below runs, so the flag, status and log change only
        // after the port has opened. With COM3, 9600 baud, 8 data bits, parity name P and stop
        // index 0, the status reads 已连接 - COM3@9600,8,P,1.
        _serialPort->Open(_selectedPort, _selectedBaudRate, parity, _selectedLocalDataBits, stopBits);

        SetIsConnectedFromConnection(true);
        const QString parityText = LocalParityText();
        const QString stopBitsText = LocalStopBitsText();
        setConnectionStatus(QStringLiteral("已连接 - ") + _selectedPort + QStringLiteral("@")
                            + QString::number(_selectedBaudRate) + QStringLiteral(",")
                            + QString::number(_selectedLocalDataBits) + QStringLiteral(",") + parityText
                            + QStringLiteral(",") + stopBitsText);
        AddLog(QStringLiteral("串口连接成功: ") + _selectedPort + QStringLiteral(", ")
               + QString::number(_selectedBaudRate) + QStringLiteral("bps, 数据位:")
               + QString::number(_selectedLocalDataBits) + QStringLiteral(", 校验:") + parityText
               + QStringLiteral(", 停止位:") + stopBitsText);
        return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }

    // Leave nothing open behind a switch that reads off.
    try {
        // Close is tried even after a failed open, and its own errors are swallowed, so the logged
        // failure is the open error.
        _serialPort->Close();
    } catch (...) {
    }
    // Writing false back turns a switch the user set on back off.
    SetIsConnectedFromConnection(false);
    // The status follows the switch, also after a failed disconnect had left the old text.
    setConnectionStatus(QStringLiteral("未连接"));
    AddLog(QStringLiteral("串口连接失败: ") + failure, true);
}

void MainWindowViewModel::DisconnectInternal()
{
    QString failure;
    try {
        // Going through the notifying setter lets AutoRead's listeners and hook see the change
        // before the port closes.
        setAutoRead(false);
        _serialPort->Close();
        SetIsConnectedFromConnection(false);
        setConnectionStatus(QStringLiteral("未连接"));
        AddLog(QStringLiteral("串口已断开"));
        return;
    } catch (const std::exception& error) {
        failure = ErrorMessage(error);
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    // A failed disconnect changes neither the connected flag nor the status; only this error line
    // is logged.
    AddLog(QStringLiteral("断开串口失败: ") + failure, true);
}

} // namespace Velmora::ViewModels
