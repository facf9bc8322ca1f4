// The application with its chart window open on a full trend buffer and auto-read at 100 ms
// against velmora-probe-sim. Two modes, run separately so one does not disturb the other:
//   --mode latency: lateness of a 1 ms single-shot timer on the GUI thread, re-armed at each shot;
//   --mode cpu:     CPU time (% of one core) and resident memory over the run.
// Needs a display (scripts/bench runs it under xvfb-run).
#include "BenchApp.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSGRendererInterface>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Bench;

namespace {

// User plus system time of the whole process, with seconds and microseconds joined: 1 s 500000 µs
// of user time and 0 s 250000 µs of system time give 1.75 s.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The OpenGL implementation Qt Quick draws with here ("llvmpipe ..." is Mesa's software rasteriser).
QString OpenGlRenderer()
{
    // A context of its own, made current on an offscreen surface, so the renderer can be queried
    // without any window.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("unknown renderer");
    // glGetString can return null, which is reported as an unknown renderer.
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString name = renderer ? QString::fromLatin1(renderer) : QStringLiteral("unknown renderer");
    context.doneCurrent();
    return name;
}

QString GraphicsApiName(QQuickWindow* window)
{
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software: return QStringLiteral("software scene graph");
    case QSGRendererInterface::OpenGL: return QStringLiteral("OpenGL scene graph on %1").arg(OpenGlRenderer());
    case QSGRendererInterface::Vulkan: return QStringLiteral("Vulkan scene graph");
    default: return QStringLiteral("scene graph API %1").arg(int(window->rendererInterface()->graphicsApi()));
    }
}

// CPU seconds of each thread of the process so far, grouped by thread name (llvmpipe-0..n as one).
QMap<QString, double> ThreadCpuSeconds()
{
    QMap<QString, double> seconds;
    // Clock ticks per second, used to turn the utime and stime tick counts into seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name lies between the first '(' and the last ')', because a thread name can itself
        // contain parentheses.
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        // The thread whose id equals the process id is the main thread, which is reported under
        // its own label.
        if (tid == QString::number(getpid()))
            name = QStringLiteral("GUI thread");
        // "llvmpipe-0", "llvmpipe-1" and so on become "llvmpipe", and the += below adds them
        // together.
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        if (name.startsWith(QLatin1String("llvmpipe")) && dash > 0)
            name = name.left(dash);
        // After ")": state is field 3, utime field 14, stime field 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // Index 12 must exist: since the split starts at field 3, indexes 11 and 12 hold fields 14
        // and 15.
        if (fields.size() < 13)
            continue;
        seconds[name] += (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
    }
    return seconds;
}

QString Duration(double seconds)
{
    // 120 gives "2 min", while 90 and 30 stay in seconds because they are not whole minutes of at
    // least one.
    return seconds >= 60 && std::fmod(seconds, 60) == 0 ? QStringLiteral("%1 min").arg(seconds / 60)
                                                         : QStringLiteral("%1 s").arg(seconds);
}

} // namespace

