// Start-up to the first frame of the main window: starts bench_startup_app (the application's
// start-up path) several times and measures from the moment it is spawned to its first frame.
// Needs a display (scripts/bench runs it under xvfb-run).
#include "BenchCommon.h"

#include <QElapsedTimer>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Velmora::Bench;

namespace {

// Milliseconds from spawning the program to its "FRAME" line; -1 when it never comes.
double StartOnce(const char* program)
{
    // The child's stdout becomes the pipe's write end, and the read end is closed in the child, so
    // only this process reads from the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* const arguments[] = {const_cast<char*>(program), nullptr};

    QElapsedTimer clock;
    // The clock starts before posix_spawn, so the measured time includes creating the process.
    clock.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed here. Otherwise read never sees
    // end-of-file when the child exits without printing FRAME, and the loop blocks forever.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    double ms = -1;
    QByteArray output;
    char buffer[64];
    // Output is accumulated because FRAME may arrive split across reads, such as FRA then ME.
    // End-of-file or a read error other than EINTR leaves ms at -1.
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, n);
        if (output.contains("FRAME\n")) {
            ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // Reaps the child, which quits on its own after reporting its first frame.
    waitpid(child, &status, 0);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = static_cast<int>(Option(argc, argv, "--runs", 10));
    const QByteArray program = TextOption(argc, argv, "--program", QStringLiteral(VELMORA_STARTUP_APP)).toLocal8Bit();

    Progress(QStringLiteral("startup: 1 + %1 starts of %2").arg(runs).arg(QString::fromLocal8Bit(program)));
    // The first start is kept out of the median but counted in the verdict, and a missing first
    // frame is only reported after the timed runs.
    const double first = StartOnce(program.constData());
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = StartOnce(program.constData());
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: no first frame\n");
            return 1;
        }
        times.push_back(ms);
    }
    if (first < 0) {
        std::fprintf(stderr, "bench_startup: no first frame\n");
        return 1;
    }
    const double median = Median(times);
    // The verdict uses the slowest of all starts, including the first. Runs peaking at 420 ms with
    // a first start of 1100 ms fail, though the row's max shows 420.
    const double worst = std::max(Maximum(times), first);
    Row(QStringLiteral("start-up to the first frame of the main window (%1)").arg(SceneGraphLabel()),
        QStringLiteral("ms from spawning the process to the main window's first frame swap, under Xvfb: median / max "
                       "of %1 starts (first start of the run)")
            .arg(runs),
        QStringLiteral("%1 / %2 ms (%3 ms)").arg(Fixed(median, 0), Fixed(Maximum(times), 0), Fixed(first, 0)),
        QStringLiteral("< 1 s"), QString::fromLatin1(Verdict(worst < 1000.0)));
    return 0;
}
