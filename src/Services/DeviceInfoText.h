#pragma once

#include <QList>
#include <QString>

namespace Velmora::Services {

// Texts the probe's identity registers are shown as. Pure functions of the registers, kept apart
// from the view-model so the fuzzer can reach them.

// Ten serial-number bytes, the high byte of each register first (missing registers count as
// zero): trailing 0x00 / 0xFF bytes are not part of the text, a byte from 0x80 up shows as "?",
// and when nothing is left all ten bytes are shown in hexadecimal. A leading U+0000 stays.
QString DecodeSerialNumber(const QList<quint16>& registers);

// Two registers as two groups of four upper-case hexadecimal digits ("0102 ABCD").
QString FormatTypeId(quint16 first, quint16 second);

} // namespace Velmora::Services
