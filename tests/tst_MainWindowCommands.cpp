// The main view-model's reading and writing commands and auto-read, against the simulated
// probe on a pseudo-terminal, driven through the meta-object names as the views drive them.

#include "ProbeSimulator.h"
#include "ViewModelHelpers.h"

#include "ViewModels/Commands.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/StringListModel.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Velmora::Testing;
using Velmora::ViewModels::AsyncRelayCommand;
using Velmora::ViewModels::Command;
using Velmora::ViewModels::MainWindowViewModel;
using Velmora::ViewModels::StringListModel;

namespace {

// How the probe answers the next command.
struct ProbeSetup
{
    // Register address to value; Apply stores each entry in the simulator with setRegister before
    // the command runs, so a row can set only the registers it reads or checks.
    QMap<quint16, quint16> registers;
    QByteArray rawAnswer; // sent instead of the next computed answer
    // Apply passes this on every time, so a default setup also turns silence off again; the silent
    // rows expect an empty received line and then a failure line.
    bool silent = false;
    // Passed to the simulator as a quint8; the rows that leave it at 0 expect normal answers, and
    // the rows with 2 expect the answer 01 83 02 C0 F1.
    int exceptionCode = 0;
    // The "sensor other slave" row sets 2 and expects an answer that starts with 02; rows that
    // keep -1 expect answers from address 01.
    int answerAddress = -1;
};

// The probe sends these bytes instead of its next answer.
ProbeSetup RawAnswer(const QByteArray& bytes)
{
    // Only rawAnswer is set, so silence, exception code and answer address stay at the values a
    // default setup gives.
    ProbeSetup setup;
    setup.rawAnswer = bytes;
    return setup;
}

} // namespace

// Lets ProbeSetup be a QTest column type for addColumn and QFETCH. The macro has to be at global
// scope, which is why the anonymous namespace is closed around it and opened again.
Q_DECLARE_METATYPE(ProbeSetup)

namespace {

// Matches a time of day such as 14:05:09. readCommands checks LastUpdateTime against it when a row
// expects "<now>", because the real time of the read cannot be known ahead.
const QRegularExpression TimeOfDay(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));

// Writes bytes the way the log shows them, upper case and separated by spaces: the bytes 0x01 0xc4
// become "01 C4".
QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A frame given in hexadecimal, with its CRC appended.
QByteArray Frame(const char* hex)
{
    // Rows can name a frame by its payload alone. For example, Frame("018602") is the bytes 01 86
    // 02 followed by the two CRC bytes the simulator computes for them.
    return ProbeSimulator::withCrc(QByteArray::fromHex(hex));
}

// The log line the view-model writes for an answer it got.
QString Received(const QByteArray& frame)
{
    return QStringLiteral("接收: ") + Hex(frame);
}

// Registers go in first and then the optional raw answer. Silence, exception code and answer
// address are set on every call, even when they hold their defaults. An empty rawAnswer means the
// simulator computes its answer.
void Apply(ProbeSimulator& sim, const ProbeSetup& setup)
{
    for (auto it = setup.registers.cbegin(); it != setup.registers.cend(); ++it)
        sim.setRegister(it.key(), it.value());
    if (!setup.rawAnswer.isEmpty())
        sim.replaceNextAnswer(setup.rawAnswer);
    sim.setSilent(setup.silent);
    sim.setExceptionCode(quint8(setup.exceptionCode));
    sim.setAnswerAddress(setup.answerAddress);
}

// The simulated probe with a view-model connected to it, the log emptied.
struct Rig
{
    // Declared before vm, so vm is destroyed first and its port closes while the simulator still
    // exists.
    ProbeSimulator sim;
    // Held through a pointer so destroyWithCommandsInFlight can destroy the view-model with
    // reset() while the simulator lives on.
    std::unique_ptr<MainWindowViewModel> vm = std::make_unique<MainWindowViewModel>();

    Rig()
    {
        vm->setProperty("SelectedPort", sim.devicePath());
        vm->setProperty("IsConnected", true);
        // Drops the connect line, so a row's expected log holds only the lines of its own command.
        clearLog(*vm);
    }
};

// Values every reading row starts from, so a row shows what its command changed.
QVariantMap Preset()
{
    // Each value differs from anything a command would produce (for example 1.5 against the read
    // 60.3, or "old" against a serial number), so a property that wrongly changes or wrongly stays
    // shows. DeviceAddress 1 makes every request start with 01.
    return {{u"Humidity"_qs, 1.5},       {u"Temperature"_qs, 2.5},        {u"LastUpdateTime"_qs, u"old"_qs},
            {u"HumidityOffset"_qs, 3.5}, {u"TemperatureOffset"_qs, 4.5},  {u"DeviceAddressRead"_qs, 7},
            {u"BaudRateIndexRead"_qs, 7}, {u"DataBitsRead"_qs, 7},        {u"ParityRead"_qs, 7},
            {u"StopBitsRead"_qs, 7},     {u"SnInfo"_qs, u"old"_qs},       {u"TypeId"_qs, u"old"_qs},
            {u"DeviceAddress"_qs, 1}};
}

// Packs ten bytes into five big-endian registers at 0x2000 to 0x2004: "4131..." puts 0x4131 into
// 0x2000. The hex must give at least ten bytes, because at() is called up to index 9.
QMap<quint16, quint16> SerialRegisters(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QMap<quint16, quint16> registers;
    for (int i = 0; i < 5; ++i)
        registers.insert(quint16(0x2000 + i), quint16((quint8(bytes.at(2 * i)) << 8) | quint8(bytes.at(2 * i + 1))));
    return registers;
}

// The ten commands that talk to the probe, by the property names the views use.
const char* const AllCommands[] = {"ReadSensorDataCommand",      "ReadCalibrationCommand",
                                   "ReadDeviceConfigCommand",    "ReadDeviceInfoCommand",
                                   "WriteHumidityOffsetCommand", "WriteTemperatureOffsetCommand",
                                   "WriteDeviceAddressCommand",  "WriteBaudRateCommand",
                                   "WriteParityCommand",         "WriteStopBitsCommand"};

} // namespace

// Each slot builds its own simulator and view-model, so no probe state or log lines carry over
// from one test to the next.
class TestMainWindowCommands : public QObject
{
    Q_OBJECT
private slots:
    // Disconnected, every device command writes one error line and sends nothing,
    // whatever the new address.
    void commandsNeedAConnection()
    {
        // IsConnected is never set here, so the view-model has no open port.
        ProbeSimulator sim;
        MainWindowViewModel vm;
        vm.setProperty("SelectedPort", sim.devicePath());
        // Address 0 and baud-rate index 8 are refused with their own messages when connected (see
        // the writeCommands rows). Here the connection error comes instead, so the connection
        // check runs before the value checks.
        vm.setProperty("NewDeviceAddress", 0);
        vm.setProperty("SelectedBaudRateIndex", 8);
        clearLog(vm);
        for (const char* name : AllCommands) {
            runCommand(vm, name);
            QCOMPARE(logMessages(vm), QStringList{u"❌ 请先连接串口"_qs});
            clearLog(vm);
        }
        // Nothing reached the simulator for any of the ten commands.
        QCOMPARE(sim.requestCount(), 0);
    }

