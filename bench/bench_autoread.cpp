// Auto-read at 100 ms against an instantly answering simulated probe: samples taken per tick of
// the auto-read timer, with every good reading going into the chart window's view-model.
#include "BenchCommon.h"
#include "ProbeSimulator.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/StringListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

using namespace Velmora;
using namespace Velmora::Bench;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = Option(argc, argv, "--seconds", 300);
    const int interval = static_cast<int>(Option(argc, argv, "--interval", 100));

    // The simulated probe lives in this process; the view-model connects to the device path it
    // serves.
    Testing::ProbeSimulator probe;
    ViewModels::MainWindowViewModel vm;
    vm.setSelectedPort(probe.devicePath());
    vm.setIsConnected(true);
    // Opening can fail and leave IsConnected false, so the property is read back before any timing
    // starts.
    if (!vm.IsConnected()) {
        std::fprintf(stderr, "bench_autoread: could not connect to %s\n", probe.devicePath().toUtf8().constData());
        return 1;
    }

    long long samples = 0;
    long long failures = 0;
    ViewModels::StringListModel* log = vm.LogMessages();
    // Sorts inserted log rows: a row containing the success text counts as a sample, a row with
    // the cross mark counts as a failure, and any other row is ignored.
    QObject::connect(log, &QAbstractItemModel::rowsInserted, &app, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QString line = log->at(row);
            if (line.contains(QStringLiteral("读取成功 - 湿度: ")))
                ++samples;
            else if (line.contains(QStringLiteral("❌")))
                ++failures;
        }
    });
    // Baseline, so only the points added during the run are reported.
    const int chartBefore = vm.ChartViewModel()->DataPointCount();

    // The auto-read timer is the view-model's own; find it among its children to count its ticks.
    const QList<QTimer*> timersBefore = vm.findChildren<QTimer*>();
    vm.setAutoReadInterval(interval);
    vm.setAutoRead(true);
    QTimer* autoReadTimer = nullptr;
    // A timer counts as the auto-read one only if it did not exist before auto-read was switched
    // on, is active and runs at the requested interval; if several match, the last one found is
    // kept.
    for (QTimer* timer : vm.findChildren<QTimer*>()) {
        if (!timersBefore.contains(timer) && timer->isActive() && timer->interval() == interval)
            autoReadTimer = timer;
    }
    if (!autoReadTimer) {
        std::fprintf(stderr, "bench_autoread: the auto-read timer was not found\n");
        return 1;
    }
    long long ticks = 0;
    QObject::connect(autoReadTimer, &QTimer::timeout, &app, [&] { ++ticks; });

    Progress(QStringLiteral("autoread: %1 s at %2 ms on %3").arg(seconds).arg(interval).arg(probe.devicePath()));
    QElapsedTimer clock;
    clock.start();
    // Once the run time has passed, auto-read stops and the loop quits 1.5 s later, so a read
    // still in flight can add its log line.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
        // The tick that just came may still be reading: let it finish before counting.
        vm.setAutoRead(false);
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    });
    app.exec();
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    const int chartSamples = vm.ChartViewModel()->DataPointCount() - chartBefore;
    // For example, 2995 samples over 3000 ticks gives 99.83 %, which meets the 99 % goal; with no
    // ticks at all the ratio is 0.
    const double ratio = ticks > 0 ? 100.0 * static_cast<double>(samples) / static_cast<double>(ticks) : 0;
    // 300 s at 100 ms gives 3000 expected ticks.
    const double expectedTicks = seconds * 1000.0 / interval;
    Row(QStringLiteral("auto-read at %1 ms with the chart window's view-model, %2").arg(interval).arg(
            seconds >= 60 ? QStringLiteral("%1 min").arg(seconds / 60.0) : QStringLiteral("%1 s").arg(seconds)),
        QStringLiteral("samples taken / ticks (%1 ticks of %2 expected; %3 samples in the trend buffer, %4 "
                       "error lines)")
            .arg(ticks)
            .arg(Fixed(expectedTicks, 0))
            .arg(chartSamples)
            .arg(failures),
        QStringLiteral("%1 / %2 = %3 %").arg(samples).arg(ticks).arg(Fixed(ratio, 2)), QStringLiteral("≥ 99 %"),
        QString::fromLatin1(Verdict(ratio >= 99.0)));
    Progress(QStringLiteral("autoread: %1 s elapsed").arg(elapsed));
    // Disconnects while the view-model and the probe are both still alive.
    vm.setIsConnected(false);
    return 0;
}
