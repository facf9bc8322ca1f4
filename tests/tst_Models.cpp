/*
 * Checks the model types. It covers the register and function-code constants, the DeviceConfig
 * baud-rate table in both directions, the defaults of new DeviceConfig and SensorData records, and
 * the equality, hashing and text forms of the three option types. The static_asserts fix the
 * constants' exact types when the file compiles. The option tests pass values through QVariant and
 * the gadget meta-object, the way QML reads them. CompareTyped then repeats the comparison with
 * the typed operators and hashes, but only when both values have the same meta-type.
 */
#include "Models/BaudRateOption.h"
#include "Models/DeviceConfig.h"
#include "Models/ModbusFunctionCode.h"
#include "Models/ModbusRegisterAddress.h"
#include "Models/ParityOption.h"
#include "Models/SensorData.h"
#include "Models/StopBitsOption.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <QTest>

#include <climits>
#include <type_traits>

using namespace Velmora::Models;

// decltype of a static const member keeps its const, so changing a constant's type or dropping
// const breaks the build. The last two asserts require that the constant holders cannot be
// default-constructed.
static_assert(std::is_same_v<decltype(ModbusRegisterAddress::HUMIDITY), const quint16>);
static_assert(std::is_same_v<decltype(ModbusFunctionCode::READ_HOLDING_REGISTERS), const quint8>);
static_assert(!std::is_default_constructible_v<ModbusRegisterAddress>);
static_assert(!std::is_default_constructible_v<ModbusFunctionCode>);

namespace {

// Checks ==, its mirror image and != against the expected result. Equal values must then hash
// alike, with and without a seed, and collapse to one QSet element. Unequal values may still share
// a hash, so for them only the two-element set is checked.
template <typename Option>
void CompareTyped(const QVariant& a, const QVariant& b, bool equal)
{
    const Option x = a.value<Option>();
    const Option y = b.value<Option>();
    QCOMPARE(x == y, equal);
    QCOMPARE(y == x, equal);
    QCOMPARE(x != y, !equal);
    if (equal) {
        QCOMPARE(qHash(x), qHash(y));
        QCOMPARE(qHash(x, 42), qHash(y, 42));
        QCOMPARE(QSet<Option>({x, y}).size(), 1);
    } else {
        QCOMPARE(QSet<Option>({x, y}).size(), 2);
    }
}

// Reads a record the way QML does: through its gadget meta-object.
QVariant ReadGadgetProperty(const QVariant& record, const char* name)
{
    // metaObject() is null for a type without a gadget meta-object, and a missing property gives
    // index -1. Both cases return an invalid QVariant, which then fails the caller's comparison.
    const QMetaObject* meta = record.metaType().metaObject();
    if (!meta)
        return {};
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return {};
    return meta->property(index).readOnGadget(record.constData());
}

QString InvokeToString(const QVariant& record)
{
    const QMetaObject* meta = record.metaType().metaObject();
    // Without a meta-object the index is forced to -1, so the "<no toString>" marker shows up in
    // the comparison.
    const int index = meta ? meta->indexOfMethod("toString()") : -1;
    if (index < 0)
        return QStringLiteral("<no toString>");
    QString text;
    // invokeOnGadget needs a mutable pointer, so the call runs on a copy of the variant rather
    // than on constData().
    QVariant copy = record;
    meta->method(index).invokeOnGadget(copy.data(), Q_RETURN_ARG(QString, text));
    return text;
}

QString ToDebugString(const QVariant& record)
{
    // Any type other than baud rate or parity is read as StopBitsOption. The rows passed here use
    // only these three types.
    if (record.metaType() == QMetaType::fromType<BaudRateOption>())
        return record.value<BaudRateOption>().ToDebugString();
    if (record.metaType() == QMetaType::fromType<ParityOption>())
        return record.value<ParityOption>().ToDebugString();
    return record.value<StopBitsOption>().ToDebugString();
}

} // namespace