    // "changed" maps a property to its expected value after the command, and "<now>" stands for a
    // time of day. Properties not listed must keep their Preset values. "chartPoints" is the
    // number of points the chart must hold afterwards.
    void readCommands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<ProbeSetup>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QVariantMap>("changed");
        QTest::addColumn<int>("chartPoints");

        // Address 01, function 03, start register 0x0000, count 2, then the CRC. The lines below
        // differ in start and count: 0x1000/2, 0x0100/5, 0x2000/5 and 0x2005/2.
        const QString sensorRequest = u"发送: 01 03 00 00 00 02 C4 0B"_qs;
        const QString calibrationRequest = u"发送: 01 03 10 00 00 02 C0 CB"_qs;
        const QString configRequest = u"发送: 01 03 01 00 00 05 84 35"_qs;
        const QString snRequest = u"读取SN: 01 03 20 00 00 05 8E 09"_qs;
        const QString typeRequest = u"读取TypeID: 01 03 20 05 00 02 DF CA"_qs;
        // The default type-ID registers: byte count 4, registers 0x0102 and 0xABCD, then the CRC.
        const QString typeAnswer = u"接收: 01 03 04 01 02 AB CD E4 AA"_qs;
        // An exception answer: function 03 with its high bit set (0x83), code 02, and the CRC C0
        // F1.
        const QByteArray exception02 = QByteArray::fromHex("018302C0F1");
        // A well-formed answer that carries only one register, 0x1234, where the sensor and
        // calibration reads ask for two.
        const QByteArray oneRegister = QByteArray::fromHex("0103021234B533");

        ProbeSetup defaults;
        ProbeSetup silent;
        silent.silent = true;
        // A setup that changes only the given registers.
        auto registers = [](QMap<quint16, quint16> values) {
            ProbeSetup setup;
            setup.registers = values;
            return setup;
        };
        // A setup whose probe answers every request with the given exception code.
        auto exception = [](int code) {
            ProbeSetup setup;
            setup.exceptionCode = code;
            return setup;
        };
        ProbeSetup otherSlave;
        otherSlave.answerAddress = 2;

        // Humidity and temperature.
        QTest::newRow("sensor 60.3 / 24.3")
            << QByteArray("ReadSensorDataCommand") << defaults
            << QStringList{sensorRequest, u"接收: 01 03 04 02 5B 00 F3 CA 1D"_qs, u"读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"_qs}
            << QVariantMap{{u"Humidity"_qs, 60.3}, {u"Temperature"_qs, 24.3}, {u"LastUpdateTime"_qs, u"<now>"_qs}} << 1;
        // Humidity is taken as unsigned and temperature as signed: 0xFF9C is 65436 tenths, so
        // humidity is 6543.6, and it is also -100 tenths, so temperature is -10.0.
        QTest::newRow("sensor 0xFF9C both")
            << QByteArray("ReadSensorDataCommand") << registers({{0x0000, 0xFF9C}, {0x0001, 0xFF9C}})
            << QStringList{sensorRequest, Received(Frame("010304FF9CFF9C")), u"读取成功 - 湿度: 6543.6%RH, 温度: -10.0℃"_qs}
            << QVariantMap{{u"Humidity"_qs, 6543.6}, {u"Temperature"_qs, -10.0}, {u"LastUpdateTime"_qs, u"<now>"_qs}} << 1;
        // The answer comes from slave 2 to a request for slave 1 and is still taken.
        QTest::newRow("sensor other slave")
            << QByteArray("ReadSensorDataCommand") << otherSlave
            << QStringList{sensorRequest, Received(Frame("020304025B00F3")), u"读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"_qs}
            << QVariantMap{{u"Humidity"_qs, 60.3}, {u"Temperature"_qs, 24.3}, {u"LastUpdateTime"_qs, u"<now>"_qs}} << 1;
        // A silent probe gives an empty received line after the time-out; nothing changes and the
        // chart gets no point.
        QTest::newRow("sensor silent") << QByteArray("ReadSensorDataCommand") << silent
                                       << QStringList{sensorRequest, u"接收: "_qs, u"❌ 解析响应失败"_qs} << QVariantMap{}
                                       << 0;
        // The last CRC byte is 1E where the correct frame ends in 1D, so the frame is refused.
        QTest::newRow("sensor bad crc") << QByteArray("ReadSensorDataCommand") << RawAnswer(QByteArray::fromHex("010304025B00F3CA1E"))
                                        << QStringList{sensorRequest, u"接收: 01 03 04 02 5B 00 F3 CA 1E"_qs, u"❌ 解析响应失败"_qs}
                                        << QVariantMap{} << 0;
        // Code 02 is reported by name.
        QTest::newRow("sensor exception") << QByteArray("ReadSensorDataCommand") << exception(2)
                                          << QStringList{sensorRequest, u"接收: 01 83 02 C0 F1"_qs, u"❌ 异常响应: 非法数据地址"_qs}
                                          << QVariantMap{} << 0;
        // A code without a name is shown in hexadecimal, as 0x0B.
        QTest::newRow("sensor unknown exception")
            << QByteArray("ReadSensorDataCommand") << exception(0x0B)
            << QStringList{sensorRequest, Received(Frame("01830B")), u"❌ 异常响应: 未知异常码: 0x0B"_qs} << QVariantMap{} << 0;
        // The CRC bytes are 00 00 where the correct frame ends in C0 F1, and the exception is
        // still reported by name.
        QTest::newRow("sensor exception bad crc")
            << QByteArray("ReadSensorDataCommand") << RawAnswer(QByteArray::fromHex("0183020000"))
            << QStringList{sensorRequest, u"接收: 01 83 02 00 00"_qs, u"❌ 异常响应: 非法数据地址"_qs} << QVariantMap{} << 0;
        // A short answer gives no error line and no success line; the properties keep their
        // presets and the chart gets no point.
        QTest::newRow("sensor one register") << QByteArray("ReadSensorDataCommand") << RawAnswer(oneRegister)
                                             << QStringList{sensorRequest, u"接收: 01 03 02 12 34 B5 33"_qs}
                                             << QVariantMap{} << 0;

