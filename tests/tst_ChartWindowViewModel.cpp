/*
 * Qt Test cases for ChartWindowViewModel, driven by a hand-set clock so that sample timestamps and
 * axis limits can be compared exactly. Each case builds its own view model and feeds samples
 * through AddDataPoint. The summary properties are checked at once, and Settle() lets the queued
 * chart recompute fill the point lists and the time range. The cases cover the start state, when
 * property setters notify, the capped sample buffer and its order after wrapping, clearing,
 * auto-scroll pinning of the time axis, clamping of a huge zoom, samples from several threads, and
 * export subscriber bookkeeping.
 */
#include "ViewModels/ChartWindowViewModel.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Velmora::ViewModels;

namespace {

// Builds a local-time timestamp on a fixed date, so expected range strings such as "14:03:05"
// match whatever the machine's time zone is.
qint64 LocalMs(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2025, 3, 14), QTime(hour, minute, second, ms)).toMSecsSinceEpoch();
}

// A clock the test moves by hand; samples take its value when they are added.
struct ManualClock
{
    // The value sits behind a shared_ptr so the lambda handed to the view model shares it with the
    // test, and each later set() is seen by the view model. Atomic so that reading and writing
    // from different threads is not a data race.
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(LocalMs(14, 0, 0));
    void install(ChartWindowViewModel& vm) const
    {
        // Captures a copy of the shared_ptr rather than this, so the clock function stays valid
        // even if the ManualClock goes out of scope first.
        vm.SetClock([now = now] { return now->load(); });
    }
    void set(qint64 ms) const { now->store(ms); }
};

// Lets the queued chart updates run.
void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Keeps only the y values, for cases where the timestamps do not matter.
QList<double> Ys(const QList<QPointF>& points)
{
    QList<double> ys;
    for (const QPointF& p : points)
        ys << p.y();
    return ys;
}

} // namespace

class TestChartWindowViewModel : public QObject
{
    Q_OBJECT
private slots:
    // Checks the defaults: zero readings, "--" as the range, auto-scroll on, a 10 s window and no
    // time axis limits.
    void startsEmptyWithAutoScroll()
    {
        ChartWindowViewModel vm;
        QCOMPARE(vm.CurrentHumidity(), 0.0);
        QCOMPARE(vm.CurrentTemperature(), 0.0);
        QCOMPARE(vm.DataPointCount(), 0);
        QCOMPARE(vm.CurrentTimeRange(), u"--"_qs);
        QVERIFY(vm.AutoScroll());
        QVERIFY(vm.ExportStatus().isEmpty());
        // An empty but non-null status matters because setterRule shows the setter treats null and
        // empty as different values.
        QVERIFY(!vm.ExportStatus().isNull());
        QCOMPARE(vm.VisibleTimeWindow(), 10.0);
        QVERIFY(!vm.XAxes()->MinLimit().isValid());
        QVERIFY(!vm.XAxes()->MaxLimit().isValid());
        QVERIFY(vm.HumidityPoints().isEmpty());
        // Commands are made once and kept.
        QVERIFY(vm.ClearDataCommand() != nullptr);
        QCOMPARE(vm.ClearDataCommand(), vm.ClearDataCommand());
        QCOMPARE(vm.ExportCsvCommand(), vm.ExportCsvCommand());
        QCOMPARE(vm.property("ClearDataCommand").value<Command*>(), vm.ClearDataCommand());
        // The chart looks as the view will draw it.
        QCOMPARE(vm.HumiditySeries()->Name(), u"湿度"_qs);
        QCOMPARE(vm.HumiditySeries()->Fill(), QColor::fromRgba(0x32008000));
        QCOMPARE(vm.TemperatureSeries()->Stroke(), QColor::fromRgba(0xFFFF4500));
        QCOMPARE(vm.TemperatureYAxes()->Name(), u"温度 (℃)"_qs);
        QCOMPARE(vm.TemperatureYAxes()->MinLimit(), -10.0);
        QCOMPARE(vm.HumidityYAxes()->MaxLimit(), 100.0);
    }

