/*
 * Builds the serial-line option lists from the shared tables: plain lists of rates and names, and
 * records that pair each value the probe's registers hold with the text a list shows for it.
 */
#include "Models/SerialOptions.h"

namespace Velmora::Models::SerialOptions {

QList<int> baudRates()
{
    return QList<int>(BaudRateTable.cbegin(), BaudRateTable.cend());
}

QStringList parityNames()
{
    return {QStringLiteral("无校验"), QStringLiteral("奇校验"), QStringLiteral("偶校验")};
}

QList<int> dataBits()
{
    return {8, 9};
}

QStringList stopBitsNames()
{
    return {QStringLiteral("1 位"), QStringLiteral("2 位")};
}

QList<BaudRateOption> baudRateOptions()
{
    QList<BaudRateOption> options;
    // The table position is the value the BAUD_RATE register holds, and the rate is the text, so
    // index 6 becomes (6, "56000").
    for (int index = 0; index < int(BaudRateTable.size()); ++index)
        options.append(BaudRateOption(index, QString::number(BaudRateTable[index])));
    return options;
}

QList<ParityOption> parityOptions()
{
    QList<ParityOption> options;
    const QStringList names = parityNames();
    // A name's position is its parity code, which keeps the records in step with parityNames: 0
    // none, 1 odd, 2 even.
    for (int code = 0; code < names.size(); ++code)
        options.append(ParityOption(code, names.at(code)));
    return options;
}

QList<StopBitsOption> stopBitsOptions()
{
    QList<StopBitsOption> options;
    const QStringList names = stopBitsNames();
    for (int index = 0; index < names.size(); ++index)
        options.append(StopBitsOption(index + 1, names.at(index)));
    return options;
}

} // namespace Velmora::Models::SerialOptions