        // Calibration offsets.
        QTest::newRow("calibration -1.2 / 0.5")
            << QByteArray("ReadCalibrationCommand") << registers({{0x1000, 0xFFF4}, {0x1001, 0x0005}})
            << QStringList{calibrationRequest, Received(Frame("010304FFF40005")),
                           u"读取校准值成功 - 湿度偏移: -1.2, 温度偏移: 0.5"_qs}
            << QVariantMap{{u"HumidityOffset"_qs, -1.2}, {u"TemperatureOffset"_qs, 0.5}} << 0;
        // Where the sensor read names the exception, the calibration read writes only its own
        // parse failure line.
        QTest::newRow("calibration exception")
            << QByteArray("ReadCalibrationCommand") << exception(2)
            << QStringList{calibrationRequest, u"接收: 01 83 02 C0 F1"_qs, u"❌ 解析校准值失败"_qs} << QVariantMap{} << 0;
        // Same as the sensor's silent row, with the calibration failure text.
        QTest::newRow("calibration silent") << QByteArray("ReadCalibrationCommand") << silent
                                            << QStringList{calibrationRequest, u"接收: "_qs, u"❌ 解析校准值失败"_qs}
                                            << QVariantMap{} << 0;
        // Same as the sensor's one-register row: no result line, nothing changed.
        QTest::newRow("calibration one register") << QByteArray("ReadCalibrationCommand") << RawAnswer(oneRegister)
                                                  << QStringList{calibrationRequest, u"接收: 01 03 02 12 34 B5 33"_qs}
                                                  << QVariantMap{} << 0;

        // Bus configuration.
        const QStringList configLines{u"读取设备配置成功:"_qs, u"  设备地址: 1"_qs, u"  波特率: 9600bps (索引3)"_qs,
                                      u"  数据位: 8"_qs, u"  校验位: 0 (0=无, 1=奇, 2=偶)"_qs, u"  停止位: 1"_qs};
        // The default registers 0x0100 to 0x0104 hold 1, 3, 8, 0 and 1: address, baud-rate index,
        // data bits, parity and stop bits, in that order.
        QTest::newRow("config defaults")
            << QByteArray("ReadDeviceConfigCommand") << defaults
            << (QStringList{configRequest, u"接收: 01 03 0A 00 01 00 03 00 08 00 00 00 01 3A 27"_qs} + configLines)
            << QVariantMap{{u"DeviceAddressRead"_qs, 1}, {u"BaudRateIndexRead"_qs, 3}, {u"DataBitsRead"_qs, 8},
                           {u"ParityRead"_qs, 0}, {u"StopBitsRead"_qs, 1}}
            << 0;
        // Values are shown and stored as read, with no range check: address 258 (0x0102) and
        // baud-rate index 9 both reach the properties.
        QTest::newRow("config index 9 address 258")
            << QByteArray("ReadDeviceConfigCommand")
            << registers({{0x0100, 0x0102}, {0x0101, 9}, {0x0102, 7}, {0x0103, 2}, {0x0104, 2}})
            << QStringList{configRequest,
                           Received(Frame("01030A01020009000700020002")),
                           u"读取设备配置成功:"_qs,
                           u"  设备地址: 258"_qs,
                           u"  波特率: 9600bps (索引9)"_qs,
                           u"  数据位: 7"_qs,
                           u"  校验位: 2 (0=无, 1=奇, 2=偶)"_qs,
                           u"  停止位: 2"_qs}
            << QVariantMap{{u"DeviceAddressRead"_qs, 258}, {u"BaudRateIndexRead"_qs, 9}, {u"DataBitsRead"_qs, 7},
                           {u"ParityRead"_qs, 2}, {u"StopBitsRead"_qs, 2}}
            << 0;
        // An exception gives only the configuration parse failure line.
        QTest::newRow("config exception")
            << QByteArray("ReadDeviceConfigCommand") << exception(2)
            << QStringList{configRequest, u"接收: 01 83 02 C0 F1"_qs, u"❌ 解析设备配置失败"_qs} << QVariantMap{} << 0;
        // Byte count 8 carries four registers where five were asked for; the row expects no result
        // or error line and no property change.
        QTest::newRow("config four registers")
            << QByteArray("ReadDeviceConfigCommand") << RawAnswer(Frame("0103080001000300080000"))
            << QStringList{configRequest, Received(Frame("0103080001000300080000"))} << QVariantMap{} << 0;