    // Each row sets a property to `initial`, then to `next`, and says whether the second set must
    // notify. Together the rows show that 0 and -0 count as equal, NaN counts as equal to NaN,
    // null and empty strings differ, and text comparison is case-sensitive.
    void setterRule_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QVariant>("next");
        QTest::addColumn<bool>("notifies");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("humidity 0 to -0") << QByteArray("CurrentHumidity") << QVariant(0.0) << QVariant(-0.0) << false;
        QTest::newRow("humidity NaN to NaN") << QByteArray("CurrentHumidity") << QVariant(nan) << QVariant(nan) << false;
        QTest::newRow("temperature 1 to NaN") << QByteArray("CurrentTemperature") << QVariant(1.0) << QVariant(nan) << true;
        QTest::newRow("temperature -0.1 to 0.1") << QByteArray("CurrentTemperature") << QVariant(-0.1) << QVariant(0.1)
                                                 << true;
        QTest::newRow("status empty to absent") << QByteArray("ExportStatus") << QVariant(QString(u""_qs))
                                                << QVariant(QString()) << true;
        QTest::newRow("status absent to empty") << QByteArray("ExportStatus") << QVariant(QString())
                                                << QVariant(QString(u""_qs)) << true;
        QTest::newRow("status same text") << QByteArray("ExportStatus") << QVariant(u"导出已取消"_qs)
                                          << QVariant(u"导出已取消"_qs) << false;
        QTest::newRow("range case differs") << QByteArray("CurrentTimeRange") << QVariant(u"a"_qs) << QVariant(u"A"_qs)
                                            << true;
        QTest::newRow("count same") << QByteArray("DataPointCount") << QVariant(7) << QVariant(7) << false;
    }

    void setterRule()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, initial);
        QFETCH(QVariant, next);
        QFETCH(bool, notifies);
        ChartWindowViewModel vm;
        // setProperty returns true only for a declared property, so this also checks that each
        // name is a real Q_PROPERTY.
        QVERIFY(vm.setProperty(property.constData(), initial));
        QStringList events;
        connect(&vm, &ViewModelBase::PropertyChanging, this, [&](const QString& n) { events << "changing:" + n; });
        connect(&vm, &ViewModelBase::PropertyChanged, this, [&](const QString& n) { events << "changed:" + n; });
        QVERIFY(vm.setProperty(property.constData(), next));
        const QString name = QString::fromLatin1(property);
        // A notifying change must emit PropertyChanging before PropertyChanged, each exactly once.
        // A silent one emits neither.
        const QStringList expected = notifies ? QStringList{"changing:" + name, "changed:" + name} : QStringList{};
        QCOMPARE(events, expected);
    }

    void summaryFollowsSamplesAndTimeRange()
    {
        ChartWindowViewModel vm;
        ManualClock clock;
        clock.install(vm);
        clock.set(LocalMs(14, 3, 5));
        vm.AddDataPoint(45.6, -5.0);
        // On the GUI thread the summary is set at once; the charts follow with the queued update.
        QCOMPARE(vm.CurrentHumidity(), 45.6);
        QCOMPARE(vm.CurrentTemperature(), -5.0);
        QCOMPARE(vm.DataPointCount(), 1);
        // Still empty because the point lists are only filled by the queued update that Settle()
        // lets run.
        QVERIFY(vm.HumidityPoints().isEmpty());
        Settle();
        QCOMPARE(vm.CurrentTimeRange(), u"14:03:05 - 14:03:05"_qs);
        clock.set(LocalMs(14, 13, 4, 999));
        vm.AddDataPoint(50.0, 20.0);
        Settle();
        // The 999 ms are dropped in the text, so 14:13:04.999 shows as 14:13:04.
        QCOMPARE(vm.CurrentTimeRange(), u"14:03:05 - 14:13:04"_qs);
        QCOMPARE(vm.HumidityPoints(), (QList<QPointF>{{double(LocalMs(14, 3, 5)), 45.6},
                                                       {double(LocalMs(14, 13, 4, 999)), 50.0}}));
        QCOMPARE(Ys(vm.TemperaturePoints()), (QList<double>{-5.0, 20.0}));
    }

    void wrapKeepsNewestInOrder()
    {
        ChartWindowViewModel vm;
        ManualClock clock;
        clock.install(vm);
        const qint64 start = LocalMs(14, 0, 0);
        QSignalSpy updates(&vm, &ChartWindowViewModel::ChartPointsChanged);
        // MaxDataPoints + 1 samples, one second apart, so exactly one sample overflows the cap.
        // The 3600 expected below means the test takes the cap to be 3600.
        for (int i = 1; i <= ChartWindowViewModel::MaxDataPoints + 1; ++i) {
            clock.set(start + (i - 1) * 1000LL);
            vm.AddDataPoint(i % 100, -(i % 60));
        }
        QCOMPARE(vm.DataPointCount(), 3600);
        Settle();
        // The whole burst is drawn by one recompute.
        QCOMPARE(updates.count(), 1);
        const QList<QPointF> humidity = vm.HumidityPoints();
        const QList<QPointF> temperature = vm.TemperaturePoints();
        QCOMPARE(humidity.size(), 3600);
        QCOMPARE(temperature.size(), 3600);
        for (int k = 0; k < 3600; ++k) {
            // Worked case: k = 0 gives i = 2, so x = start + 1000 (14:00:01). k = 3599 gives i =
            // 3601, so x = start + 3600000 (15:00:00), which matches the range string below.
            const int i = k + 2; // the first sample was dropped
            QCOMPARE(humidity[k].x(), double(start + (i - 1) * 1000LL));
            QCOMPARE(humidity[k].y(), double(i % 100));
            QCOMPARE(temperature[k].x(), humidity[k].x());
            QCOMPARE(temperature[k].y(), double(-(i % 60)));
        }
        QCOMPARE(vm.CurrentTimeRange(), u"14:00:01 - 15:00:00"_qs);

        // Wrapping many times over keeps the order too.
        for (int i = 0; i < 5000; ++i) {
            clock.set(start + 10'000'000LL + i);
            vm.AddDataPoint(i, i);
        }
        Settle();
        QCOMPARE(vm.DataPointCount(), 3600);
        // 5000 samples with y = i, and only the newest 3600 are kept: the first is 5000 - 3600 =
        // 1400 and the last is 4999. Sorted y values prove the order survived several wraps.
        QCOMPARE(vm.HumidityPoints().constFirst().y(), 1400.0);
        QCOMPARE(vm.HumidityPoints().constLast().y(), 4999.0);
        QVERIFY(std::is_sorted(vm.HumidityPoints().cbegin(), vm.HumidityPoints().cend(),
                               [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); }));
    }

    void clearEmptiesBufferAndKeepsTheRest()
    {
        ChartWindowViewModel vm;
        ManualClock clock;
        clock.install(vm);
        clock.set(LocalMs(14, 0, 30));
        vm.AddDataPoint(40, 20);
        vm.AddDataPoint(41, 21);
        Settle();
        // Set before clearing, to show that clearing leaves the export status alone.
        vm.setExportStatus(u"已导出 2 条数据"_qs);
        const QVariant min = vm.XAxes()->MinLimit();
        const QVariant max = vm.XAxes()->MaxLimit();
        QVERIFY(min.isValid() && max.isValid());

        vm.ClearDataCommand()->Execute();
        QCOMPARE(vm.DataPointCount(), 0);
        QCOMPARE(vm.CurrentHumidity(), 0.0);
        QCOMPARE(vm.CurrentTemperature(), 0.0);
        QCOMPARE(vm.CurrentTimeRange(), u"--"_qs);
        Settle();
        QVERIFY(vm.HumidityPoints().isEmpty());
        QVERIFY(vm.TemperaturePoints().isEmpty());
        QCOMPARE(vm.CurrentTimeRange(), u"--"_qs);
        QCOMPARE(vm.ExportStatus(), u"已导出 2 条数据"_qs);
        QVERIFY(vm.AutoScroll());
        // Clearing keeps the last pinned axis limits rather than resetting them.
        QCOMPARE(vm.XAxes()->MinLimit(), min);
        QCOMPARE(vm.XAxes()->MaxLimit(), max);
        QCOMPARE(vm.VisibleTimeWindow(), 10.0);

        // A sample, a clear and a sample before the charts catch up: only the last one stays.
        vm.AddDataPoint(1, 1);
        vm.ClearDataCommand()->Execute();
        vm.AddDataPoint(2, 2);
        Settle();
        QCOMPARE(Ys(vm.HumidityPoints()), QList<double>{2.0});
        QCOMPARE(vm.DataPointCount(), 1);
    }

    void autoScrollPinsAndReleasesTheTimeAxis()
    {
        ChartWindowViewModel vm;
        ManualClock clock;
        clock.install(vm);
        ChartTimeAxis* axis = vm.XAxes();

        // Switching on while the charts are empty changes nothing.
        vm.setAutoScroll(false);
        axis->SetLimits(1000, 61000);
        vm.setAutoScroll(true);
        QCOMPARE(axis->MinLimit().toDouble(), 1000.0);
        QCOMPARE(vm.VisibleTimeWindow(), 10.0);
        axis->ClearLimits();

        clock.set(LocalMs(14, 0, 30));
        vm.AddDataPoint(50, 20);
        Settle();
        // Default 10 s window ending at the sample: 14:00:30 - 10 s = 14:00:20.
        QCOMPARE(axis->MinLimit().toDouble(), double(LocalMs(14, 0, 20)));
        QCOMPARE(axis->MaxLimit().toDouble(), double(LocalMs(14, 0, 30)));

        // Off: no limits, and samples no longer pin them.
        vm.setAutoScroll(false);
        QVERIFY(!axis->MinLimit().isValid());
        QVERIFY(!axis->MaxLimit().isValid());
        clock.set(LocalMs(14, 0, 31));
        vm.AddDataPoint(51, 21);
        Settle();
        QVERIFY(!axis->HasLimits());

        // A 60 s zoom while off becomes the window, ending at the present moment.
        axis->SetLimits(double(LocalMs(13, 0, 0)), double(LocalMs(13, 1, 0)));
        clock.set(LocalMs(15, 0, 0, 500));
        vm.setAutoScroll(true);
        QCOMPARE(vm.VisibleTimeWindow(), 60.0);
        QCOMPARE(axis->MinLimit().toDouble(), double(LocalMs(14, 59, 0, 500)));
        QCOMPARE(axis->MaxLimit().toDouble(), double(LocalMs(15, 0, 0, 500)));

        // Off and on again without zooming keeps that window.
        vm.setAutoScroll(false);
        clock.set(LocalMs(15, 0, 10));
        vm.setAutoScroll(true);
        QCOMPARE(vm.VisibleTimeWindow(), 60.0);
        // No zoom happened while off, so the 60 s window is kept: 15:00:10 - 60 s = 14:59:10.
        QCOMPARE(axis->MinLimit().toDouble(), double(LocalMs(14, 59, 10)));

        // A zoom while on lasts until the next sample re-pins the window.
        axis->SetLimits(double(LocalMs(14, 0, 0)), double(LocalMs(14, 0, 5)));
        clock.set(LocalMs(15, 0, 20));
        vm.AddDataPoint(52, 22);
        Settle();
        // The 5 s zoom did not change the window: the sample at 15:00:20 re-pins a 60 s window,
        // 14:59:20 to 15:00:20.
        QCOMPARE(axis->MinLimit().toDouble(), double(LocalMs(14, 59, 20)));
        QCOMPARE(axis->MaxLimit().toDouble(), double(LocalMs(15, 0, 20)));
        QCOMPARE(vm.VisibleTimeWindow(), 60.0);
    }

    void hugeZoomWindowIsClamped()
    {
        ChartWindowViewModel vm;
        ManualClock clock;
        clock.install(vm);
        clock.set(LocalMs(14, 0, 0));
        vm.AddDataPoint(1, 1);
        Settle();
        vm.setAutoScroll(false);
        // A span of about 2e300 ms would put min far out of any date range. The test requires min
        // to stay finite and no earlier than year 1 UTC, while max still equals the clock time,
        // which is also the sample time.
        vm.XAxes()->SetLimits(-1e300, 1e300);
        vm.setAutoScroll(true);
        const double min = vm.XAxes()->MinLimit().toDouble();
        QVERIFY(std::isfinite(min));
        QVERIFY(min >= double(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()));
        QCOMPARE(vm.XAxes()->MaxLimit().toDouble(), double(LocalMs(14, 0, 0)));
    }

    void samplesFromSeveralThreadsAllLandOnce()
    {
        ChartWindowViewModel vm;
        QThread* const gui = QThread::currentThread();
        // A direct connection runs the slot in the emitting thread, so this counts any
        // DataPointCountChanged emitted off the GUI thread. The test expects none.
        std::atomic<int> offThreadNotifications = 0;
        connect(&vm, &ChartWindowViewModel::DataPointCountChanged, &vm,
                [&] {
                    if (QThread::currentThread() != gui)
                        ++offThreadNotifications;
                },
                Qt::DirectConnection);

        constexpr int threads = 4;
        constexpr int perThread = 800;
        // std::thread: ThreadSanitizer sees its join, not QThread::wait()'s, and vm outlives the workers.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&vm, t] {
                for (int i = 0; i < perThread; ++i)
                    vm.AddDataPoint(t * 10000 + i, -(t * 10000 + i));
            });
        }
        for (auto& w : workers)
            w.join();
        Settle();

        QCOMPARE(vm.DataPointCount(), threads * perThread);
        QCOMPARE(offThreadNotifications.load(), 0);
        const QList<QPointF> humidity = vm.HumidityPoints();
        const QList<QPointF> temperature = vm.TemperaturePoints();
        QCOMPARE(humidity.size(), threads * perThread);
        std::vector<int> lastSeen(threads, -1);
        std::vector<int> seen;
        for (int k = 0; k < humidity.size(); ++k) {
            const int value = int(humidity[k].y());
            QCOMPARE(temperature[k].y(), -humidity[k].y());
            // Each thread's samples keep their order.
            QVERIFY(value % 10000 > lastSeen[value / 10000]);
            lastSeen[value / 10000] = value % 10000;
            seen.push_back(value);
        }
        std::sort(seen.begin(), seen.end());
        // After sorting, no two equal neighbours plus the full count means each sample landed
        // exactly once.
        QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        QCOMPARE(int(seen.size()), threads * perThread);
    }

    void exportSubscribersComeAndGo()
    {
        ChartWindowViewModel vm;
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
        // The handler is never run here; only subscribe and unsubscribe bookkeeping is checked.
        const auto handler = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        const int first = vm.SubscribeExportFileRequested(handler);
        QVERIFY(vm.HasExportFileRequestedSubscriber());
        vm.UnsubscribeExportFileRequested(first);
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
        const int second = vm.SubscribeExportFileRequested(handler);
        // Subscription ids are not reused, so a stale id cannot remove a later subscriber.
        QVERIFY(second != first);
        vm.UnsubscribeExportFileRequested(first); // already gone: no effect on the other
        QVERIFY(vm.HasExportFileRequestedSubscriber());
        vm.UnsubscribeExportFileRequested(second);
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
    }
};

// A QCoreApplication event loop without a GUI, which is what Settle() pumps.
QTEST_GUILESS_MAIN(TestChartWindowViewModel)
#include "tst_ChartWindowViewModel.moc"
