#pragma once

#include "Models/BaudRateOption.h"
#include "Models/ParityOption.h"
#include "Models/StopBitsOption.h"
#include "Services/SerialPortService.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/Commands.h"
#include "ViewModels/StringListModel.h"
#include "ViewModels/ViewModelBase.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// An unsigned 8- or 16-bit register value carried as int for QML; a setter given a value
// outside 0..maximum ignores it, so nothing ever wraps.
#define VELMORA_MAINVM_RANGED(Name, field, maximum)                                                        \
    Q_PROPERTY(int Name READ Name WRITE set##Name NOTIFY Name##Changed)                                    \
public:                                                                                                    \
    int Name() const { return field; }                                                                     \
    void set##Name(const int& value)                                                                       \
    {                                                                                                      \
        if (value < 0 || value > (maximum))                                                                \
            return;                                                                                        \
        SetProperty(field, value, #Name, this, &MainWindowViewModel::Name##Changing,                       \
                    &MainWindowViewModel::Name##Changed);                                                  \
    }                                                                                                      \
    Q_SIGNAL void Name##Changing();                                                                        \
    Q_SIGNAL void Name##Changed();                                                                         \
                                                                                                           \
private:

// A command property: the command object is made at the first read and kept.
#define VELMORA_MAINVM_COMMAND(Name)                                                                       \
    Q_PROPERTY(Velmora::ViewModels::Command* Name##Command READ Name##Command CONSTANT)                    \
public:                                                                                                    \
    Velmora::ViewModels::Command* Name##Command();                                                         \
                                                                                                           \
private:

namespace Velmora::ViewModels {

// The main window's state: host line settings and connection, the probe's readings and
// settings, the option lists of the combo boxes, the device commands and the communication log.
// Lives on the GUI thread; AddLog may be called from any thread.
// The base is spelled in full: Qt 6.4's QML type registrar loses an unqualified one.
class MainWindowViewModel : public Velmora::ViewModels::ViewModelBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("App creates it and hands it to the main window.")

    VELMORA_READONLY(Velmora::ViewModels::ChartWindowViewModel*, ChartViewModel, _chartViewModel)
    VELMORA_READONLY(Velmora::ViewModels::StringListModel*, AvailablePorts, _availablePorts)
    VELMORA_OBSERVABLE(QString, SelectedPort, _selectedPort)
    VELMORA_OBSERVABLE(QList<int>, BaudRates, _baudRates)
    VELMORA_OBSERVABLE(int, SelectedBaudRate, _selectedBaudRate)
    VELMORA_READONLY(QStringList, LocalParityOptions, _localParityOptions)
    VELMORA_OBSERVABLE(int, SelectedLocalParityIndex, _selectedLocalParityIndex)
    VELMORA_READONLY(QList<int>, LocalDataBitsOptions, _localDataBitsOptions)
    VELMORA_OBSERVABLE(int, SelectedLocalDataBits, _selectedLocalDataBits)
    VELMORA_READONLY(QStringList, LocalStopBitsOptions, _localStopBitsOptions)
    VELMORA_OBSERVABLE(int, SelectedLocalStopBitsIndex, _selectedLocalStopBitsIndex)
    VELMORA_OBSERVABLE_HOOKED(bool, IsConnected, _isConnected)
    VELMORA_OBSERVABLE(QString, ConnectionStatus, _connectionStatus)
    VELMORA_MAINVM_RANGED(DeviceAddress, _deviceAddress, 255)
    VELMORA_OBSERVABLE(double, Humidity, _humidity)
    VELMORA_OBSERVABLE(double, Temperature, _temperature)
    VELMORA_OBSERVABLE(QString, LastUpdateTime, _lastUpdateTime)
    VELMORA_OBSERVABLE(double, HumidityOffset, _humidityOffset)
    VELMORA_OBSERVABLE(double, TemperatureOffset, _temperatureOffset)
    VELMORA_MAINVM_RANGED(DeviceAddressRead, _deviceAddressRead, 65535)
    VELMORA_MAINVM_RANGED(BaudRateIndexRead, _baudRateIndexRead, 65535)
    VELMORA_MAINVM_RANGED(DataBitsRead, _dataBitsRead, 65535)
    VELMORA_MAINVM_RANGED(ParityRead, _parityRead, 65535)
    VELMORA_MAINVM_RANGED(StopBitsRead, _stopBitsRead, 65535)
    VELMORA_OBSERVABLE(QString, SnInfo, _snInfo)
    VELMORA_OBSERVABLE(QString, TypeId, _typeId)
    VELMORA_MAINVM_RANGED(NewDeviceAddress, _newDeviceAddress, 255)
    VELMORA_OBSERVABLE(int, SelectedBaudRateIndex, _selectedBaudRateIndex)
    VELMORA_OBSERVABLE(int, SelectedParityIndex, _selectedParityIndex)
    VELMORA_OBSERVABLE(int, SelectedStopBitsIndex, _selectedStopBitsIndex)
    VELMORA_READONLY(QVariantList, BaudRateOptions, _baudRateOptionsList)
    VELMORA_READONLY(QVariantList, ParityOptions, _parityOptionsList)
    VELMORA_READONLY(QVariantList, StopBitsOptions, _stopBitsOptionsList)
    VELMORA_READONLY(Velmora::ViewModels::StringListModel*, LogMessages, _logMessages)
    VELMORA_OBSERVABLE(bool, AutoScroll, _autoScroll)
    VELMORA_OBSERVABLE_HOOKED(bool, AutoRead, _autoRead)
    VELMORA_OBSERVABLE(int, AutoReadInterval, _autoReadInterval)

    VELMORA_MAINVM_COMMAND(RefreshPorts)
    VELMORA_MAINVM_COMMAND(ToggleConnection)
    VELMORA_MAINVM_COMMAND(ReadSensorData)
    VELMORA_MAINVM_COMMAND(ReadCalibration)
    VELMORA_MAINVM_COMMAND(ReadDeviceConfig)
    VELMORA_MAINVM_COMMAND(ReadDeviceInfo)
    VELMORA_MAINVM_COMMAND(WriteHumidityOffset)
    VELMORA_MAINVM_COMMAND(WriteTemperatureOffset)
    VELMORA_MAINVM_COMMAND(WriteDeviceAddress)
    VELMORA_MAINVM_COMMAND(WriteBaudRate)
    VELMORA_MAINVM_COMMAND(WriteParity)
    VELMORA_MAINVM_COMMAND(WriteStopBits)
    VELMORA_MAINVM_COMMAND(ClearLog)

public:
    explicit MainWindowViewModel(QObject* parent = nullptr);
    ~MainWindowViewModel() override;

    // Appends "[HH:mm:ss.fff] " (+ "❌ " for an error) + message to the log. The stamp is taken
    // here, on the calling thread; the append is queued to the GUI thread. Any thread.
    Q_INVOKABLE void AddLog(QString message, bool isError = false);

    // Stops auto-read and closes the port; changes no property.
    Q_INVOKABLE void Dispose();

    // A calibration offset as its register value: value x 10 cut toward zero, as a signed 16-bit
    // register. Throws std::out_of_range for NaN, infinity and anything beyond -3276.8..3276.7.
    static quint16 OffsetToRegisterValue(double offset);

private:
    static constexpr int MaxLogLines = 500;
    static constexpr int MinimumAutoReadInterval = 100;

    // The text of an error for a log line.
    static QString ErrorMessage(const std::exception& error);
    // "F1": one decimal in the user's locale, no group separators.
    static QString FormatF1(double value);

    void RefreshPorts();
    void ClearLog();
    void AppendLogLine(const QString& line);

    // Connection control.
    void OnIsConnectedChanged(bool value);
    void ToggleConnection();
    void Connect();
    void Disconnect();
    void ConnectInternal();
    void DisconnectInternal();
    void SetIsConnectedFromConnection(bool value);
    QString LocalParityText() const;
    QString LocalStopBitsText() const;

    // Device commands: the connection test that comes first, a step that can refuse the command
    // before anything is sent (its error becomes the failure line), and one exchange with its send
    // and receive lines next to each other. The exchanges complete with no value when the
    // view-model was destroyed meanwhile.
    bool RequireConnection();
    template <typename Step>
    auto Prepare(const QString& failureLine, Step step) -> std::optional<decltype(step())>;
    QCoro::Task<std::optional<QByteArray>> LoggedExchange(Services::SerialPortService::Session* session,
                                                          QByteArray request, QString sendPrefix);
    QCoro::Task<std::optional<QByteArray>> ReadRegisters(quint16 startAddress, quint16 count);
    QCoro::Task<std::optional<QList<quint16>>> ReadValues(quint16 startAddress, quint16 count, QString failureLine);

    // Reading commands and auto-read.
    QCoro::Task<> ReadSensorData();
    QCoro::Task<> ReadCalibration();
    QCoro::Task<> ReadDeviceConfig();
    QCoro::Task<> ReadDeviceInfo();
    void OnAutoReadChanged(bool value);
    void StartAutoRead();
    void StopAutoRead();
    void OnAutoReadTick();
    QCoro::Task<> RunAutoReadTick();

    // Writing commands.
    QCoro::Task<> WriteHumidityOffset();
    QCoro::Task<> WriteTemperatureOffset();
    QCoro::Task<> WriteDeviceAddress();
    QCoro::Task<> WriteBaudRate();
    QCoro::Task<> WriteParity();
    QCoro::Task<> WriteStopBits();
    // successLines runs before the caller resumes. GCC 12 destroys a lambda written inside a
    // co_await expression twice, so the callers' lambdas capture nothing with a destructor
    // (plain values, references, this).
    QCoro::Task<> WriteRegister(quint16 registerAddress, quint16 value, QString sendPrefix, QString failureLine,
                                std::function<QStringList()> successLines);

    // The command in slot, made at the first call.
    Command* MakeCommand(Command*& slot, void (MainWindowViewModel::*body)());
    Command* MakeAsyncCommand(Command*& slot, QCoro::Task<> (MainWindowViewModel::*body)());

    Services::SerialPortService* _serialPort = nullptr;
    QTimer* _autoReadTimer = nullptr;
    bool _autoReadTickInFlight = false;
    // False from the start of destruction on; coroutines check it after every wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    ChartWindowViewModel* _chartViewModel = nullptr;
    StringListModel* _availablePorts = nullptr;
    QString _selectedPort;
    QList<int> _baudRates;
    int _selectedBaudRate = 0;
    QStringList _localParityOptions;
    int _selectedLocalParityIndex = 0;
    QList<int> _localDataBitsOptions;
    int _selectedLocalDataBits = 0;
    QStringList _localStopBitsOptions;
    int _selectedLocalStopBitsIndex = 0;
    bool _isConnected = false;
    bool _isConnectionChanging = false;
    // True while the IsConnected setter runs its hook: the outer setter then raises the one
    // changed notification, after the hook has stored the final value.
    bool _inIsConnectedHook = false;
    QString _connectionStatus;
    int _deviceAddress = 0;
    double _humidity = 0;
    double _temperature = 0;
    QString _lastUpdateTime;
    double _humidityOffset = 0;
    double _temperatureOffset = 0;
    int _deviceAddressRead = 0;
    int _baudRateIndexRead = 0;
    int _dataBitsRead = 0;
    int _parityRead = 0;
    int _stopBitsRead = 0;
    QString _snInfo;
    QString _typeId;
    int _newDeviceAddress = 0;
    int _selectedBaudRateIndex = 0;
    int _selectedParityIndex = 0;
    int _selectedStopBitsIndex = 0;
    QList<Models::BaudRateOption> _baudRateOptions;
    QList<Models::ParityOption> _parityOptions;
    QList<Models::StopBitsOption> _stopBitsOptions;
    QVariantList _baudRateOptionsList;
    QVariantList _parityOptionsList;
    QVariantList _stopBitsOptionsList;
    StringListModel* _logMessages = nullptr;
    bool _autoScroll = false;
    bool _autoRead = false;
    int _autoReadInterval = 0;

    Command* refreshPortsCommand = nullptr;
    Command* toggleConnectionCommand = nullptr;
    Command* readSensorDataCommand = nullptr;
    Command* readCalibrationCommand = nullptr;
    Command* readDeviceConfigCommand = nullptr;
    Command* readDeviceInfoCommand = nullptr;
    Command* writeHumidityOffsetCommand = nullptr;
    Command* writeTemperatureOffsetCommand = nullptr;
    Command* writeDeviceAddressCommand = nullptr;
    Command* writeBaudRateCommand = nullptr;
    Command* writeParityCommand = nullptr;
    Command* writeStopBitsCommand = nullptr;
    Command* clearLogCommand = nullptr;
};

} // namespace Velmora::ViewModels