        // Serial number and type id.
        auto info = [&](const QString& snAnswer, const QString& snLine) {
            // Six lines: the serial number request, its answer and result, then the type-ID
            // request, its answer and result. Only the serial number part changes from row to row.
            return QStringList{snRequest, snAnswer, snLine, typeRequest, typeAnswer, u"Type ID: 0102 ABCD"_qs};
        };
        // The default serial registers hold the ASCII text A1B2C3D4 followed by two zero bytes,
        // and the zeros do not appear in the result.
        QTest::newRow("info A1B2C3D4 and 0102 ABCD")
            << QByteArray("ReadDeviceInfoCommand") << defaults
            << info(u"接收: 01 03 0A 41 31 42 32 43 33 44 34 00 00 E7 D5"_qs, u"SN: A1B2C3D4"_qs)
            << QVariantMap{{u"SnInfo"_qs, u"A1B2C3D4"_qs}, {u"TypeId"_qs, u"0102 ABCD"_qs}} << 0;
        // Trailing FF bytes are dropped like trailing zeros.
        QTest::newRow("info trailing FF") << QByteArray("ReadDeviceInfoCommand") << registers(SerialRegisters("4131423243334434FFFF"))
                                          << info(Received(Frame("01030A4131423243334434FFFF")), u"SN: A1B2C3D4"_qs)
                                          << QVariantMap{{u"SnInfo"_qs, u"A1B2C3D4"_qs}, {u"TypeId"_qs, u"0102 ABCD"_qs}}
                                          << 0;
        const QString allFF = u"FF FF FF FF FF FF FF FF FF FF"_qs;
        // When all ten bytes are FF, the serial number is shown as the ten bytes in hexadecimal.
        QTest::newRow("info all FF") << QByteArray("ReadDeviceInfoCommand") << registers(SerialRegisters("FFFFFFFFFFFFFFFFFFFF"))
                                     << info(Received(Frame("01030AFFFFFFFFFFFFFFFFFFFF")), u"SN: "_qs + allFF)
                                     << QVariantMap{{u"SnInfo"_qs, allFF}, {u"TypeId"_qs, u"0102 ABCD"_qs}} << 0;
        const QString all00 = u"00 00 00 00 00 00 00 00 00 00"_qs;
        // The same holds when all ten bytes are zero.
        QTest::newRow("info all 00") << QByteArray("ReadDeviceInfoCommand") << registers(SerialRegisters("00000000000000000000"))
                                     << info(Received(Frame("01030A00000000000000000000")), u"SN: "_qs + all00)
                                     << QVariantMap{{u"SnInfo"_qs, all00}, {u"TypeId"_qs, u"0102 ABCD"_qs}} << 0;
        const QString leadingNul = QString(QChar(0)) + u"ABCDE"_qs;
        // A leading NUL stays in the text as a character, while the trailing zeros are dropped.
        QTest::newRow("info leading NUL") << QByteArray("ReadDeviceInfoCommand") << registers(SerialRegisters("00414243444500000000"))
                                          << info(Received(Frame("01030A00414243444500000000")), u"SN: "_qs + leadingNul)
                                          << QVariantMap{{u"SnInfo"_qs, leadingNul}, {u"TypeId"_qs, u"0102 ABCD"_qs}} << 0;
        // The bytes 41 80 42 00 FF 43 become "A?B", NUL, "?C": 0x80 and 0xFF each turn into '?',
        // the inner NUL stays, and the four trailing zeros go.
        QTest::newRow("info byte 0x80") << QByteArray("ReadDeviceInfoCommand") << registers(SerialRegisters("41804200FF4300000000"))
                                        << info(Received(Frame("01030A41804200FF4300000000")),
                                                u"SN: A?B"_qs + QChar(0) + u"?C"_qs)
                                        << QVariantMap{{u"SnInfo"_qs, u"A?B"_qs + QChar(0) + u"?C"_qs},
                                                       {u"TypeId"_qs, u"0102 ABCD"_qs}}
                                        << 0;
        // Unlike the short sensor and configuration answers, a serial number of three registers is
        // taken: the six bytes give "ABCDEF".
        QTest::newRow("info three registers") << QByteArray("ReadDeviceInfoCommand") << RawAnswer(Frame("010306414243444546"))
                                              << info(Received(Frame("010306414243444546")), u"SN: ABCDEF"_qs)
                                              << QVariantMap{{u"SnInfo"_qs, u"ABCDEF"_qs}, {u"TypeId"_qs, u"0102 ABCD"_qs}}
                                              << 0;
        // A refused serial number sets SnInfo to "--", and the type ID is still read afterwards.
        QTest::newRow("info refused serial") << QByteArray("ReadDeviceInfoCommand") << RawAnswer(exception02)
                                             << info(u"接收: 01 83 02 C0 F1"_qs, u"❌ 读取SN失败"_qs)
                                             << QVariantMap{{u"SnInfo"_qs, u"--"_qs}, {u"TypeId"_qs, u"0102 ABCD"_qs}} << 0;
        // With no answer both reads fail, and both properties become "--".
        QTest::newRow("info silent") << QByteArray("ReadDeviceInfoCommand") << silent
                                     << QStringList{snRequest, u"接收: "_qs, u"❌ 读取SN失败"_qs, typeRequest, u"接收: "_qs,
                                                    u"❌ 读取Type ID失败"_qs}
                                     << QVariantMap{{u"SnInfo"_qs, u"--"_qs}, {u"TypeId"_qs, u"--"_qs}} << 0;
    }

    void readCommands()
    {
        QFETCH(QByteArray, command);
        QFETCH(ProbeSetup, setup);
        QFETCH(QStringList, expected);
        QFETCH(QVariantMap, changed);
        QFETCH(int, chartPoints);

        Rig rig;
        const QVariantMap preset = Preset();
        // Presets first, so a property a command leaves alone can be told from one it sets.
        // Property names are plain ASCII, so toLatin1 gives the meta-object name.
        for (auto it = preset.cbegin(); it != preset.cend(); ++it)
            rig.vm->setProperty(it.key().toLatin1().constData(), it.value());
        // The probe is set up after the presets; changing the presets does not talk to the probe.
        Apply(rig.sim, setup);

        runCommand(*rig.vm, command);
        // The whole log must match, line for line and in order.
        QCOMPARE(logMessages(*rig.vm), expected);

        // Every property the command did not change keeps its preset value.
        for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
            // Falls back to the preset, so each property not in "changed" must still hold its
            // preset value.
            const QVariant want = changed.value(it.key(), it.value());
            const QVariant actual = rig.vm->property(it.key().toLatin1().constData());
            // A QVariant holding a QString compares equal to the placeholder text.
            if (want == u"<now>"_qs)
                QVERIFY2(TimeOfDay.match(actual.toString()).hasMatch(), qPrintable(actual.toString()));
            else
                QVERIFY2(actual == want, qPrintable(it.key() + u": "_qs + actual.toString()));
        }
        QCOMPARE(chartPointCount(*rig.vm), chartPoints);

        // The probe got exactly the requests the send lines show.
        QStringList sent;
        for (const QString& line : expected) {
            if (line.startsWith(u"发送: "_qs) || line.startsWith(u"读取SN: "_qs) || line.startsWith(u"读取TypeID: "_qs))
                sent << line.mid(line.indexOf(u": "_qs) + 2);
        }
        QStringList requests;
        for (const QByteArray& request : rig.sim.requests())
            requests << Hex(request);
        // The simulator got exactly these frames, in this order.
        QCOMPARE(requests, sent);
    }

    // registerAddress and registerValue give the simulator register to check afterwards. For rows
    // that send nothing, or that are refused, it holds the default value: 0x0100 holds 1, 0x0101
    // holds 3, 0x0103 holds 0 and 0x0104 holds 1.
    void writeCommands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<ProbeSetup>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("registerAddress");
        QTest::addColumn<int>("registerValue");

        ProbeSetup defaults;
        ProbeSetup silent;
        silent.silent = true;
        ProbeSetup refusing;
        refusing.exceptionCode = 2;
        const double nan = std::numeric_limits<double>::quiet_NaN();

        // -1.2 is -12 tenths, which is 0xFFF4 in two's complement; the probe echoes the request.
        QTest::newRow("humidity offset -1.2")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, -1.2}} << defaults
            << QStringList{u"发送湿度校准: 01 06 10 00 FF F4 CD 7D"_qs, u"接收: 01 06 10 00 FF F4 CD 7D"_qs,
                           u"写入湿度校准成功: -1.2%RH"_qs}
            << 0x1000 << 0xFFF4;
        // 1.25 goes out as 12 tenths (0x000C), while the success line prints 1.3.
        QTest::newRow("humidity offset 1.25 cut")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, 1.25}} << defaults
            << QStringList{u"发送湿度校准: "_qs + Hex(Frame("01061000000C")), Received(Frame("01061000000C")),
                           u"写入湿度校准成功: 1.3%RH"_qs}
            << 0x1000 << 0x000C;
        // -0.05 goes out as 0 tenths, while the success line prints -0.1.
        QTest::newRow("humidity offset -0.05 cut")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, -0.05}} << defaults
            << QStringList{u"发送湿度校准: "_qs + Hex(Frame("010610000000")), Received(Frame("010610000000")),
                           u"写入湿度校准成功: -0.1%RH"_qs}
            << 0x1000 << 0x0000;
        // The echo carries 0x0000 instead of 0xFFF4, so the write is reported as failed, even
        // though the register did take 0xFFF4.
        QTest::newRow("humidity offset echo of another value")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, -1.2}}
            << RawAnswer(QByteArray::fromHex("0106100000008D0A"))
            << QStringList{u"发送湿度校准: 01 06 10 00 FF F4 CD 7D"_qs, u"接收: 01 06 10 00 00 00 8D 0A"_qs,
                           u"❌ 写入湿度校准失败"_qs}
            << 0x1000 << 0xFFF4;
        // The echo names register 0x1001 instead of 0x1000; this too is a failure.
        QTest::newRow("humidity offset echo of another register")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, -1.2}}
            << RawAnswer(QByteArray::fromHex("01061001FFF49CBD"))
            << QStringList{u"发送湿度校准: 01 06 10 00 FF F4 CD 7D"_qs, u"接收: 01 06 10 01 FF F4 9C BD"_qs,
                           u"❌ 写入湿度校准失败"_qs}
            << 0x1000 << 0xFFF4;
        // NaN is refused before sending: the only line is the range error, and the register keeps
        // 0.
        QTest::newRow("humidity offset NaN")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, nan}} << defaults
            << QStringList{u"❌ 写入湿度校准失败: 校准值超出范围"_qs} << 0x1000 << 0;
        // The register holds -32768..32767 tenths; beyond that a value would wrap to another offset.
        QTest::newRow("humidity offset 3276.7 largest")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, 3276.7}} << defaults
            << QStringList{u"发送湿度校准: "_qs + Hex(Frame("010610007FFF")), Received(Frame("010610007FFF")),
                           u"写入湿度校准成功: 3276.7%RH"_qs}
            << 0x1000 << 0x7FFF;
        // -32768 tenths, the smallest value, is 0x8000.
        QTest::newRow("temperature offset -3276.8 smallest")
            << QByteArray("WriteTemperatureOffsetCommand") << QVariantMap{{u"TemperatureOffset"_qs, -3276.8}} << defaults
            << QStringList{u"发送温度校准: "_qs + Hex(Frame("010610018000")), Received(Frame("010610018000")),
                           u"写入温度校准成功: -3276.8℃"_qs}
            << 0x1001 << 0x8000;
        // 32768 tenths is one more than a signed 16-bit register holds, so the write is refused.
        QTest::newRow("humidity offset 3276.8 beyond")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, 3276.8}} << defaults
            << QStringList{u"❌ 写入湿度校准失败: 校准值超出范围"_qs} << 0x1000 << 0;
        // -32769 tenths is one below the range.
        QTest::newRow("temperature offset -3276.9 beyond")
            << QByteArray("WriteTemperatureOffsetCommand") << QVariantMap{{u"TemperatureOffset"_qs, -3276.9}} << defaults
            << QStringList{u"❌ 写入温度校准失败: 校准值超出范围"_qs} << 0x1001 << 0;
        // 65536 tenths would fit into 16 bits as 0x0000.
        QTest::newRow("humidity offset 6553.6 would wrap to 0")
            << QByteArray("WriteHumidityOffsetCommand") << QVariantMap{{u"HumidityOffset"_qs, 6553.6}} << defaults
            << QStringList{u"❌ 写入湿度校准失败: 校准值超出范围"_qs} << 0x1000 << 0;
        QTest::newRow("temperature offset 0.5")
            << QByteArray("WriteTemperatureOffsetCommand") << QVariantMap{{u"TemperatureOffset"_qs, 0.5}} << defaults
            << QStringList{u"发送温度校准: 01 06 10 01 00 05 1C C9"_qs, u"接收: 01 06 10 01 00 05 1C C9"_qs,
                           u"写入温度校准成功: 0.5℃"_qs}
            << 0x1001 << 0x0005;
        // The write reached the register (5) even though no answer came back.
        QTest::newRow("temperature offset silent")
            << QByteArray("WriteTemperatureOffsetCommand") << QVariantMap{{u"TemperatureOffset"_qs, 0.5}} << silent
            << QStringList{u"发送温度校准: 01 06 10 01 00 05 1C C9"_qs, u"接收: "_qs, u"❌ 写入温度校准失败"_qs} << 0x1001
            << 5;
        // A successful address write adds the warning line after the success line.
        QTest::newRow("address 2")
            << QByteArray("WriteDeviceAddressCommand") << QVariantMap{{u"NewDeviceAddress"_qs, 2}} << defaults
            << QStringList{u"发送设备地址: 01 06 01 00 00 02 09 F7"_qs, u"接收: 01 06 01 00 00 02 09 F7"_qs,
                           u"写入设备地址成功: 2"_qs, u"警告: 设备地址已更改，下次通信请使用新地址！"_qs}
            << 0x0100 << 2;
        // 253 is the highest address that is accepted.
        QTest::newRow("address 253")
            << QByteArray("WriteDeviceAddressCommand") << QVariantMap{{u"NewDeviceAddress"_qs, 253}} << defaults
            << QStringList{u"发送设备地址: "_qs + Hex(Frame("0106010000FD")), Received(Frame("0106010000FD")),
                           u"写入设备地址成功: 253"_qs, u"警告: 设备地址已更改，下次通信请使用新地址！"_qs}
            << 0x0100 << 253;
        // These addresses are refused before anything is sent, and the register keeps 1. addRow
        // gives each row its name from the format.
        for (int address : {0, 254, 255}) {
            QTest::addRow("address %d", address)
                << QByteArray("WriteDeviceAddressCommand") << QVariantMap{{u"NewDeviceAddress"_qs, address}} << defaults
                << QStringList{u"❌ 设备地址必须在1-253之间"_qs} << 0x0100 << 1;
        }
        // Index 4 writes the value 4 to 0x0101, and the success line names 19200.
        QTest::newRow("baud rate 19200")
            << QByteArray("WriteBaudRateCommand") << QVariantMap{{u"SelectedBaudRateIndex"_qs, 4}} << defaults
            << QStringList{u"发送波特率配置: 01 06 01 01 00 04 D8 35"_qs, u"接收: 01 06 01 01 00 04 D8 35"_qs,
                           u"写入波特率成功: 19200"_qs, u"警告: 波特率已更改，下次连接请使用新波特率！"_qs}
            << 0x0101 << 4;
        // The probe answers with 0x86 (function 06 with its high bit set) and code 02, and its
        // register keeps 3.
        QTest::newRow("baud rate refused")
            << QByteArray("WriteBaudRateCommand") << QVariantMap{{u"SelectedBaudRateIndex"_qs, 4}} << refusing
            << QStringList{u"发送波特率配置: 01 06 01 01 00 04 D8 35"_qs, u"接收: 01 86 02 C3 A1"_qs, u"❌ 写入波特率失败"_qs}
            << 0x0101 << 3;
        // Indexes below and above the list are refused, and the message includes the index.
        for (int index : {-1, 8}) {
            QTest::addRow("baud rate index %d", index)
                << QByteArray("WriteBaudRateCommand") << QVariantMap{{u"SelectedBaudRateIndex"_qs, index}} << defaults
                << QStringList{QStringLiteral("❌ 写入波特率失败: 选项索引超出范围: %1").arg(index)} << 0x0101 << 3;
        }
        // Parity index 2 writes the value 2 to register 0x0103.
        QTest::newRow("parity even")
            << QByteArray("WriteParityCommand") << QVariantMap{{u"SelectedParityIndex"_qs, 2}} << defaults
            << QStringList{u"发送校验位配置: 01 06 01 03 00 02 F9 F7"_qs, u"接收: 01 06 01 03 00 02 F9 F7"_qs,
                           u"写入校验位成功: 偶校验"_qs}
            << 0x0103 << 2;
        // Index 3 is past the parity list.
        QTest::newRow("parity index 3")
            << QByteArray("WriteParityCommand") << QVariantMap{{u"SelectedParityIndex"_qs, 3}} << defaults
            << QStringList{u"❌ 写入校验位失败: 选项索引超出范围: 3"_qs} << 0x0103 << 0;
        // Stop-bit index 1 writes the value 2: the register holds the number of stop bits, not the
        // index.
        QTest::newRow("stop bits two")
            << QByteArray("WriteStopBitsCommand") << QVariantMap{{u"SelectedStopBitsIndex"_qs, 1}} << defaults
            << QStringList{u"发送停止位配置: 01 06 01 04 00 02 48 36"_qs, u"接收: 01 06 01 04 00 02 48 36"_qs,
                           u"写入停止位成功: 2 位"_qs}
            << 0x0104 << 2;
        // The refused write leaves 0x0104 at 1.
        QTest::newRow("stop bits refused")
            << QByteArray("WriteStopBitsCommand") << QVariantMap{{u"SelectedStopBitsIndex"_qs, 1}} << refusing
            << QStringList{u"发送停止位配置: 01 06 01 04 00 02 48 36"_qs, Received(Frame("018602")), u"❌ 写入停止位失败"_qs}
            << 0x0104 << 1;
    }

    void writeCommands()
    {
        QFETCH(QByteArray, command);
        QFETCH(QVariantMap, settings);
        QFETCH(ProbeSetup, setup);
        QFETCH(QStringList, expected);
        QFETCH(int, registerAddress);
        QFETCH(int, registerValue);

        Rig rig;
        // Settings go in before the spy exists, so their own change signals are not counted.
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            rig.vm->setProperty(it.key().toLatin1().constData(), it.value());
        Apply(rig.sim, setup);
        QSignalSpy anyChange(rig.vm.get(), &MainWindowViewModel::PropertyChanged);

        runCommand(*rig.vm, command);
        QCOMPARE(logMessages(*rig.vm), expected);
        // The register holds what the row expects, whether the write went through, was refused or
        // never left.
        QCOMPARE(rig.sim.registerValue(quint16(registerAddress)), quint16(registerValue));
        // Each send line starts with "发送" (for example "发送湿度校准: "). A row that fails validation
        // logs no send line and must send nothing.
        QCOMPARE(rig.sim.requestCount(), expected.first().startsWith(u"发送"_qs) ? 1 : 0);
        // Writes change nothing in the view-model, also not the address of later requests.
        QCOMPARE(anyChange.count(), 0);
        QCOMPARE(rig.vm->property("DeviceAddress").toInt(), 1);
    }

    // The number boxes hold tenths, so every offset the user can enter is a one-decimal value
    // and must reach the probe as exactly that many tenths.
    void everyOneDecimalOffsetIsWrittenExactly()
    {
        // 1001 values from -50.0 to 50.0. Most of them, such as -1.2, have no exact binary form,
        // yet each one must give exactly its tenths, -12, stored as 0xFFF4.
        for (int tenths = -500; tenths <= 500; ++tenths) {
            const double offset = tenths / 10.0;
            QCOMPARE(MainWindowViewModel::OffsetToRegisterValue(offset), quint16(qint16(tenths)));
        }
        // -1.25 gives -12 tenths, the same register as -1.2.
        QCOMPARE(MainWindowViewModel::OffsetToRegisterValue(-1.25), quint16(0xFFF4));
        // The two ends of the signed 16-bit range are accepted.
        QCOMPARE(MainWindowViewModel::OffsetToRegisterValue(3276.7), quint16(0x7FFF));
        QCOMPARE(MainWindowViewModel::OffsetToRegisterValue(-3276.8), quint16(0x8000));
        // Values past either end throw std::out_of_range instead of wrapping around.
        for (double beyond : {3276.8, -3276.9, 6553.6, -6553.6})
            QVERIFY_THROWS_EXCEPTION(std::out_of_range, MainWindowViewModel::OffsetToRegisterValue(beyond));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                 MainWindowViewModel::OffsetToRegisterValue(std::numeric_limits<double>::infinity()));
        // Values far past the range, such as 1e12, throw as well.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, MainWindowViewModel::OffsetToRegisterValue(1e12));
    }

    // A value changed while its write is in flight is not what was sent: the success line
    // reports the value of the request.
    void successLineReportsTheValueSent_data()
    {
        // "sent" is set before the command starts and "changedTo" while its write waits;
        // "expected" is the log for the value sent.
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QVariant>("changedTo");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("humidity offset")
            << QByteArray("WriteHumidityOffsetCommand") << QByteArray("HumidityOffset") << QVariant(-1.2)
            << QVariant(9.9)
            << QStringList{u"发送湿度校准: 01 06 10 00 FF F4 CD 7D"_qs, u"接收: 01 06 10 00 FF F4 CD 7D"_qs,
                           u"写入湿度校准成功: -1.2%RH"_qs};
        QTest::newRow("temperature offset")
            << QByteArray("WriteTemperatureOffsetCommand") << QByteArray("TemperatureOffset") << QVariant(0.5)
            << QVariant(-7.0)
            << QStringList{u"发送温度校准: 01 06 10 01 00 05 1C C9"_qs, u"接收: 01 06 10 01 00 05 1C C9"_qs,
                           u"写入温度校准成功: 0.5℃"_qs};
        QTest::newRow("device address")
            << QByteArray("WriteDeviceAddressCommand") << QByteArray("NewDeviceAddress") << QVariant(2) << QVariant(9)
            << QStringList{u"发送设备地址: 01 06 01 00 00 02 09 F7"_qs, u"接收: 01 06 01 00 00 02 09 F7"_qs,
                           u"写入设备地址成功: 2"_qs, u"警告: 设备地址已更改，下次通信请使用新地址！"_qs};
    }

    void successLineReportsTheValueSent()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, sent);
        QFETCH(QVariant, changedTo);
        QFETCH(QStringList, expected);

        Rig rig;
        // With this delay the write is still waiting for its answer when the property changes.
        rig.sim.setResponseDelay(100);
        rig.vm->setProperty(property.constData(), sent);
        // Cast to get the task that ExecuteAsync returns; QVERIFY fails the test if the command is
        // another type.
        auto* run = qobject_cast<AsyncRelayCommand*>(commandOf(*rig.vm, command));
        QVERIFY(run);
        QCoro::Task<> task = run->ExecuteAsync();
        // Set after the request has started.
        rig.vm->setProperty(property.constData(), changedTo);
        // Runs the event loop until the write has ended.
        QCoro::waitFor(std::move(task));
        QCOMPARE(logMessages(*rig.vm), expected);
        // The change caused no second request.
        QCOMPARE(rig.sim.requestCount(), 1);
    }

    // After the probe took a new address, requests still go to the view-model's address.
    void addressWriteLeavesTheRequestAddressAlone()
    {
        Rig rig;
        // The probe takes address 2 here.
        rig.vm->setProperty("NewDeviceAddress", 2);
        runCommand(*rig.vm, "WriteDeviceAddressCommand");
        // Only requests after the address write are counted.
        rig.sim.clearRequests();
        runCommand(*rig.vm, "ReadSensorDataCommand");
        QCOMPARE(rig.sim.requestCount(), 1);
        // The read still starts with 01, the view-model's DeviceAddress, not the address the probe
        // now has.
        QCOMPARE(Hex(rig.sim.requests().at(0)), u"01 03 00 00 00 02 C4 0B"_qs);
    }

    // The first read one period after the start, none at the start; the stop line and no
    // read afterwards.
    void autoReadStartsAndStops()
    {
        Rig rig;
        QElapsedTimer clock;
        clock.start();
        rig.vm->setProperty("AutoRead", true);
        // Without AutoReadInterval set, the start line shows 1000 ms.
        QCOMPARE(logMessages(*rig.vm), QStringList{u"自动读取已启动 (间隔: 1000ms)"_qs});
        QTest::qWait(300);
        // No request in the first 300 ms, so there is no read at the start.
        QCOMPARE(rig.sim.requestCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(*rig.vm).contains(u"读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"_qs), 10000);
        // The first success came about one period after the start.
        QVERIFY(clock.elapsed() >= 900);

        rig.vm->setProperty("AutoRead", false);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(*rig.vm).contains(u"自动读取已停止"_qs), 5000);
        QTest::qWait(300); // a read in flight ends on its own
        // Once the last read has ended, each request has added one chart point.
        QTRY_COMPARE_WITH_TIMEOUT(chartPointCount(*rig.vm), rig.sim.requestCount(), 10000);
        const int requests = rig.sim.requestCount();
        const QStringList lines = logMessages(*rig.vm);
        // 1.5 s is longer than a period, so any tick still running would show in the requests or
        // the log.
        QTest::qWait(1500);
        QCOMPARE(rig.sim.requestCount(), requests);
        QCOMPARE(logMessages(*rig.vm), lines);
        // The chart gets a point only for each success line.
        QCOMPARE(chartPointCount(*rig.vm), lines.count(u"读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"_qs));
    }

    // The period is read at the start only; an interval of 0 or less runs at the box's minimum.
    void autoReadIntervalAppliesAtTheNextStart()
    {
        Rig rig;
        rig.vm->setProperty("AutoReadInterval", 200);
        rig.vm->setProperty("AutoRead", true);
        // Changed while running, so it should have no effect until the next start.
        rig.vm->setProperty("AutoReadInterval", 600000);
        // Three requests within the time-out are only possible at the old 200 ms period.
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requestCount() >= 3, 10000); // still every 200 ms
        rig.vm->setProperty("AutoRead", false);
        // Stopping and starting again reads the new interval of 600000 ms.
        rig.vm->setProperty("AutoRead", true);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(*rig.vm).contains(u"自动读取已启动 (间隔: 600000ms)"_qs), 5000);
        QTest::qWait(200);
        // Waits until the reads started in the 200 ms run have ended, so the count below is
        // stable.
        QTRY_COMPARE_WITH_TIMEOUT(chartPointCount(*rig.vm), rig.sim.requestCount(), 10000); // reads of the last run ended
        const int requests = rig.sim.requestCount();
        QTest::qWait(1000);
        // No tick within 1 s at a 600000 ms period.
        QCOMPARE(rig.sim.requestCount(), requests);
        rig.vm->setProperty("AutoRead", false);

        // An interval of 0 runs at 100 ms, as the start line shows.
        rig.vm->setProperty("AutoReadInterval", 0);
        clearLog(*rig.vm);
        rig.vm->setProperty("AutoRead", true);
        QCOMPARE(logMessages(*rig.vm), QStringList{u"自动读取已启动 (间隔: 100ms)"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(chartPointCount(*rig.vm) >= 2, 10000);
    }

    // Disconnected, every tick writes the connection error.
    void autoReadWhileDisconnected()
    {
        MainWindowViewModel vm;
        // A short period, so two ticks come soon.
        vm.setProperty("AutoReadInterval", 100);
        clearLog(vm);
        vm.setProperty("AutoRead", true);
        QTRY_VERIFY_WITH_TIMEOUT(logMessages(vm).count(u"❌ 请先连接串口"_qs) >= 2, 10000);
        vm.setProperty("AutoRead", false);
        const QStringList lines = logMessages(vm);
        // The start line comes first and the stop line last, so no tick logs anything after the
        // stop.
        QCOMPARE(lines.first(), u"自动读取已启动 (间隔: 100ms)"_qs);
        QCOMPARE(lines.last(), u"自动读取已停止"_qs);
    }

    // A silent probe and a short period: ticks are skipped while a read is in flight, so no
    // backlog of reads goes on after auto-read stops.
    void autoReadSkipsTicksWhileAReadIsInFlight()
    {
        Rig rig;
        // Each read waits for its whole time-out, which is much longer than the 100 ms period.
        rig.sim.setSilent(true);
        rig.vm->setProperty("AutoReadInterval", 100);
        rig.vm->setProperty("AutoRead", true);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requestCount() >= 2, 10000);
        rig.vm->setProperty("AutoRead", false);
        const int requests = rig.sim.requestCount();
        QTest::qWait(2500);
        // At most one request more after the stop.
        QVERIFY2(rig.sim.requestCount() <= requests + 1, qPrintable(QString::number(rig.sim.requestCount() - requests)));
        // Each read that was sent ended with its own lines.
        const QStringList lines = logMessages(*rig.vm);
        // Each request that was sent ends with exactly one failure line.
        QCOMPARE(lines.count(u"❌ 解析响应失败"_qs), rig.sim.requestCount());
    }

    // Button commands during auto-read each get their own answer: every send line is followed
    // by the reply to that very request.
    void buttonReadsDuringAutoReadGetTheirOwnAnswers()
    {
        Rig rig;
        // Registers 0x1000 and 0x1001 hold 0xFFF4 and 0x0005, so a calibration read gives -1.2 and
        // 0.5.
        rig.sim.setRegister(0x1000, 0xFFF4);
        rig.sim.setRegister(0x1001, 0x0005);
        // A delay of 60 ms with a 100 ms period keeps auto-read and button requests close together
        // on the line.
        rig.sim.setResponseDelay(60);
        rig.vm->setProperty("AutoReadInterval", 100);
        rig.vm->setProperty("AutoRead", true);
        // Auto-read is running before the button commands start.
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requestCount() >= 1, 10000);
        for (int i = 0; i < 3; ++i) {
            runCommand(*rig.vm, "ReadCalibrationCommand");
            runCommand(*rig.vm, "ReadSensorDataCommand");
            runCommand(*rig.vm, "ReadDeviceInfoCommand");
        }
        rig.vm->setProperty("AutoRead", false);
        QTest::qWait(500);

        const QString sensorAnswer = u"接收: 01 03 04 02 5B 00 F3 CA 1D"_qs;
        const QString calibrationAnswer = Received(Frame("010304FFF40005"));
        const QStringList lines = logMessages(*rig.vm);
        int calibrations = 0;
        // Each request line must be followed by the lines of its own answer; lines.value() gives
        // an empty string past the end, so a missing line fails the compare.
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i] == u"发送: 01 03 00 00 00 02 C4 0B"_qs) {
                QCOMPARE(lines.value(i + 1), sensorAnswer);
                QCOMPARE(lines.value(i + 2), u"读取成功 - 湿度: 60.3%RH, 温度: 24.3℃"_qs);
            } else if (lines[i] == u"发送: 01 03 10 00 00 02 C0 CB"_qs) {
                QCOMPARE(lines.value(i + 1), calibrationAnswer);
                QCOMPARE(lines.value(i + 2), u"读取校准值成功 - 湿度偏移: -1.2, 温度偏移: 0.5"_qs);
                ++calibrations;
            } else if (lines[i].startsWith(u"读取SN: "_qs)) {
                // i+1 holds the serial number answer; the result line and the type-ID exchange
                // that follow are checked.
                QCOMPARE(lines.value(i + 2), u"SN: A1B2C3D4"_qs);
                QCOMPARE(lines.value(i + 3), u"读取TypeID: 01 03 20 05 00 02 DF CA"_qs);
                QCOMPARE(lines.value(i + 4), u"接收: 01 03 04 01 02 AB CD E4 AA"_qs);
            }
            // No exchange failed.
            QVERIFY2(!lines[i].startsWith(u"❌"_qs), qPrintable(lines[i]));
        }
        // Exactly the three button calibration reads ran, since auto-read only reads the sensor.
        QCOMPARE(calibrations, 3);
        QCOMPARE(rig.vm->property("TypeId").toString(), u"0102 ABCD"_qs);
    }

    // The port closed under a waiting read: the read ends with its error line after the
    // disconnect line, and the command is available again.
    void disconnectWhileAReadWaits_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sensor") << QByteArray("ReadSensorDataCommand")
                                << QStringList{u"发送: 01 03 00 00 00 02 C4 0B"_qs, u"串口已断开"_qs, u"❌ 读取失败: 串口未打开"_qs};
        QTest::newRow("info") << QByteArray("ReadDeviceInfoCommand")
                              << QStringList{u"读取SN: 01 03 20 00 00 05 8E 09"_qs, u"串口已断开"_qs,
                                             u"❌ 读取设备信息失败: 串口未打开"_qs};
    }

    void disconnectWhileAReadWaits()
    {
        QFETCH(QByteArray, command);
        QFETCH(QStringList, expected);
        Rig rig;
        // The probe never answers, so the read is still waiting when the port closes.
        rig.sim.setSilent(true);
        // A failed info read must not overwrite this value.
        rig.vm->setProperty("SnInfo", u"kept"_qs);
        Command* button = commandOf(*rig.vm, command);
        // Started without waiting, so the test can act while the read waits.
        QMetaObject::invokeMethod(button, "Execute");
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requestCount() == 1, 5000);
        // The command is disabled while it runs.
        QVERIFY(!button->CanExecute());
        rig.vm->setProperty("IsConnected", false);
        // It is enabled again once the waiting read has ended after the disconnect.
        QTRY_VERIFY_WITH_TIMEOUT(button->CanExecute(), 5000);
        // The disconnect line comes before the read's error line.
        QCOMPARE(logMessages(*rig.vm), expected);
        QCOMPARE(rig.vm->property("SnInfo").toString(), u"kept"_qs);
        QTest::qWait(200);
        // The failed read was not sent again.
        QCOMPARE(rig.sim.requestCount(), 1);
    }

    // Destroying the view-model while commands and a tick wait on the port: the port is closed
    // with it, and the waits that end afterwards add no log line and touch nothing (the
    // sanitizers abort the run on any access to the destroyed view-model).
    void destroyWithCommandsInFlight()
    {
        // Any warning during this test fails it.
        QTest::failOnWarning(QRegularExpression(u".*"_qs));
        Rig rig;
        const QString port = rig.sim.devicePath();
        // The number of open handles to the simulator's device while the view-model is connected.
        const int connectedHandles = openHandlesTo(port);
        // Longer than the 100 ms period, so a tick's read and the button commands are all waiting
        // at the moment of destruction.
        rig.sim.setResponseDelay(300);
        rig.vm->setProperty("AutoReadInterval", 100);
        rig.vm->setProperty("AutoRead", true);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sim.requestCount() >= 1, 5000);
        for (const char* name : {"ReadDeviceInfoCommand", "ReadCalibrationCommand", "WriteParityCommand"})
            QMetaObject::invokeMethod(commandOf(*rig.vm, name), "Execute");
        // The info read is still running when the view-model goes.
        QVERIFY(!commandOf(*rig.vm, "ReadDeviceInfoCommand")->CanExecute());

        // The log outlives the view-model here, so a line appended later would show.
        std::unique_ptr<StringListModel> log(logOf(*rig.vm));
        // Without a parent, destroying the view-model does not delete the log; the unique_ptr owns
        // it.
        log->setParent(nullptr);
        const int lines = log->count();
        rig.vm->AddLog(u"still queued"_qs); // dropped with the view-model
        // Destroys the view-model while its reads and writes are still waiting.
        rig.vm.reset();
        // The view-model's handle is closed at once.
        QCOMPARE(openHandlesTo(port), connectedHandles - 1);
        // Longer than the probe's delay and an exchange's whole time-out.
        QTest::qWait(1500);
        // No line was added after destruction, not even the one queued just before it.
        QCOMPARE(log->count(), lines);
        QCOMPARE(openHandlesTo(port), connectedHandles - 1);
    }
};

// Runs the tests with a QCoreApplication event loop and no GUI, which the timers, signals and
// coroutines need.
QTEST_GUILESS_MAIN(TestMainWindowCommands)
#include "tst_MainWindowCommands.moc"
