#pragma once

#include <QtGlobal>

namespace Velmora::Models {

// Modbus function codes. Only 0x03 and 0x06 are ever put on the wire.
struct ModbusFunctionCode
{
    ModbusFunctionCode() = delete;

    static constexpr quint8 READ_HOLDING_REGISTERS = 0x03;
    static constexpr quint8 WRITE_SINGLE_REGISTER = 0x06;
    static constexpr quint8 WRITE_MULTIPLE_REGISTERS = 0x10;
};

} // namespace Velmora::Models
