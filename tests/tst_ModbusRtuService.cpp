/*
 * Checks the static Modbus RTU helpers of ModbusRtuService against fixed frames: the CRC-16, the
 * two request builders, the read and write response parsers, exception detection with its
 * description text, and hex formatting. Every test is data-driven: a slot ending in _data adds
 * rows, and the slot of the same name reads them back with QFETCH. Rows write frames as hex text,
 * and Hex or Response turns that text into bytes. Parser and CRC inputs are copied into an
 * ExactFrame, so the frame's length is the only limit on how far they can read. Null rows bypass
 * that copy, so null and empty inputs stay distinct.
 */
#include "Models/ModbusFunctionCode.h"
#include "Services/ModbusRtuService.h"

#include <QTest>

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

using Velmora::Models::ModbusFunctionCode;
using Velmora::Services::ModbusRtuService;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a row can space its bytes as
// "01 03 00" and get the same array as "010300".
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A frame whose bytes sit in a heap block of exactly its size, so AddressSanitizer
// reports any read past the end (a QByteArray's own buffer has slack after it).
class ExactFrame
{
public:
    // The heap block is at least one byte long, even for an empty frame, while the frame's size
    // stays bytes.size(). An empty input therefore gives an empty frame that is still not null.
    explicit ExactFrame(const QByteArray& bytes)
        : _storage(std::make_unique<char[]>(std::max<qsizetype>(bytes.size(), 1)))
    {
        std::memcpy(_storage.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
        // fromRawData does not copy, so _frame points into _storage. Each frame returned by get()
        // is valid only while this ExactFrame lives.
        _frame = QByteArray::fromRawData(_storage.get(), bytes.size());
    }
    const QByteArray& get() const { return _frame; }

private:
    std::unique_ptr<char[]> _storage;
    QByteArray _frame;
};

// Rows give responses as hex text; "<absent>" stands for a null frame.
QByteArray Response(const QString& hex)
{
    // The marker is checked first, so it maps to a null array, while a genuinely empty row falls
    // through to the empty case below.
    if (hex == QLatin1String("<absent>"))
        return QByteArray();
    // QByteArray("") is empty but not null, unlike QByteArray(). The parsers are tested on both.
    if (hex.isEmpty())
        return QByteArray("");
    return Hex(hex.toLatin1().constData());
}

} // namespace

