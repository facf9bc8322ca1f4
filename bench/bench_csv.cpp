// CSV export of a full trend buffer (3600 samples) through the export command, to a local file.
#include "BenchCommon.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

using namespace Velmora;
using namespace Velmora::Bench;

namespace {

// Completes at once with the given path, so the export's request for a file needs no user input.
QCoro::Task<QString> Answer(QString path)
{
    co_return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = static_cast<int>(Option(argc, argv, "--runs", 30));

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_csv: no temporary folder\n");
        return 1;
    }
    const QString path = QDir(folder.path()).filePath(QStringLiteral("export.csv"));

    ViewModels::ChartWindowViewModel chart;
    // One sample a second, as a full hour of readings at the default period.
    qint64 now = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    // The clock reads the captured now, which advances one second per sample, so the hour of
    // timestamps ends at the present time.
    chart.SetClock([&now] { return now; });
    for (int i = 0; i < ViewModels::ChartWindowViewModel::MaxDataPoints; ++i) {
        chart.AddDataPoint(40.0 + (i % 600) / 10.0, -5.0 + (i % 400) / 10.0);
        now += 1000;
    }
    QCoreApplication::processEvents();
    // Every file request gets the same path back, so each run overwrites the same export.csv.
    chart.SubscribeExportFileRequested([path](QString) { return Answer(path); });
    // Null unless the command is an AsyncRelayCommand, whose ExecuteAsync can be awaited to time
    // the whole export.
    auto* command = qobject_cast<ViewModels::AsyncRelayCommand*>(chart.ExportCsvCommand());
    if (!command) {
        std::fprintf(stderr, "bench_csv: the export command is not asynchronous\n");
        return 1;
    }

    Progress(QStringLiteral("csv: %1 exports of 3600 samples to %2").arg(runs).arg(path));
    std::vector<double> times;
    // Runs from -3 onwards are timed, but the three negative ones are warm-up and are not
    // recorded.
    for (int i = -3; i < runs; ++i) {
        // Clearing the status first means a success text left by the previous run cannot pass this
        // run's check.
        chart.setExportStatus(QString());
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(command->ExecuteAsync());
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (chart.ExportStatus() != QStringLiteral("已导出 3600 条数据")) {
            std::fprintf(stderr, "bench_csv: export failed: %s\n", chart.ExportStatus().toUtf8().constData());
            return 1;
        }
        if (i >= 0)
            times.push_back(ms);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const qsizetype lines = bytes.count('\n');
    // 3600 sample rows plus one more newline-ended line; any other count means the file does not
    // match the buffer.
    if (lines != 3601) {
        std::fprintf(stderr, "bench_csv: the file holds %lld lines, not 3601\n", static_cast<long long>(lines));
        return 1;
    }

    const double median = Median(times);
    // The verdict is judged on the slowest export, not on the median.
    Row(QStringLiteral("CSV export of 3600 samples"),
        QStringLiteral("median / max of %1 exports through `ExportCsvCommand` to a local file (%2 KiB)")
            .arg(runs)
            .arg(bytes.size() / 1024),
        QStringLiteral("%1 / %2 ms").arg(Fixed(median, 1), Fixed(Maximum(times), 1)), QStringLiteral("< 20 ms"),
        QString::fromLatin1(Verdict(Maximum(times) < 20.0)));
    return 0;
}
