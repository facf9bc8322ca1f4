#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Velmora::Services {

// Modbus RTU master framing for the probe: CRC, the two request frames, response checks
// and parsers, exception texts and the hexadecimal log form. Stateless; safe from any thread.
// A null QByteArray is an absent frame. Only CalculateCrc16 throws; every check of a
// response ends in a plain false with the out-values already reset.
class ModbusRtuService
{
public:
    ModbusRtuService() = delete;

    // CRC-16/MODBUS of the first `length` bytes; 0xFFFF when length <= 0.
    // Throws std::out_of_range when length exceeds data.size().
    static quint16 CalculateCrc16(const QByteArray& data, qint32 length);

    // 8-byte requests, CRC low byte first. Arguments go into the frame unchecked.
    static QByteArray BuildReadHoldingRegistersRequest(quint8 deviceAddress, quint16 startAddress, quint16 count);
    static QByteArray BuildWriteSingleRegisterRequest(quint8 deviceAddress, quint16 registerAddress, quint16 value);

    static bool VerifyResponseCrc(const QByteArray& response);
    // `values` is emptied first and stays empty on false. The slave address is not checked.
    static bool ParseReadHoldingRegistersResponse(const QByteArray& response, QList<quint16>& values);
    // Both out-values are zeroed first and stay 0 on false.
    static bool ParseWriteSingleRegisterResponse(const QByteArray& response, quint16& registerAddress,
                                                 quint16& value);
    // Looks only at the 0x80 bit of the function byte; the CRC is not checked.
    static bool IsExceptionResponse(const QByteArray& response, quint8& exceptionCode);
    static QString GetExceptionDescription(quint8 exceptionCode);

    // "01 03 00 00 00 02 C4 0B"; empty text for an absent or empty frame.
    static QString FormatHexString(const QByteArray& data);
};

} // namespace Velmora::Services
