#pragma once

#include <QtGlobal>

namespace Velmora::Models {

// Holding registers of the probe. All are 16-bit; the serial-number block (0x2000-0x2004)
// and the type id (0x2005-0x2006) are addressed by number where they are read.
struct ModbusRegisterAddress
{
    ModbusRegisterAddress() = delete;

    static constexpr quint16 HUMIDITY = 0x0000;           // unsigned, 0.1 %RH
    static constexpr quint16 TEMPERATURE = 0x0001;        // signed, 0.1 degC
    static constexpr quint16 DEVICE_ADDRESS = 0x0100;     // slave address
    static constexpr quint16 BAUD_RATE = 0x0101;          // baud-rate index 0..7
    static constexpr quint16 DATA_BITS = 0x0102;          // read only
    static constexpr quint16 PARITY = 0x0103;             // 0 none, 1 odd, 2 even
    static constexpr quint16 STOP_BITS = 0x0104;          // 1 or 2
    static constexpr quint16 HUMIDITY_OFFSET = 0x1000;    // signed, 0.1 %RH
    static constexpr quint16 TEMPERATURE_OFFSET = 0x1001; // signed, 0.1 degC
};

} // namespace Velmora::Models
