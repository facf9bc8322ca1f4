#pragma once

#include "Models/BaudRateOption.h"
#include "Models/ParityOption.h"
#include "Models/StopBitsOption.h"

#include <QList>
#include <QStringList>

#include <array>

// The option tables of the serial line, each written once: the device records, the main
// view-model's lists and the settings dialog's lists are all made from them.
namespace Velmora::Models::SerialOptions {

// Bits per second by baud-rate index, as the probe numbers them (6 is 56000, not 57600);
// the host offers the same rates.
inline constexpr std::array<qint32, 8> BaudRateTable{1200, 2400, 4800, 9600, 19200, 38400, 56000, 115200};
// The index of 9600, which stands in for an index or a rate outside the table.
inline constexpr quint16 DefaultBaudRateIndex = 3;

inline QList<int> baudRates()
{
    return QList<int>(BaudRateTable.cbegin(), BaudRateTable.cend());
}

// By parity code: 0 none, 1 odd, 2 even.
inline QStringList parityNames()
{
    return {QStringLiteral("无校验"), QStringLiteral("奇校验"), QStringLiteral("偶校验")};
}

// 9 is offered although serial ports take 5 to 8; a connect then reports the port's refusal.
inline QList<int> dataBits()
{
    return {8, 9};
}

// By stop-bit count less one.
inline QStringList stopBitsNames()
{
    return {QStringLiteral("1 位"), QStringLiteral("2 位")};
}

// The records the device settings are written from: (index, rate), (code, name), (count, name).
inline QList<BaudRateOption> baudRateOptions()
{
    QList<BaudRateOption> options;
    for (int index = 0; index < int(BaudRateTable.size()); ++index)
        options.append(BaudRateOption(index, QString::number(BaudRateTable[index])));
    return options;
}

inline QList<ParityOption> parityOptions()
{
    QList<ParityOption> options;
    const QStringList names = parityNames();
    for (int code = 0; code < names.size(); ++code)
        options.append(ParityOption(code, names.at(code)));
    return options;
}

inline QList<StopBitsOption> stopBitsOptions()
{
    QList<StopBitsOption> options;
    const QStringList names = stopBitsNames();
    for (int index = 0; index < names.size(); ++index)
        options.append(StopBitsOption(index + 1, names.at(index)));
    return options;
}

} // namespace Velmora::Models::SerialOptions
