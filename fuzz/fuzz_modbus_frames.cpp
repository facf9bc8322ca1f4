// libFuzzer target for everything that looks at bytes coming from the probe: the CRC, the
// response checks and parsers, the exception recognition and texts, the hexadecimal log form,
// and the serial-number and type-id texts. Every input is treated as a response, and every
// result is compared with what the frame itself says, computed here independently
// (table-driven CRC, bytes read by hand).
//
// The frame is a raw view of libFuzzer's own buffer, which is allocated with exactly the input's
// size, so AddressSanitizer reports any read past the end of a frame.

#include "Services/DeviceInfoText.h"
#include "Services/ModbusRtuService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using Velmora::Services::ModbusRtuService;

namespace {

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);      \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

// CRC-16/MODBUS (reflected 0x8005, init 0xFFFF), table-driven: a second way to the same value.
constexpr std::array<quint16, 256> MakeCrcTable()
{
    std::array<quint16, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[n] = static_cast<quint16>(crc);
    }
    return table;
}
constexpr std::array<quint16, 256> CrcTable = MakeCrcTable();

quint16 ReferenceCrc(const uint8_t* data, size_t length)
{
    quint16 crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ CrcTable[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

quint16 Word(const uint8_t* data, size_t i)
{
    return static_cast<quint16>((data[i] << 8) | data[i + 1]);
}

void CheckCrc(const QByteArray& frame, const uint8_t* data, size_t size)
{
    const qint32 length = static_cast<qint32>(size);
    const quint16 crc = ModbusRtuService::CalculateCrc16(frame, length);
    FUZZ_CHECK(crc == (size == 0 ? 0xFFFF : ReferenceCrc(data, size)));

    bool refused = false;
    try {
        ModbusRtuService::CalculateCrc16(frame, length + 1);
    } catch (const std::out_of_range&) {
        refused = true;
    }
    FUZZ_CHECK(refused);

    const bool crcMatches = size >= 5 && ReferenceCrc(data, size - 2) == (data[size - 2] | (data[size - 1] << 8));
    FUZZ_CHECK(ModbusRtuService::VerifyResponseCrc(frame) == crcMatches);

    // The same bytes with their own CRC appended always pass the check once long enough.
    QByteArray sealed(frame);
    sealed.append(static_cast<char>(crc & 0xFF));
    sealed.append(static_cast<char>(crc >> 8));
    FUZZ_CHECK(ModbusRtuService::VerifyResponseCrc(sealed) == (sealed.size() >= 5));
    FUZZ_CHECK(ModbusRtuService::CalculateCrc16(sealed, static_cast<qint32>(sealed.size())) == 0);
}

void CheckReadParser(const QByteArray& frame, const uint8_t* data, size_t size, bool crcMatches)
{
    QList<quint16> values{0xDEAD};
    const bool parsed = ModbusRtuService::ParseReadHoldingRegistersResponse(frame, values);
    const bool expected = size >= 5 && crcMatches && data[1] == 0x03 && size == size_t(data[2]) + 5;
    FUZZ_CHECK(parsed == expected);
    if (!parsed) {
        FUZZ_CHECK(values.isEmpty());
        return;
    }
    FUZZ_CHECK(values.size() == data[2] / 2);
    for (qsizetype i = 0; i < values.size(); ++i)
        FUZZ_CHECK(values.at(i) == Word(data, 3 + 2 * size_t(i)));
}

void CheckWriteParser(const QByteArray& frame, const uint8_t* data, size_t size, bool crcMatches)
{
    quint16 registerAddress = 0xDEAD;
    quint16 value = 0xBEEF;
    const bool parsed = ModbusRtuService::ParseWriteSingleRegisterResponse(frame, registerAddress, value);
    FUZZ_CHECK(parsed == (size == 8 && crcMatches && data[1] == 0x06));
    FUZZ_CHECK(registerAddress == (parsed ? Word(data, 2) : 0));
    FUZZ_CHECK(value == (parsed ? Word(data, 4) : 0));
}

void CheckExceptionDescription(quint8 code)
{
    const QString text = ModbusRtuService::GetExceptionDescription(code);
    FUZZ_CHECK(!text.isEmpty());
    if (code >= 1 && code <= 4)
        return;
    const QString expected = QStringLiteral("未知异常码: 0x")
        + QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    FUZZ_CHECK(text == expected);
}

void CheckException(const QByteArray& frame, const uint8_t* data, size_t size)
{
    quint8 code = 0xAA;
    const bool isException = ModbusRtuService::IsExceptionResponse(frame, code);
    FUZZ_CHECK(isException == (size >= 5 && (data[1] & 0x80)));
    FUZZ_CHECK(code == (isException ? data[2] : 0));
    CheckExceptionDescription(code);
    if (size > 0)
        CheckExceptionDescription(data[0]);
}

void CheckHex(const QByteArray& frame, size_t size)
{
    const QString text = ModbusRtuService::FormatHexString(frame);
    FUZZ_CHECK(size == 0 ? text.isEmpty() : text.size() == qsizetype(3 * size - 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i % 3 == 2)
            FUZZ_CHECK(c == QLatin1Char(' '));
        else
            FUZZ_CHECK((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
    }
    FUZZ_CHECK(QByteArray::fromHex(text.toLatin1()) == frame);
}

// Requests built from the input's first bytes are well formed and read back unchanged.
void CheckRequests(const uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    const quint8 address = data[0];
    const quint16 field1 = Word(data, 1);
    const quint16 field2 = Word(data, 3);

    const QByteArray read = ModbusRtuService::BuildReadHoldingRegistersRequest(address, field1, field2);
    FUZZ_CHECK(read.size() == 8 && ModbusRtuService::VerifyResponseCrc(read));
    FUZZ_CHECK(quint8(read[0]) == address && quint8(read[1]) == 0x03);

    const QByteArray write = ModbusRtuService::BuildWriteSingleRegisterRequest(address, field1, field2);
    quint16 registerAddress = 0;
    quint16 value = 0;
    FUZZ_CHECK(ModbusRtuService::ParseWriteSingleRegisterResponse(write, registerAddress, value));
    FUZZ_CHECK(registerAddress == field1 && value == field2 && quint8(write[0]) == address);
}

// The serial-number and type-id texts of whatever registers a valid read answer holds.
void CheckDeviceInfo(const QByteArray& frame, const uint8_t* data)
{
    QList<quint16> values;
    if (!ModbusRtuService::ParseReadHoldingRegistersResponse(frame, values)) {
        // A parse failure still leaves an empty list, which decodes to ten zero bytes.
        FUZZ_CHECK(Velmora::Services::DecodeSerialNumber(values) == QStringLiteral("00 00 00 00 00 00 00 00 00 00"));
        return;
    }
    const QString serial = Velmora::Services::DecodeSerialNumber(values);
    uint8_t bytes[10] = {};
    for (size_t i = 0; i < 10 && i < size_t(values.size()) * 2; ++i)
        bytes[i] = data[3 + i];
    size_t kept = 10;
    while (kept > 0 && (bytes[kept - 1] == 0x00 || bytes[kept - 1] == 0xFF))
        --kept;
    if (kept == 0) {
        FUZZ_CHECK(serial.size() == 29);
    } else {
        FUZZ_CHECK(serial.size() == qsizetype(kept));
        for (size_t i = 0; i < kept; ++i)
            FUZZ_CHECK(serial.at(qsizetype(i)).unicode() == (bytes[i] >= 0x80 ? u'?' : char16_t(bytes[i])));
    }
    if (values.size() >= 2) {
        const QString typeId = Velmora::Services::FormatTypeId(values.at(0), values.at(1));
        FUZZ_CHECK(typeId.size() == 9 && typeId.at(4) == QLatin1Char(' '));
        FUZZ_CHECK(typeId.left(4).toUShort(nullptr, 16) == values.at(0) && typeId.mid(5).toUShort(nullptr, 16) == values.at(1));
    }
}

void CheckAbsentFrame()
{
    const QByteArray absent;
    QList<quint16> values{1};
    quint16 registerAddress = 1;
    quint16 value = 1;
    quint8 code = 1;
    FUZZ_CHECK(!ModbusRtuService::VerifyResponseCrc(absent));
    FUZZ_CHECK(!ModbusRtuService::ParseReadHoldingRegistersResponse(absent, values) && values.isEmpty());
    FUZZ_CHECK(!ModbusRtuService::ParseWriteSingleRegisterResponse(absent, registerAddress, value));
    FUZZ_CHECK(registerAddress == 0 && value == 0);
    FUZZ_CHECK(!ModbusRtuService::IsExceptionResponse(absent, code) && code == 0);
    FUZZ_CHECK(ModbusRtuService::FormatHexString(absent).isEmpty());
    FUZZ_CHECK(ModbusRtuService::CalculateCrc16(absent, 0) == 0xFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool absentChecked = (CheckAbsentFrame(), true);
    (void)absentChecked;
    if (size > 4096) // a response is at most a few hundred bytes; longer inputs only slow the run
        return -1;

    // A zero-length view still needs a non-null pointer to count as an empty (not absent) frame.
    static const char emptyByte = 0;
    const char* bytes = size == 0 ? &emptyByte : reinterpret_cast<const char*>(data);
    const QByteArray frame = QByteArray::fromRawData(bytes, qsizetype(size));

    CheckCrc(frame, data, size);
    const bool crcMatches = ModbusRtuService::VerifyResponseCrc(frame);
    CheckReadParser(frame, data, size, crcMatches);
    CheckWriteParser(frame, data, size, crcMatches);
    CheckException(frame, data, size);
    CheckHex(frame, size);
    CheckRequests(data, size);
    CheckDeviceInfo(frame, data);
    return 0;
}
