// velmora-probe-sim: a simulated probe on a pseudo-terminal, for trying the application
// without hardware. Prints the device path to connect to, then serves until killed.
// stdout carries that one line only, so a script can read it; what a person needs to know goes
// to stderr.
#include "ProbeSimulator.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The addresses the application writes to the probe's address register; the probe takes each.
constexpr int MinAddress = 1;
constexpr int MaxAddress = 253;

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--address N] [--quiet]\n"
                 "  --address N  answer as slave address N (%d-%d, default 1)\n"
                 "  --quiet      do not log requests and answers on stderr\n",
                 program, MinAddress, MaxAddress);
}

} // namespace

int main(int argc, char** argv)
{
    int address = 1;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
            bool ok = false;
            const char* text = argv[++i];
            address = QString::fromLocal8Bit(text).toInt(&ok, 0);
            if (!ok || address < MinAddress || address > MaxAddress) {
                std::fprintf(stderr, "velmora-probe-sim: --address %s: the address must be a number from %d to %d\n",
                             text, MinAddress, MaxAddress);
                Usage(argv[0]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            Usage(argv[0]);
            return 2;
        }
    }

    // Wait for a terminating signal synchronously; block them before the probe's thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        Velmora::Testing::ProbeSimulator probe;
        probe.setAddress(static_cast<quint8>(address));
        probe.setRegister(0x0100, static_cast<quint16>(address));
        const QByteArray path = probe.devicePath().toLocal8Bit();
        // The line settings are the ones the probe's registers report; a pseudo-terminal has
        // no baud rate, so the host may use any.
        std::fprintf(stderr,
                     "velmora-probe-sim: a simulated probe on %s\n"
                     "  In Velmora, type %s into the port box (串口) and switch the connection on (未连接 -> 已连接).\n"
                     "  It answers at device address %d (设备地址), 9600 baud, 8 data bits, no parity, 1 stop bit.\n"
                     "  Ctrl+C stops it.\n",
                     path.constData(), path.constData(), address);
        std::fflush(stderr);
        if (!quiet) {
            probe.setLogger([](const QString& line) {
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
                std::fflush(stderr);
            });
        }
        std::printf("%s\n", path.constData());
        std::fflush(stdout);

        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora-probe-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
