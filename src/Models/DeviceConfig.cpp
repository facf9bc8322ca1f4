#include "Models/DeviceConfig.h"

#include <array>

namespace Velmora::Models {

namespace {
// Index -> bits per second, as the probe numbers them (index 6 is 56000, not 57600).
constexpr std::array<qint32, 8> BaudRateTable{1200, 2400, 4800, 9600, 19200, 38400, 56000, 115200};
constexpr quint16 DefaultBaudRateIndex = 3;
} // namespace

qint32 DeviceConfig::GetBaudRate() const
{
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
