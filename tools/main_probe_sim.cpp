// velmora-probe-sim: a simulated probe on a pseudo-terminal, for trying the application
// without hardware. Prints the device path to connect to, then serves until killed.
#include "ProbeSimulator.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--address N] [--quiet]\n"
                 "  --address N  answer as slave address N (1-247, default 1)\n"
                 "  --quiet      do not log requests and answers on stderr\n",
                 program);
}

} // namespace

int main(int argc, char** argv)
{
    int address = 1;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
            bool ok = false;
            address = QString::fromLocal8Bit(argv[++i]).toInt(&ok, 0);
            if (!ok || address < 1 || address > 247) {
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
        if (!quiet) {
            probe.setLogger([](const QString& line) {
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
                std::fflush(stderr);
            });
        }
        std::printf("%s\n", probe.devicePath().toLocal8Bit().constData());
        std::fflush(stdout);

        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora-probe-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
