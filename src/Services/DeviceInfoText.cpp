/*
 * Turns the probe's identity registers into display text. Serial-number registers are split into
 * big-endian bytes and shown as characters, and the two type-id registers are shown as hex groups.
 */
#include "Services/DeviceInfoText.h"

#include "Services/ModbusRtuService.h"

#include <QByteArray>

namespace Velmora::Services {

QString DecodeSerialNumber(const QList<quint16>& registers)
{
    QByteArray bytes(10, '\0');
    for (qsizetype i = 0; i < qMin<qsizetype>(5, registers.size()); ++i) {
        bytes[2 * i] = char(registers.at(i) >> 8);
        bytes[2 * i + 1] = char(registers.at(i) & 0xFF);
    }
    qsizetype length = bytes.size();
    // Registers 0x4142, 0x4300, 0xFFFF give the bytes 41 42 43 00 FF FF 00 00 00 00. Trimming
    // leaves 41 42 43, shown as "ABC". A 00 inside the text is kept.
    while (length > 0 && (quint8(bytes.at(length - 1)) == 0x00 || quint8(bytes.at(length - 1)) == 0xFF))
        --length;
    if (length == 0)
        return ModbusRtuService::FormatHexString(bytes);
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const quint8 byte = quint8(bytes.at(i));
        text.append(byte >= 0x80 ? QChar(u'?') : QChar(char16_t(byte)));
    }
    return text;
}

QString FormatTypeId(quint16 first, quint16 second)
{
    const auto hex4 = [](quint16 value) { return QString::number(value, 16).rightJustified(4, u'0').toUpper(); };
    return hex4(first) + QStringLiteral(" ") + hex4(second);
}

} // namespace Velmora::Services