class TestModels : public QObject
{
    Q_OBJECT
private slots:
    // The register map and function codes must keep these numbers. Each row turns a constant into
    // an int next to its expected value.
    void protocolConstants_data()
    {
        QTest::addColumn<int>("actual");
        QTest::addColumn<int>("expected");
        QTest::newRow("HUMIDITY") << int(ModbusRegisterAddress::HUMIDITY) << 0x0000;
        QTest::newRow("TEMPERATURE") << int(ModbusRegisterAddress::TEMPERATURE) << 0x0001;
        QTest::newRow("DEVICE_ADDRESS") << int(ModbusRegisterAddress::DEVICE_ADDRESS) << 0x0100;
        QTest::newRow("BAUD_RATE") << int(ModbusRegisterAddress::BAUD_RATE) << 0x0101;
        QTest::newRow("DATA_BITS") << int(ModbusRegisterAddress::DATA_BITS) << 0x0102;
        QTest::newRow("PARITY") << int(ModbusRegisterAddress::PARITY) << 0x0103;
        QTest::newRow("STOP_BITS") << int(ModbusRegisterAddress::STOP_BITS) << 0x0104;
        QTest::newRow("HUMIDITY_OFFSET") << int(ModbusRegisterAddress::HUMIDITY_OFFSET) << 0x1000;
        QTest::newRow("TEMPERATURE_OFFSET") << int(ModbusRegisterAddress::TEMPERATURE_OFFSET) << 0x1001;
        QTest::newRow("READ_HOLDING_REGISTERS") << int(ModbusFunctionCode::READ_HOLDING_REGISTERS) << 0x03;
        QTest::newRow("WRITE_SINGLE_REGISTER") << int(ModbusFunctionCode::WRITE_SINGLE_REGISTER) << 0x06;
        QTest::newRow("WRITE_MULTIPLE_REGISTERS") << int(ModbusFunctionCode::WRITE_MULTIPLE_REGISTERS) << 0x10;
    }
    void protocolConstants()
    {
        QFETCH(int, actual);
        QFETCH(int, expected);
        QCOMPARE(actual, expected);
    }

