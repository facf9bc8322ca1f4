#pragma once

#include <QtGlobal>

namespace Velmora::Models {

// The probe's configuration registers, with the device's baud-rate index table.
struct DeviceConfig
{
    quint8 DeviceAddress = 1;    // low byte of DEVICE_ADDRESS
    quint16 BaudRateIndex = 3;   // BAUD_RATE
    quint16 DataBits = 8;        // DATA_BITS
    quint16 Parity = 0;          // PARITY
    quint16 StopBits = 1;        // STOP_BITS
    qint16 HumidityOffset = 0;   // HUMIDITY_OFFSET, tenths
    qint16 TemperatureOffset = 0; // TEMPERATURE_OFFSET, tenths

    // Bits per second of BaudRateIndex; an index outside the table means 9600.
    qint32 GetBaudRate() const;
    // Index of an exact rate from the table; any other rate gives 3 (9600).
    static quint16 GetBaudRateIndex(qint32 baudRate);
};

} // namespace Velmora::Models
