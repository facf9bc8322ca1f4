// velmora-soak: the application's view-models against the simulated probe for a number of
// minutes, with auto-read at 100 ms. Each minute it prints what happened in that minute and
// the process's resident memory; at the end a summary. Run it through ./scripts/soak.
//
// Counted from the outside, through signals and the log, as a view would see them:
// - ticks: timeouts of the view-model's auto-read timer (its child QTimer);
// - reads: reads started ("发送: " lines); skipped = ticks - reads, the ticks that came while
//   the previous read was still in flight (skipped by design);
// - lost: ticks the timer should have given in the elapsed time but did not;
// - samples: good readings ("读取成功" lines), errors: error lines ("❌ ").
// The chart's point lists are read on every chart update, as the chart window's binding does.
//
// Exit status 0 when the run saw no error line and lost no tick beyond one per minute of
// timer jitter; 1 otherwise.

#include "ProbeSimulator.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/StringListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointF>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using Velmora::Testing::ProbeSimulator;
using Velmora::ViewModels::ChartWindowViewModel;
using Velmora::ViewModels::MainWindowViewModel;
using Velmora::ViewModels::StringListModel;

namespace {

constexpr int AutoReadIntervalMs = 100;

long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Counters
{
    qint64 ticks = 0;
    qint64 reads = 0;
    qint64 samples = 0;
    qint64 errors = 0;
    qint64 chartUpdates = 0;
    qint64 chartPoints = 0; // points seen by the last chart update
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const int minutes = argc == 2 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok || minutes < 1 || minutes > 24 * 60) {
        std::fprintf(stderr, "usage: %s MINUTES\n", argv[0]);
        return 2;
    }

    ProbeSimulator probe;
    MainWindowViewModel vm;
    auto* log = vm.property("LogMessages").value<StringListModel*>();
    auto* chart = vm.property("ChartViewModel").value<ChartWindowViewModel*>();

    Counters total;
    Counters atMinuteStart;
    QStringList firstErrors;

    QObject::connect(log, &QAbstractItemModel::rowsInserted, &app, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QString line = log->data(log->index(row), Qt::DisplayRole).toString();
            if (line.contains(QStringLiteral("] 发送: ")))
                ++total.reads;
            else if (line.contains(QStringLiteral("] 读取成功 - ")))
                ++total.samples;
            else if (line.contains(QStringLiteral("] ❌ "))) {
                ++total.errors;
                if (firstErrors.size() < 5)
                    firstErrors << line;
            }
        }
    });
    QObject::connect(chart, &ChartWindowViewModel::ChartPointsChanged, &app, [&] {
        ++total.chartUpdates;
        const QList<QPointF> humidity = chart->property("HumidityPoints").value<QList<QPointF>>();
        const QList<QPointF> temperature = chart->property("TemperaturePoints").value<QList<QPointF>>();
        total.chartPoints = qMax(humidity.size(), temperature.size());
    });

    vm.setProperty("SelectedPort", probe.devicePath());
    vm.setProperty("IsConnected", true);
    if (!vm.property("IsConnected").toBool()) {
        std::fprintf(stderr, "velmora-soak: cannot connect to %s\n", qPrintable(probe.devicePath()));
        return 1;
    }
    vm.setProperty("AutoReadInterval", AutoReadIntervalMs);
    vm.setProperty("AutoRead", true);
    auto* autoReadTimer = vm.findChild<QTimer*>();
    if (!autoReadTimer) {
        std::fprintf(stderr, "velmora-soak: auto-read did not start a timer\n");
        return 1;
    }
    QObject::connect(autoReadTimer, &QTimer::timeout, &app, [&] { ++total.ticks; });

    QElapsedTimer clock;
    clock.start();
    const long rssAtStart = ResidentKiB();
    std::printf("soak: %d min, auto-read every %d ms, probe %s, rss at start %ld KiB\n", minutes,
                AutoReadIntervalMs, qPrintable(probe.devicePath()), rssAtStart);
    std::printf("%6s %8s %8s %8s %6s %7s %9s %9s %10s %9s\n", "minute", "ticks", "samples", "skipped", "lost",
                "errors", "rss_KiB", "log_lines", "chart_pts", "requests");
    std::fflush(stdout);

    int minute = 0;
    qint64 totalLost = 0;
    qint64 totalRequests = 0;
    QList<long> rssByMinute;
    QTimer everyMinute;
    everyMinute.setTimerType(Qt::PreciseTimer);
    const auto report = [&] {
        ++minute;
        const Counters m{total.ticks - atMinuteStart.ticks,     total.reads - atMinuteStart.reads,
                         total.samples - atMinuteStart.samples, total.errors - atMinuteStart.errors,
                         total.chartUpdates - atMinuteStart.chartUpdates, total.chartPoints};
        const qint64 expectedTicks = clock.elapsed() / AutoReadIntervalMs;
        const qint64 lostSoFar = qMax<qint64>(0, expectedTicks - total.ticks);
        const qint64 lost = lostSoFar - totalLost;
        totalLost = lostSoFar;
        // The probe keeps every request it saw; forget them so only the application's memory shows.
        totalRequests += probe.requestCount();
        probe.clearRequests();
        const long rss = ResidentKiB();
        rssByMinute << rss;
        std::printf("%6d %8lld %8lld %8lld %6lld %7lld %9ld %9d %10lld %9lld\n", minute, m.ticks, m.samples,
                    m.ticks - m.reads, lost, m.errors, rss, log->count(), m.chartPoints, totalRequests);
        std::fflush(stdout);
        atMinuteStart = total;
        if (minute >= minutes) {
            vm.setProperty("AutoRead", false);
            // Let the read in flight finish before the summary.
            QTimer::singleShot(1500, &app, &QCoreApplication::quit);
            everyMinute.stop();
        }
    };
    // Queued, so the log lines of a tick that has just fired are counted with it.
    QObject::connect(&everyMinute, &QTimer::timeout, &app,
                     [&] { QMetaObject::invokeMethod(&app, report, Qt::QueuedConnection); });
    everyMinute.start(60 * 1000);
    app.exec();

    vm.setProperty("IsConnected", false);
    const qint64 skipped = total.ticks - total.reads;
    std::printf("total: %lld ticks, %lld reads, %lld samples, %lld skipped, %lld lost, %lld errors, "
                "%lld chart updates, chart buffer %d, log %d lines\n",
                total.ticks, total.reads, total.samples, skipped, totalLost, total.errors, total.chartUpdates,
                chart->property("DataPointCount").toInt(), log->count());
    // Resident memory once both buffers are full: the chart's 3600 samples take 6 minutes at 10
    // samples a second, the 500-line log well under one.
    const int fullFrom = 3600 * AutoReadIntervalMs / 60000 + 1; // first minute with a full buffer
    if (rssByMinute.size() > fullFrom) {
        const long first = rssByMinute.at(fullFrom - 1);
        const long last = rssByMinute.last();
        std::printf("rss with full buffers: minute %d %ld KiB, minute %lld %ld KiB, change %+ld KiB\n", fullFrom,
                    first, qint64(rssByMinute.size()), last, last - first);
    }
    for (const QString& line : firstErrors)
        std::printf("error: %s\n", qPrintable(line));
    const bool passed = total.errors == 0 && totalLost <= minutes;
    std::printf("%s\n", passed ? "soak passed" : "soak FAILED");
    return passed ? 0 : 1;
}
