/*
 * Maps between a baud-rate index and bits per second through BaudRateTable, falling back to
 * DefaultBaudRateIndex for an unknown index or rate.
 */
#include "Models/DeviceConfig.h"

#include "Models/SerialOptions.h"

namespace Velmora::Models {

using SerialOptions::BaudRateTable;
using SerialOptions::DefaultBaudRateIndex;

qint32 DeviceConfig::GetBaudRate() const
{
    // The index is unsigned, so only the upper bound needs checking.
    if (BaudRateIndex < BaudRateTable.size())
        return BaudRateTable[BaudRateIndex];
    return BaudRateTable[DefaultBaudRateIndex];
}

quint16 DeviceConfig::GetBaudRateIndex(qint32 baudRate)
{
    for (std::size_t i = 0; i < BaudRateTable.size(); ++i) {
        if (BaudRateTable[i] == baudRate)
            return static_cast<quint16>(i);
    }
    return DefaultBaudRateIndex;
}

} // namespace Velmora::Models
