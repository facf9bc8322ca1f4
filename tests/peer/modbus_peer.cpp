// velmora-modbus-peer: an independent Modbus RTU slave built on libmodbus, for the peer test.
//
//   velmora-modbus-peer --device PATH [--slave N] [--baud B] [--parity N|E|O] [--data-bits 8]
//                       [--stop-bits 1] [--reg ADDR=VALUE]... [--max-seconds S]
//
// Holds exactly the registers given with --reg (numbers in C notation, e.g. 0x1000=0xFFF4) and
// answers like the probe: 0x03 and 0x06 on those registers, exception 0x02 for any other
// address, exception 0x01 for any other function. Reports on stdout, one line each, flushed:
//   ready                      connected, serving
//   request 01 03 00 00 ...    a request for this slave, as received
//   write 1000=FFF4            a register written, after the write
// It exits when the line fails (EIO: the pty pair is gone), on SIGTERM, or after --max-seconds
// (a safety net so a forgotten peer never outlives its test).

#include <modbus/modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --device PATH [--slave N] [--baud B] [--parity N|E|O] [--data-bits D]\n"
                 "          [--stop-bits S] [--reg ADDR=VALUE]... [--max-seconds S]\n",
                 program);
}

bool ParseNumber(const char* text, long minimum, long maximum, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}

int Word(const uint8_t* frame, int offset)
{
    return (frame[offset] << 8) | frame[offset + 1];
}

} // namespace

int main(int argc, char** argv)
{
    std::string device;
    long slave = 1;
    long baud = 9600;
    char parity = 'N';
    long dataBits = 8;
    long stopBits = 1;
    long maxSeconds = 300;
    std::map<int, uint16_t> registers;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            Usage(argv[0]);
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--device") {
            device = value;
        } else if (option == "--slave") {
            ok = ParseNumber(value, 1, 247, slave);
        } else if (option == "--baud") {
            ok = ParseNumber(value, 1, 4000000, baud);
        } else if (option == "--parity") {
            parity = value[0];
            ok = std::strlen(value) == 1 && (parity == 'N' || parity == 'E' || parity == 'O');
        } else if (option == "--data-bits") {
            ok = ParseNumber(value, 5, 8, dataBits);
        } else if (option == "--stop-bits") {
            ok = ParseNumber(value, 1, 2, stopBits);
        } else if (option == "--max-seconds") {
            ok = ParseNumber(value, 1, 3600, maxSeconds);
        } else if (option == "--reg") {
            const std::string pair = value;
            const auto equals = pair.find('=');
            long address = 0;
            long number = 0;
            ok = equals != std::string::npos && ParseNumber(pair.substr(0, equals).c_str(), 0, 0xFFFF, address)
                && ParseNumber(pair.substr(equals + 1).c_str(), -0x8000, 0xFFFF, number);
            if (ok)
                registers[int(address)] = uint16_t(number & 0xFFFF);
        } else {
            ok = false;
        }
        if (!ok) {
            Usage(argv[0]);
            return 2;
        }
    }
    if (device.empty() || registers.empty()) {
        Usage(argv[0]);
        return 2;
    }
    alarm(static_cast<unsigned>(maxSeconds));

    modbus_t* context = modbus_new_rtu(device.c_str(), int(baud), parity, int(dataBits), int(stopBits));
    if (!context) {
        std::fprintf(stderr, "velmora-modbus-peer: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(context, int(slave));
    modbus_set_error_recovery(context, MODBUS_ERROR_RECOVERY_PROTOCOL);
    if (modbus_connect(context) == -1) {
        std::fprintf(stderr, "velmora-modbus-peer: connect %s: %s\n", device.c_str(), modbus_strerror(errno));
        modbus_free(context);
        return 1;
    }

    // One libmodbus block from the lowest to the highest register; the probe's map is sparse,
    // so every request is first checked against the registers actually given.
    const int first = registers.begin()->first;
    const int last = registers.rbegin()->first;
    modbus_mapping_t* mapping = modbus_mapping_new_start_address(0, 0, 0, 0, unsigned(first),
                                                                 unsigned(last - first + 1), 0, 0);
    if (!mapping) {
        std::fprintf(stderr, "velmora-modbus-peer: %s\n", modbus_strerror(errno));
        modbus_close(context);
        modbus_free(context);
        return 1;
    }
    for (const auto& [address, value] : registers)
        mapping->tab_registers[address - first] = value;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ready\n");

    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    int status = 0;
    for (;;) {
        const int length = modbus_receive(context, query);
        if (length == 0)
            continue; // a frame for another slave
        if (length < 0) {
            if (errno == EIO || errno == EBADF || errno == ENXIO) {
                std::fprintf(stderr, "velmora-modbus-peer: line gone: %s\n", modbus_strerror(errno));
                status = 3;
                break;
            }
            continue; // bad CRC, garbage, a byte time-out: wait for the next frame
        }

        std::string hex = "request";
        for (int i = 0; i < length; ++i) {
            char text[4];
            std::snprintf(text, sizeof text, " %02X", query[i]);
            hex += text;
        }
        std::printf("%s\n", hex.c_str());

        const int function = query[1];
        const int address = Word(query, 2);
        if (function == 0x03) {
            const int count = Word(query, 4);
            bool mapped = count >= 1 && count <= 125;
            for (int a = address; mapped && a < address + count; ++a)
                mapped = registers.count(a) != 0;
            if (!mapped) {
                modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
                continue;
            }
            modbus_reply(context, query, length, mapping);
        } else if (function == 0x06) {
            if (registers.count(address) == 0) {
                modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
                continue;
            }
            if (modbus_reply(context, query, length, mapping) != -1) {
                registers[address] = mapping->tab_registers[address - first];
                std::printf("write %04X=%04X\n", unsigned(address), unsigned(registers[address]));
            }
        } else {
            modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        }
    }

    modbus_mapping_free(mapping);
    modbus_close(context);
    modbus_free(context);
    return status;
}
