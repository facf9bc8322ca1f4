/*
 * Builds and checks Modbus RTU frames. Both requests share one eight-byte layout: address,
 * function, two big-endian fields, then the CRC with its low byte first. Each response parser
 * checks length before reading fields and then runs AnswersFunction, which rejects frames with a
 * bad CRC, exception replies and replies to another function. Exception codes and raw frames are
 * turned into log text.
 */
#include "Services/ModbusRtuService.h"

#include "Models/ModbusFunctionCode.h"

#include <stdexcept>

namespace Velmora::Services {

using Models::ModbusFunctionCode;

namespace {

// An exception reply is exactly this long, and no shorter frame can hold the address, function and
// CRC. Every check tests this first, so the fixed indices 1, 2, n-2 and n-1 stay in range.
constexpr qsizetype MinResponseLength = 5; // address, function, one byte, CRC
constexpr qsizetype RequestLength = 8;
constexpr quint8 ExceptionFlag = 0x80;

quint8 ByteAt(const QByteArray& frame, qsizetype i)
{
    return static_cast<quint8>(frame.at(i));
}

quint16 WordAt(const QByteArray& frame, qsizetype i)
{
    // Fields are big-endian, so bytes 0x12 and 0x34 give 0x1234.
    return static_cast<quint16>((ByteAt(frame, i) << 8) | ByteAt(frame, i + 1));
}

QByteArray BuildRequest(quint8 deviceAddress, quint8 functionCode, quint16 field1, quint16 field2)
{
    QByteArray frame(RequestLength, '\0');
    frame[0] = static_cast<char>(deviceAddress);
    frame[1] = static_cast<char>(functionCode);
    frame[2] = static_cast<char>(field1 >> 8);
    frame[3] = static_cast<char>(field1 & 0xFF);
    frame[4] = static_cast<char>(field2 >> 8);
    frame[5] = static_cast<char>(field2 & 0xFF);
    // The CRC covers the six bytes before it and goes out low byte first, the reverse of the data
    // fields. For slave 1 reading two registers from 0, the CRC 0x0BC4 is sent as C4 0B.
    const quint16 crc = ModbusRtuService::CalculateCrc16(frame, 6);
    frame[6] = static_cast<char>(crc & 0xFF);
    frame[7] = static_cast<char>(crc >> 8);
    return frame;
}

// A response with a good CRC that answers the function itself, not with an exception; checked
// in this order.
bool AnswersFunction(const QByteArray& response, quint8 expected)
{
    if (!ModbusRtuService::VerifyResponseCrc(response))
        return false;
    const quint8 function = ByteAt(response, 1);
    if (function & ExceptionFlag)
        return false;
    return function == expected;
}

} // namespace

quint16 ModbusRtuService::CalculateCrc16(const QByteArray& data, qint32 length)
{
    // A zero or negative length covers no bytes and returns the initial value. Because the range
    // check comes after this, a negative length never throws.
    if (length <= 0)
        return 0xFFFF;
    if (length > data.size())
        throw std::out_of_range("CRC length exceeds the data");

    quint16 crc = 0xFFFF;
    for (qint32 i = 0; i < length; ++i) {
        // This is the reflected CRC-16/MODBUS form. Each byte is folded in least significant bit
        // first, and 0xA001 is the polynomial 0x8005 with its bits reversed.
        crc ^= static_cast<quint8>(data.at(i));
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 0x0001)
                crc = static_cast<quint16>((crc >> 1) ^ 0xA001);
            else
                crc = static_cast<quint16>(crc >> 1);
        }
    }
    return crc;
}

QByteArray ModbusRtuService::BuildReadHoldingRegistersRequest(quint8 deviceAddress, quint16 startAddress,
                                                              quint16 count)
{
    return BuildRequest(deviceAddress, ModbusFunctionCode::READ_HOLDING_REGISTERS, startAddress, count);
}

QByteArray ModbusRtuService::BuildWriteSingleRegisterRequest(quint8 deviceAddress, quint16 registerAddress,
                                                             quint16 value)
{
    return BuildRequest(deviceAddress, ModbusFunctionCode::WRITE_SINGLE_REGISTER, registerAddress, value);
}

bool ModbusRtuService::VerifyResponseCrc(const QByteArray& response)
{
    if (response.isNull() || response.size() < MinResponseLength)
        return false;
    const qsizetype n = response.size();
    // The trailing CRC is read low byte first, as BuildRequest writes it, and compared with the
    // CRC of everything before it.
    const quint16 received = static_cast<quint16>(ByteAt(response, n - 2) | (ByteAt(response, n - 1) << 8));
    return received == CalculateCrc16(response, static_cast<qint32>(n - 2));
}

bool ModbusRtuService::ParseReadHoldingRegistersResponse(const QByteArray& response, QList<quint16>& values)
{
    values = QList<quint16>();
    if (response.isNull() || response.size() < MinResponseLength)
        return false;
    if (!AnswersFunction(response, ModbusFunctionCode::READ_HOLDING_REGISTERS))
        return false;
    const qsizetype byteCount = ByteAt(response, 2);
    // A frame is address, function, byte count, data and two CRC bytes. Two registers therefore
    // give a byte count of 4 and a nine-byte frame, and a frame with extra or missing data fails
    // here even when its CRC is good.
    if (response.size() != byteCount + 5)
        return false;

    // An odd byte count leaves its last data byte unused.
    QList<quint16> result;
    result.reserve(byteCount / 2);
    for (qsizetype i = 0; i < byteCount / 2; ++i)
        result.append(WordAt(response, 3 + 2 * i));
    values = std::move(result);
    return true;
}

bool ModbusRtuService::ParseWriteSingleRegisterResponse(const QByteArray& response, quint16& registerAddress,
                                                        quint16& value)
{
    registerAddress = 0;
    value = 0;
    // A write reply echoes the eight-byte request, so any other length is refused before the CRC
    // is read.
    if (response.isNull() || response.size() != RequestLength)
        return false;
    if (!AnswersFunction(response, ModbusFunctionCode::WRITE_SINGLE_REGISTER))
        return false;
    // The echoed address and value are returned as they stand; they are not compared with what was
    // written.
    registerAddress = WordAt(response, 2);
    value = WordAt(response, 4);
    return true;
}

bool ModbusRtuService::IsExceptionResponse(const QByteArray& response, quint8& exceptionCode)
{
    exceptionCode = 0;
    if (response.isNull() || response.size() < MinResponseLength)
        return false;
    // Any function byte with its top bit set counts, e.g. 01 83 02 gives code 2. The function byte
    // is not compared with any request.
    if (!(ByteAt(response, 1) & ExceptionFlag))
        return false;
    exceptionCode = ByteAt(response, 2);
    return true;
}

QString ModbusRtuService::GetExceptionDescription(quint8 exceptionCode)
{
    switch (exceptionCode) {
    case 1:
        return QStringLiteral("非法功能码");
    case 2:
        return QStringLiteral("非法数据地址");
    case 3:
        return QStringLiteral("非法数据值");
    case 4:
        return QStringLiteral("从站设备故障");
    default:
        // Codes outside 1 to 4 show as two upper-case hex digits, so 11 gives "0B".
        return QStringLiteral("未知异常码: 0x")
            + QStringLiteral("%1").arg(static_cast<uint>(exceptionCode), 2, 16, QLatin1Char('0')).toUpper();
    }
}

QString ModbusRtuService::FormatHexString(const QByteArray& data)
{
    if (data.isEmpty())
        return QStringLiteral("");
    // toHex(' ') separates bytes with single spaces and writes lower-case digits, hence toUpper.
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

} // namespace Velmora::Services