    // Rows with a rate of the table are checked both ways; the others only in their direction.
    void baudRateTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("indexToRate");
        QTest::addColumn<bool>("rateToIndex");
        // The position in this array is the table index, 0 to 7, with 9600 at index 3.
        const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 56000, 115200};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("index %d <-> %d", i, rates[i]) << i << rates[i] << true << true;
        // Outside the table each direction falls back: an unknown index gives 9600, and an unknown
        // rate gives index 3. 57600 is not in the table; 56000 is.
        QTest::newRow("index 8 -> 9600") << 8 << 9600 << true << false;
        QTest::newRow("index 65535 -> 9600") << 65535 << 9600 << true << false;
        QTest::newRow("57600 -> 3") << 3 << 57600 << false << true;
        QTest::newRow("0 -> 3") << 3 << 0 << false << true;
        QTest::newRow("-9600 -> 3") << 3 << -9600 << false << true;
        QTest::newRow("9601 -> 3") << 3 << 9601 << false << true;
        QTest::newRow("INT_MAX -> 3") << 3 << INT_MAX << false << true;
        QTest::newRow("INT_MIN -> 3") << 3 << INT_MIN << false << true;
    }
    void baudRateTable()
    {
        QFETCH(int, index);
        QFETCH(int, rate);
        QFETCH(bool, indexToRate);
        QFETCH(bool, rateToIndex);
        if (indexToRate) {
            DeviceConfig config;
            config.BaudRateIndex = quint16(index);
            QCOMPARE(config.GetBaudRate(), rate);
        }
        if (rateToIndex)
            QCOMPARE(DeviceConfig::GetBaudRateIndex(rate), quint16(index));
    }

    // A new DeviceConfig means address 1, index 3 (9600 baud), 8 data bits, parity 0, stop bits 1
    // and zero offsets. A new reading holds zeros, is not valid, and stamps UpdateTime in local
    // time when it is built. That is why its time must fall between the two clock reads around its
    // construction.
    void newRecordsHoldTheirDefaults()
    {
        const DeviceConfig config;
        QCOMPARE(config.DeviceAddress, quint8(1));
        QCOMPARE(config.BaudRateIndex, quint16(3));
        QCOMPARE(config.DataBits, quint16(8));
        QCOMPARE(config.Parity, quint16(0));
        QCOMPARE(config.StopBits, quint16(1));
        QCOMPARE(config.HumidityOffset, qint16(0));
        QCOMPARE(config.TemperatureOffset, qint16(0));
        QCOMPARE(config.GetBaudRate(), 9600);

        const QDateTime before = QDateTime::currentDateTime();
        const SensorData reading;
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(reading.Humidity, 0.0);
        QCOMPARE(reading.Temperature, 0.0);
        QVERIFY(reading.UpdateTime >= before && reading.UpdateTime <= after);
        QCOMPARE(reading.UpdateTime.timeSpec(), Qt::LocalTime);
        QVERIFY(!reading.IsValid);
    }

    // Equality needs both members equal, with exact text. A trailing space, a change of case, a
    // full-width digit, or null against empty text all make options differ, while two null texts
    // are equal. Through QVariant, options of different types are unequal even when their members
    // match.
    void optionEquality_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("equal");
        auto baud = [](int i, const QString& t) { return QVariant::fromValue(BaudRateOption(i, t)); };
        auto parity = [](int v, const QString& t) { return QVariant::fromValue(ParityOption(v, t)); };
        auto stop = [](int v, const QString& t) { return QVariant::fromValue(StopBitsOption(v, t)); };
        QTest::newRow("same members") << baud(3, u"9600"_qs) << baud(3, u"9600"_qs) << true;
        QTest::newRow("trailing space") << baud(3, u"9600"_qs) << baud(3, u"9600 "_qs) << false;
        QTest::newRow("other index, same text") << baud(3, u"9600"_qs) << baud(4, u"9600"_qs) << false;
        QTest::newRow("case differs") << parity(0, u"None"_qs) << parity(0, u"none"_qs) << false;
        QTest::newRow("Chinese text") << parity(1, u"奇校验"_qs) << parity(1, u"奇校验"_qs) << true;
        QTest::newRow("other value") << parity(1, u"奇校验"_qs) << parity(2, u"奇校验"_qs) << false;
        QTest::newRow("full-width vs ASCII digit") << stop(1, u"1"_qs) << stop(1, u"１"_qs) << false;
        QTest::newRow("absent vs empty text") << stop(1, QString()) << stop(1, u""_qs) << false;
        QTest::newRow("absent texts") << stop(2, QString()) << stop(2, QString()) << true;
        QTest::newRow("parity vs stop bits, same members") << parity(1, u"1"_qs) << stop(1, u"1"_qs) << false;
        QTest::newRow("baud vs parity, same members") << baud(0, u"x"_qs) << parity(0, u"x"_qs) << false;
    }
    void optionEquality()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, equal);
        // QML and the item views compare through QVariant.
        QCOMPARE(a == b, equal);
        // CompareTyped needs two values of one type, so mixed-type rows stop after the QVariant
        // check.
        if (a.metaType() != b.metaType())
            return;
        if (a.metaType() == QMetaType::fromType<BaudRateOption>())
            CompareTyped<BaudRateOption>(a, b, equal);
        else if (a.metaType() == QMetaType::fromType<ParityOption>())
            CompareTyped<ParityOption>(a, b, equal);
        else
            CompareTyped<StopBitsOption>(a, b, equal);
    }

    // Baud rate exposes its number as Index, while parity and stop bits use Value. toString gives
    // the display text alone, and ToDebugString gives both members. In the last row, %1 %2 must
    // come out literally in both forms.
    void optionTextForms_data()
    {
        QTest::addColumn<QVariant>("record");
        QTest::addColumn<QByteArray>("codeName");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("debugText");
        QTest::newRow("baud rate") << QVariant::fromValue(BaudRateOption(3, u"9600"_qs)) << QByteArray("Index") << 3
                                   << u"9600"_qs << u"Index = 3, DisplayName = 9600"_qs;
        QTest::newRow("parity") << QVariant::fromValue(ParityOption(1, u"奇校验"_qs)) << QByteArray("Value") << 1
                                << u"奇校验"_qs << u"Value = 1, DisplayName = 奇校验"_qs;
        QTest::newRow("stop bits") << QVariant::fromValue(StopBitsOption(2, u"2"_qs)) << QByteArray("Value") << 2
                                   << u"2"_qs << u"Value = 2, DisplayName = 2"_qs;
        QTest::newRow("text with placeholders") << QVariant::fromValue(ParityOption(-1, u"%1 %2"_qs))
                                                << QByteArray("Value") << -1 << u"%1 %2"_qs
                                                << u"Value = -1, DisplayName = %1 %2"_qs;
    }
    void optionTextForms()
    {
        QFETCH(QVariant, record);
        QFETCH(QByteArray, codeName);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, debugText);
        QCOMPARE(ReadGadgetProperty(record, codeName.constData()), QVariant(code));
        QCOMPARE(ReadGadgetProperty(record, "DisplayName"), QVariant(text));
        QCOMPARE(InvokeToString(record), text);
        QCOMPARE(ToDebugString(record), debugText);
    }

    // Deconstruct writes both members into its out-parameters. Assigning a new option to the copy
    // afterwards must leave the original's Index and DisplayName unchanged.
    void optionCopiesAndDeconstructs()
    {
        BaudRateOption original(7, u"115200"_qs);
        BaudRateOption copy = original;
        QCOMPARE(copy, original);
        int index = 0;
        QString name;
        copy.Deconstruct(index, name);
        QCOMPARE(index, 7);
        QCOMPARE(name, u"115200"_qs);
        copy = BaudRateOption(0, u"1200"_qs);
        QCOMPARE(original.Index(), 7); // copies share nothing
        QCOMPARE(original.DisplayName(), u"115200"_qs);
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_Models.moc"