class TestModbusRtuService : public QObject
{
    Q_OBJECT
private slots:
    // The request body 01 03 00 00 00 02 gives 0x0BC4, which a frame carries low byte first as C4
    // 0B. Running the CRC over the whole frame, those two bytes included, leaves 0. "123456789" is
    // the usual check input for this CRC. A length of zero or below, down to INT_MIN and also on a
    // null array, must return the start value 0xFFFF, so such a length reads no bytes.
    void crc_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("read request body") << Hex("010300000002") << 6 << 0x0BC4;
        QTest::newRow("check value 123456789") << QByteArray("123456789") << 9 << 0x4B37;
        QTest::newRow("prefix of a longer frame") << Hex("010300000002C40B") << 6 << 0x0BC4;
        QTest::newRow("frame with its own CRC leaves no residue") << Hex("010300000002C40B") << 8 << 0x0000;
        QTest::newRow("single zero byte") << Hex("00") << 1 << 0x40BF;
        QTest::newRow("length 0") << Hex("0103") << 0 << 0xFFFF;
        QTest::newRow("negative length") << Hex("0103") << -1 << 0xFFFF;
        QTest::newRow("most negative length") << Hex("0103") << INT_MIN << 0xFFFF;
        QTest::newRow("absent data, length 0") << QByteArray() << 0 << 0xFFFF;
        QTest::newRow("absent data, negative length") << QByteArray() << -5 << 0xFFFF;
    }
    void crc()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, length);
        QFETCH(int, expected);
        ExactFrame exact(data);
        // A null row is passed as the null array itself, because the copy would turn it into a
        // non-null empty frame. Every other row goes through the exact-size copy.
        QCOMPARE(ModbusRtuService::CalculateCrc16(data.isNull() ? data : exact.get(), length), quint16(expected));
    }

    // A positive length beyond the data must throw std::out_of_range rather than read on. This
    // covers one byte past the end, empty and null data, and INT_MAX.
    void crcLengthBeyondData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("length");
        QTest::newRow("one past the end") << Hex("010300000002") << 7;
        QTest::newRow("empty data") << QByteArray("") << 1;
        QTest::newRow("absent data") << QByteArray() << 1;
        QTest::newRow("largest length") << QByteArray("123456789") << INT_MAX;
    }
    void crcLengthBeyondData()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, length);
        // The data is passed without an ExactFrame, because the throw is expected before any byte
        // is read.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, ModbusRtuService::CalculateCrc16(data, length));
    }

    // Each row gives the function, the slave address, the register, the count (for a read) or the
    // value (for a write), and the full frame. Reading off the rows, the frame is: address,
    // function, register high then low, word high then low, CRC low then high. For example,
    // register 0x1000 appears as 10 00 and value 0xFFF4 as FF F4. The 255 / 0xFFFF / 0xFFFF row
    // sets every field to its largest value.
    void buildRequest_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("deviceAddress");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("countOrValue");
        QTest::addColumn<QByteArray>("expected");
        const int read = ModbusFunctionCode::READ_HOLDING_REGISTERS;
        const int write = ModbusFunctionCode::WRITE_SINGLE_REGISTER;
        QTest::newRow("humidity and temperature") << read << 1 << 0x0000 << 2 << Hex("01 03 00 00 00 02 C4 0B");
        QTest::newRow("calibration offsets") << read << 1 << 0x1000 << 2 << Hex("01 03 10 00 00 02 C0 CB");
        QTest::newRow("bus configuration") << read << 1 << 0x0100 << 5 << Hex("01 03 01 00 00 05 84 35");
        QTest::newRow("serial number") << read << 1 << 0x2000 << 5 << Hex("01 03 20 00 00 05 8E 09");
        QTest::newRow("type id") << read << 1 << 0x2005 << 2 << Hex("01 03 20 05 00 02 DF CA");
        QTest::newRow("read at address 247") << read << 247 << 0x0000 << 2 << Hex("F7 03 00 00 00 02 D0 9D");
        QTest::newRow("read at address 0") << read << 0 << 0x0000 << 2 << Hex("00 03 00 00 00 02 C5 DA");
        QTest::newRow("read, all fields 0xFF") << read << 255 << 0xFFFF << 0xFFFF << Hex("FF 03 FF FF FF FF 51 80");
        QTest::newRow("humidity offset -1.2") << write << 1 << 0x1000 << 0xFFF4 << Hex("01 06 10 00 FF F4 CD 7D");
        QTest::newRow("device address 2") << write << 1 << 0x0100 << 2 << Hex("01 06 01 00 00 02 09 F7");
        QTest::newRow("stop bits 2") << write << 1 << 0x0104 << 2 << Hex("01 06 01 04 00 02 48 36");
        QTest::newRow("write at address 0") << write << 0 << 0x1001 << 0xFFCC << Hex("00 06 10 01 FF CC 9C BE");
        QTest::newRow("write at address 247") << write << 247 << 0x0101 << 7 << Hex("F7 06 01 01 00 07 8C A2");
        QTest::newRow("write at address 253") << write << 253 << 0x0103 << 2 << Hex("FD 06 01 03 00 02 ED CB");
    }
    void buildRequest()
    {
        QFETCH(int, function);
        QFETCH(int, deviceAddress);
        QFETCH(int, address);
        QFETCH(int, countOrValue);
        QFETCH(QByteArray, expected);
        // These narrowing casts match the builders' parameter types, and every row fits them, so
        // nothing is cut off.
        const auto device = static_cast<quint8>(deviceAddress);
        const auto reg = static_cast<quint16>(address);
        const auto word = static_cast<quint16>(countOrValue);
        const QByteArray frame = function == ModbusFunctionCode::READ_HOLDING_REGISTERS
            ? ModbusRtuService::BuildReadHoldingRegistersRequest(device, reg, word)
            : ModbusRtuService::BuildWriteSingleRegisterRequest(device, reg, word);
        QCOMPARE(frame.size(), 8);
        // Comparing the formatted hex text makes a mismatch show both frames as readable bytes.
        QCOMPARE(ModbusRtuService::FormatHexString(frame), ModbusRtuService::FormatHexString(expected));
        // A built frame must also pass the CRC check used on responses.
        QVERIFY(ModbusRtuService::VerifyResponseCrc(frame));
    }

    // Changing a byte of one returned frame must not affect the next call's result, so each call
    // must produce its own array.
    void buildersReturnIndependentFrames()
    {
        QByteArray first = ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0, 2);
        first[0] = char(0x55);
        QCOMPARE(ModbusRtuService::BuildReadHoldingRegistersRequest(1, 0, 2), Hex("01 03 00 00 00 02 C4 0B"));
    }

    // A read response is slave, 0x03, byte count, data and CRC, and its length must be exactly 5
    // plus the byte count. Registers are big-endian pairs, so 02 29 FF CC gives 0x0229 and 0xFFCC.
    // An odd count drops the last byte, so 3 data bytes give one register, and a single byte gives
    // none. Several failing rows carry a good CRC, with a wrong function, a byte count that does
    // not match the length, or an exception, so the CRC alone never decides.
    void parseRead_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<quint16>>("values");
        const QList<quint16> none;
        QTest::newRow("humidity and temperature") << "01 03 04 02 29 FF CC 6B E6" << true
                                                  << QList<quint16>{0x0229, 0xFFCC};
        QTest::newRow("other slave address") << "02 03 04 02 29 FF CC 58 E6" << true
                                             << QList<quint16>{0x0229, 0xFFCC};
        QTest::newRow("byte count 0") << "01 03 00 20 F0" << true << none;
        QTest::newRow("odd byte count drops the last byte") << "01 03 03 00 01 02 C5 DF" << true
                                                            << QList<quint16>{0x0001};
        QTest::newRow("single byte of data") << "01 03 01 07 B1 8A" << true << none;
        QTest::newRow("0x8000 register") << "01 03 02 80 00 D9 84" << true << QList<quint16>{0x8000};
        QTest::newRow("CRC low byte changed") << "01 03 04 02 29 FF CC 6A E6" << false << none;
        QTest::newRow("CRC high byte changed") << "01 03 04 02 29 FF CC 6B E7" << false << none;
        QTest::newRow("last byte removed") << "01 03 04 02 29 FF CC 6B" << false << none;
        QTest::newRow("trailing byte") << "01 03 04 02 29 FF CC 6B E6 00" << false << none;
        QTest::newRow("two frames back to back") << "01 03 00 20 F0 01 03 00 20 F0" << false << none;
        QTest::newRow("byte count larger than frame, good CRC") << "01 03 04 02 29 98 FB" << false << none;
        QTest::newRow("byte count 255 in a 5-byte frame") << "01 03 FF 60 B0" << false << none;
        QTest::newRow("exception response") << "01 83 02 C0 F1" << false << none;
        QTest::newRow("write echo, good CRC") << "01 06 10 00 FF F4 CD 7D" << false << none;
        QTest::newRow("function 0x04, good CRC") << "01 04 02 00 01 78 F0" << false << none;
        QTest::newRow("4 bytes") << "01 83 02 C0" << false << none;
        QTest::newRow("1 byte") << "01" << false << none;
        QTest::newRow("empty") << "" << false << none;
        QTest::newRow("absent") << "<absent>" << false << none;
    }
    void parseRead()
    {
        QFETCH(QString, response);
        QFETCH(bool, ok);
        QFETCH(QList<quint16>, values);
        const QByteArray bytes = Response(response);
        ExactFrame exact(bytes);
        QList<quint16> parsed{0xDEAD, 0xBEEF}; // must be replaced, not appended to
        // Failing rows expect an empty list, not the two sentinels, so the output must be cleared
        // on every path.
        QCOMPARE(ModbusRtuService::ParseReadHoldingRegistersResponse(bytes.isNull() ? bytes : exact.get(), parsed),
                 ok);
        QCOMPARE(parsed, values);
    }

    // A write echo is 8 bytes: slave, 0x06, register, value and CRC. 10 00 FF F4 gives register
    // 0x1000 and value 0xFFF4. Every failing row expects both outputs set to 0, including the
    // 9-byte frame whose CRC is good.
    void parseWrite_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("registerAddress");
        QTest::addColumn<int>("value");
        QTest::newRow("echo of a write") << "01 06 10 00 FF F4 CD 7D" << true << 0x1000 << 0xFFF4;
        QTest::newRow("echo from another slave") << "F7 06 01 01 00 07 8C A2" << true << 0x0101 << 7;
        QTest::newRow("function 0x03, good CRC") << "01 03 10 00 FF F4 01 7D" << false << 0 << 0;
        QTest::newRow("exception response") << "01 86 01 83 A0" << false << 0 << 0;
        QTest::newRow("CRC changed") << "01 06 10 00 FF F4 CD 7E" << false << 0 << 0;
        QTest::newRow("7 bytes") << "01 06 10 00 FF F4 CD" << false << 0 << 0;
        QTest::newRow("trailing byte, good CRC") << "01 06 10 00 FF F4 00 BC 95" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
        QTest::newRow("absent") << "<absent>" << false << 0 << 0;
    }
    void parseWrite()
    {
        QFETCH(QString, response);
        QFETCH(bool, ok);
        QFETCH(int, registerAddress);
        QFETCH(int, value);
        const QByteArray bytes = Response(response);
        ExactFrame exact(bytes);
        // These sentinels show that a failed parse overwrites both outputs with 0 rather than
        // leaving them alone.
        quint16 parsedRegister = 0x1234;
        quint16 parsedValue = 0x5678;
        QCOMPARE(ModbusRtuService::ParseWriteSingleRegisterResponse(bytes.isNull() ? bytes : exact.get(),
                                                                    parsedRegister, parsedValue),
                 ok);
        QCOMPARE(parsedRegister, quint16(registerAddress));
        QCOMPARE(parsedValue, quint16(value));
    }

    // CRC-16 catches every error burst of up to 16 bits, so no single damaged byte may get through.
    void damagedFramesAreRejected_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("read response") << Hex("01 03 04 02 29 FF CC 6B E6");
        QTest::newRow("write echo") << Hex("01 06 10 00 FF F4 CD 7D");
    }
    // Each byte of a good frame is XORed with every nonzero mask, giving 255 damaged copies per
    // byte, and none of them may parse. After that, every strict prefix, from empty up to one byte
    // short, must fail too.
    void damagedFramesAreRejected()
    {
        QFETCH(QByteArray, frame);
        QList<quint16> values;
        quint16 reg = 0;
        quint16 value = 0;
        // The parser is chosen from the undamaged frame, so a damaged function byte still reaches
        // the parser that has to reject it.
        const bool isRead = frame.at(1) == char(ModbusFunctionCode::READ_HOLDING_REGISTERS);
        // Each attempt makes its own exact-size copy, so a parser reading past a shortened frame
        // leaves its heap block.
        auto parses = [&](const QByteArray& bytes) {
            ExactFrame exact(bytes);
            return isRead ? ModbusRtuService::ParseReadHoldingRegistersResponse(exact.get(), values)
                          : ModbusRtuService::ParseWriteSingleRegisterResponse(exact.get(), reg, value);
        };
        QVERIFY(parses(frame));
        for (qsizetype i = 0; i < frame.size(); ++i) {
            for (int mask = 1; mask < 256; ++mask) {
                QByteArray damaged = frame;
                damaged[i] = char(damaged.at(i) ^ mask);
                if (parses(damaged))
                    QFAIL(qPrintable(QStringLiteral("accepted %1").arg(ModbusRtuService::FormatHexString(damaged))));
            }
        }
        // frame.left(n) for n from 0 to size-1 covers the empty frame and every truncation.
        for (qsizetype n = 0; n < frame.size(); ++n)
            QVERIFY2(!parses(frame.left(n)), qPrintable(QString::number(n)));
    }

    // An exception is recognised by the 0x80 bit of the function byte, with the code taken from
    // the third byte. The CRC is not checked, as the row with 00 00 in place of the CRC shows.
    // Five- and six-byte frames qualify, but a 4-byte frame with the bit set does not, and every
    // negative case leaves the code at 0.
    void exceptionResponse_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("isException");
        QTest::addColumn<int>("code");
        QTest::newRow("read exception, code 2") << "01 83 02 C0 F1" << true << 2;
        QTest::newRow("wrong CRC is still an exception") << "01 83 02 00 00" << true << 2;
        QTest::newRow("write exception, code 1") << "01 86 01 83 A0" << true << 1;
        QTest::newRow("any function with 0x80") << "01 FF 0B 00 00 00" << true << 11;
        QTest::newRow("normal read response") << "01 03 04 02 29 FF CC 6B E6" << false << 0;
        QTest::newRow("4 bytes") << "01 83 02 C0" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("absent") << "<absent>" << false << 0;
    }
    void exceptionResponse()
    {
        QFETCH(QString, response);
        QFETCH(bool, isException);
        QFETCH(int, code);
        const QByteArray bytes = Response(response);
        ExactFrame exact(bytes);
        // This sentinel shows the code is set to 0 when the frame is not an exception.
        quint8 parsedCode = 0x77;
        QCOMPARE(ModbusRtuService::IsExceptionResponse(bytes.isNull() ? bytes : exact.get(), parsedCode), isException);
        QCOMPARE(parsedCode, quint8(code));
    }

    // Codes 1 to 4 have fixed texts. Any other code gets the unknown-code text with the code as
    // two upper-case hex digits, so 11 becomes 0x0B and 0 becomes 0x00.
    void exceptionDescription_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("非法功能码");
        QTest::newRow("2") << 2 << QStringLiteral("非法数据地址");
        QTest::newRow("3") << 3 << QStringLiteral("非法数据值");
        QTest::newRow("4") << 4 << QStringLiteral("从站设备故障");
        QTest::newRow("0") << 0 << QStringLiteral("未知异常码: 0x00");
        QTest::newRow("5") << 5 << QStringLiteral("未知异常码: 0x05");
        QTest::newRow("11") << 11 << QStringLiteral("未知异常码: 0x0B");
        QTest::newRow("255") << 255 << QStringLiteral("未知异常码: 0xFF");
    }
    void exceptionDescription()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ModbusRtuService::GetExceptionDescription(quint8(code)), text);
    }

    // Each byte prints as two upper-case hex digits, separated by single spaces with no trailing
    // one, so 0a ff 7b gives "0A FF 7B". Null and empty input both give "".
    void formatHex_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << QByteArray() << QString(u""_qs);
        QTest::newRow("empty") << QByteArray("") << QString(u""_qs);
        QTest::newRow("one zero byte") << Hex("00") << QStringLiteral("00");
        QTest::newRow("leading zeros and upper case") << Hex("0a ff 7b") << QStringLiteral("0A FF 7B");
        QTest::newRow("read request") << Hex("01 03 00 00 00 02 C4 0B") << QStringLiteral("01 03 00 00 00 02 C4 0B");
    }
    void formatHex()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        const QString formatted = ModbusRtuService::FormatHexString(data);
        QCOMPARE(formatted, text);
        // QString equality treats null and empty as the same, so this extra check is what requires
        // a non-null empty string.
        QVERIFY(!formatted.isNull());
    }
};

// Builds main() on a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestModbusRtuService)
#include "tst_ModbusRtuService.moc"