int main(int argc, char** argv)
{
    // Any mode other than "latency" runs the CPU and memory branch.
    const QString mode = TextOption(argc, argv, "--mode", QStringLiteral("latency"));
    const double seconds = Option(argc, argv, "--seconds", mode == QLatin1String("cpu") ? 60 : 30);
    const int interval = static_cast<int>(Option(argc, argv, "--interval", 100));
    // "--chart 0" leaves the chart window closed, which gives the comparison row.
    const bool openChart = Option(argc, argv, "--chart", 1) != 0;

    Velmora::App::ConfigureLogging();
    Velmora::App app(argc, argv);
    app.Initialize();
    app.OnFrameworkInitializationCompleted();
    if (!app.MainWindow()) {
        std::fprintf(stderr, "bench_gui: the main window did not load\n");
        return 1;
    }
    try {
        // The simulator's path comes from the VELMORA_PROBE_SIM macro. The process is terminated
        // when probe leaves the try block, on a throw as well.
        ProbeProcess probe(QStringLiteral(VELMORA_PROBE_SIM));
        Spin(1000);
        Connect(app, probe.devicePath());
        FillTrendBuffer(app);
        QQuickWindow* chartWindow = openChart ? OpenChartWindow(app) : nullptr;
        long long frames = 0;
        long long mainFrames = 0;
        // Frame counters are attached after the chart window has opened; each mode then reports
        // only the difference across its own run.
        QObject::connect(app.MainWindow(), &QQuickWindow::frameSwapped, &app, [&mainFrames] { ++mainFrames; });
        if (chartWindow)
            QObject::connect(chartWindow, &QQuickWindow::frameSwapped, &app, [&frames] { ++frames; });
        // Names the API of the chart window when it is open, otherwise that of the main window.
        const QString graphics = GraphicsApiName(chartWindow ? chartWindow : app.MainWindow());
        StartAutoRead(app, interval);
        Spin(2000); // the first ticks, and the charts settle on the live data

        auto* chart = app.MainViewModel()->property("ChartViewModel").value<ViewModels::ChartWindowViewModel*>();
        // -1 when the main view-model has no chart view-model.
        const int count = chart ? chart->DataPointCount() : -1;
        const QString setting = QStringLiteral("chart window %1, %2 samples in the buffer, auto-read at %3 ms")
                                    .arg(chartWindow ? QStringLiteral("open") : QStringLiteral("closed"))
                                    .arg(count)
                                    .arg(interval);
        Progress(QStringLiteral("gui %1: %2 s, %3").arg(mode).arg(seconds).arg(setting));

        if (mode == QLatin1String("latency")) {
            std::vector<double> lateness;
            // A 1 ms timer re-armed at each shot fires at most about 1000 times a second; 1100 per
            // second leaves some margin.
            lateness.reserve(static_cast<std::size_t>(seconds * 1100));
            QTimer probeTimer;
            probeTimer.setSingleShot(true);
            probeTimer.setTimerType(Qt::PreciseTimer);
            probeTimer.setInterval(1);
            QElapsedTimer armed;
            QObject::connect(&probeTimer, &QTimer::timeout, &app, [&] {
                // Lateness is the time since arming minus the 1 ms asked for, so a shot at 1.4 ms
                // records 0.4 ms. Re-arming inside the handler starts the next measurement at this
                // shot.
                lateness.push_back(static_cast<double>(armed.nsecsElapsed()) / 1e6 - 1.0);
                armed.start();
                probeTimer.start();
            });
            const long long framesBefore = frames;
            const long long mainFramesBefore = mainFrames;
            armed.start();
            probeTimer.start();
            Spin(static_cast<int>(seconds * 1000));
            probeTimer.stop();
            const double p99 = Percentile(lateness, 99);
            Row(QStringLiteral("GUI responsiveness with the chart window open, full buffer, auto-read at %1 ms (%2)")
                    .arg(interval)
                    .arg(SceneGraphLabel()),
                QStringLiteral("lateness of a 1 ms timer on the GUI thread over %1 (%2 shots; %3; frames/s: chart "
                               "window %4, main window %5)")
                    .arg(Duration(seconds))
                    .arg(lateness.size())
                    .arg(graphics)
                    .arg(Fixed(static_cast<double>(frames - framesBefore) / seconds, 1))
                    .arg(Fixed(static_cast<double>(mainFrames - mainFramesBefore) / seconds, 1)),
                QStringLiteral("p99 %1 ms, max %2 ms (median %3 ms)")
                    .arg(Fixed(p99, 2), Fixed(Maximum(lateness), 2), Fixed(Median(lateness), 3)),
                QStringLiteral("p99 < 16 ms"), QString::fromLatin1(Verdict(p99 < 16.0)));
        } else {
            const QMap<QString, double> threadsBefore = ThreadCpuSeconds();
            const double cpuBefore = CpuSeconds();
            QElapsedTimer wall;
            wall.start();
            const long long framesBefore = frames;
            const long long mainFramesBefore = mainFrames;
            Spin(static_cast<int>(seconds * 1000));
            // Percent of one core: 3 CPU seconds over 60 wall seconds gives 5 %. Several busy
            // threads can push it past 100 %.
            const double cpu = 100.0 * (CpuSeconds() - cpuBefore) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
            const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
            const QMap<QString, double> threadsAfter = ThreadCpuSeconds();
            QList<std::pair<double, QString>> shares;
            for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it) {
                // A thread missing from the first snapshot counts from 0; shares below 0.05 % are
                // left out of the breakdown.
                const double share = 100.0 * (it.value() - threadsBefore.value(it.key())) / wallSeconds;
                if (share >= 0.05)
                    shares.append({share, it.key()});
            }
            // Largest share first.
            std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            QStringList breakdown;
            for (const auto& [share, name] : shares)
                breakdown.append(QStringLiteral("%1 %2 %").arg(name, Fixed(share, 1)));
            // /proc reports kB; dividing by 1024 gives MB, and a failed read gives a negative
            // figure.
            const double rssEnd = ProcStatusKb("VmRSS") / 1024.0;
            const double rssPeak = ProcStatusKb("VmHWM") / 1024.0;
            Row(QStringLiteral("CPU and memory, chart window %1, auto-read at %2 ms, %3 (%4)")
                    .arg(chartWindow ? QStringLiteral("open") : QStringLiteral("closed, for comparison"))
                    .arg(interval)
                    .arg(Duration(seconds))
                    .arg(SceneGraphLabel()),
                QStringLiteral("process CPU time / wall time; resident set at the end and at its peak (%1; frames/s: "
                               "chart window %2, main window %3; CPU by thread: %4)")
                    .arg(graphics)
                    .arg(Fixed(static_cast<double>(frames - framesBefore) / seconds, 1))
                    .arg(Fixed(static_cast<double>(mainFrames - mainFramesBefore) / seconds, 1))
                    .arg(breakdown.join(QStringLiteral(", "))),
                QStringLiteral("%1 % of one core; %2 MB (peak %3 MB)")
                    .arg(Fixed(cpu, 1), Fixed(rssEnd, 0), Fixed(rssPeak, 0)),
                chartWindow ? QStringLiteral("< 10 %, < 150 MB") : QStringLiteral("-"),
                chartWindow ? QString::fromLatin1(Verdict(cpu < 10.0 && rssEnd < 150.0 && rssPeak < 150.0))
                            : QStringLiteral("-"));
        }
        // Auto-read is stopped and the probe disconnected before the probe process is terminated
        // at the end of the try block.
        app.MainViewModel()->setProperty("AutoRead", false);
        app.MainViewModel()->setProperty("IsConnected", false);
        if (chartWindow)
            chartWindow->close();
        // Lets the close and the disconnection run before the objects are destroyed.
        Spin(200);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui: %s\n", error.what());
        return 1;
    }
    return 0;
}
