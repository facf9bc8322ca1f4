// What the chart feeder hands Qt Charts when a span holds more points than the plot has
// pixels: at most two per column of two pixels, drawing the same line. Each column of the
// shown span keeps its lowest and highest value, in time order, and the newest point stays, so
// the line still reaches the latest sample.

#include "ViewModelHelpers.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "Views/ChartSeriesFeeder.h"
#include "Views/TimeAxisTicks.h"

#include <QDateTime>
#include <QFont>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using Velmora::Testing::flushEvents;
using Velmora::ViewModels::ChartWindowViewModel;
using Velmora::Views::ChartSeriesFeeder;
namespace TimeAxisTicks = Velmora::Views::TimeAxisTicks;

namespace {

// Humidity values in sample order.
using Values = QList<double>;

Values RandomValues(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    Values values;
    for (int i = 0; i < count; ++i)
        values << random.bounded(1000) / 10.0;
    return values;
}

// Flat, with one spike and one dip close together, in the given order.
Values SpikeAndDip(int count, int at, bool spikeFirst)
{
    Values values(count, 50.0);
    values[spikeFirst ? at : at + 3] = 90.0;
    values[spikeFirst ? at + 3 : at] = 10.0;
    return values;
}

// About a second apart, with a few milliseconds of jitter so no sample sits on a column edge.
qint64 SampleTime(int i)
{
    static const qint64 start = QDateTime(QDate(2025, 3, 14), QTime(14, 0)).toMSecsSinceEpoch();
    return start + 1000LL * i + (37 * i) % 11;
}

} // namespace

class TestChartSeriesFeeder : public QObject
{
    Q_OBJECT
private slots:
    void thinningKeepsEachColumnsExtremesAndTheNewestPoint_data()
    {
        QTest::addColumn<Values>("humidity");
        QTest::addColumn<double>("plotWidth");
        // Samples first..last lie in the shown span; -1: the axis has no limits.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");

        const int full = ChartWindowViewModel::MaxDataPoints;
        Values newestInTheMiddle = RandomValues(full, 7);
        newestInTheMiddle.last() = 50.05;
        QTest::newRow("full buffer, 200 columns") << RandomValues(full, 1) << 400.0 << -1 << -1;
        QTest::newRow("odd width, 150 columns") << RandomValues(full, 2) << 301.0 << -1 << -1;
        QTest::newRow("newest point inside its column's range") << newestInTheMiddle << 400.0 << -1 << -1;
        QTest::newRow("span in the middle") << RandomValues(full, 3) << 100.0 << 1000 << 2499;
        QTest::newRow("spike before dip in one column") << SpikeAndDip(1000, 500, true) << 100.0 << -1 << -1;
        QTest::newRow("dip before spike in one column") << SpikeAndDip(1000, 500, false) << 100.0 << -1 << -1;
    }

    void thinningKeepsEachColumnsExtremesAndTheNewestPoint()
    {
        QFETCH(Values, humidity);
        QFETCH(double, plotWidth);
        QFETCH(int, first);
        QFETCH(int, last);

        ChartWindowViewModel vm;
        auto sample = std::make_shared<int>(0);
        vm.SetClock([sample] { return SampleTime(*sample); });
        for (double value : std::as_const(humidity)) {
            vm.AddDataPoint(value, 20);
            ++*sample;
        }
        vm.setAutoScroll(false);
        flushEvents();
        const QList<QPointF> points = vm.HumidityPoints();
        QCOMPARE(points.size(), humidity.size());

        QLineSeries series;
        ChartSeriesFeeder feeder;
        feeder.setViewModel(&vm);
        feeder.setLineSeries(&series);
        feeder.setPlotWidth(plotWidth);
        // What the feeder hands over: the shown samples and one either side.
        QList<QPointF> handed = points;
        if (first >= 0) {
            feeder.setVisibleMin(double(SampleTime(first) - 1));
            feeder.setVisibleMax(double(SampleTime(last) + 1));
            handed = points.mid(first - 1, last - first + 3);
        }
        feeder.refresh();
        const QList<QPointF> drawn = series.points();

        const int columns = int(plotWidth / 2);
        QVERIFY2(handed.size() > 2 * columns, "the fixture must need thinning");
        QVERIFY2(drawn.size() < handed.size(), qPrintable(QString::number(drawn.size())));
        // Column of a point by exact integer arithmetic over the handed span.
        const qint64 x0 = qint64(handed.first().x());
        const qint64 span = qint64(handed.last().x()) - x0;
        const auto columnOf = [&](const QPointF& p) {
            return int(std::min<qint64>((qint64(p.x()) - x0) * columns / span, columns - 1));
        };
        for (qsizetype i = 1; i + 1 < handed.size(); ++i)
            QVERIFY2((qint64(handed[i].x()) - x0) * columns % span != 0, "a sample on a column edge: move the fixture");

        // Only handed points, in time order.
        qsizetype next = 0;
        for (const QPointF& p : drawn) {
            while (next < handed.size() && handed[next] != p)
                ++next;
            QVERIFY2(next < handed.size(), qPrintable(QStringLiteral("not handed or out of order: %1, %2")
                                                          .arg(qint64(p.x()))
                                                          .arg(p.y())));
            ++next;
        }
        // The newest point ends the line.
        QCOMPARE(drawn.last(), handed.last());

        // Per column: the lowest and the highest value, and at most two points besides the newest.
        QList<double> low(columns, qInf()), high(columns, -qInf()), drawnLow(columns, qInf()),
            drawnHigh(columns, -qInf());
        QList<int> drawnCount(columns, 0);
        for (const QPointF& p : handed) {
            low[columnOf(p)] = std::min(low[columnOf(p)], p.y());
            high[columnOf(p)] = std::max(high[columnOf(p)], p.y());
        }
        for (const QPointF& p : drawn) {
            drawnLow[columnOf(p)] = std::min(drawnLow[columnOf(p)], p.y());
            drawnHigh[columnOf(p)] = std::max(drawnHigh[columnOf(p)], p.y());
            drawnCount[columnOf(p)] += p == handed.last() ? 0 : 1;
        }
        for (int c = 0; c < columns; ++c) {
            const QByteArray column = "column " + QByteArray::number(c);
            QVERIFY2(drawnLow[c] == low[c], column.constData());
            QVERIFY2(drawnHigh[c] == high[c], column.constData());
            QVERIFY2(drawnCount[c] <= 2, column.constData());
        }
    }

    void timeTicksStandOnWholeSecondsInEvenSteps_data()
    {
        QTest::addColumn<double>("min"); // ms since the epoch, UTC
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("utcOffset"); // seconds
        QTest::addColumn<double>("step");   // the expected step, ms
        QTest::addColumn<double>("first");  // the expected first tick, ms

        // 2025-03-14 12:40:52 UTC.
        const double t = 1741956052000.0;
        QTest::newRow("2 s span, room for many") << t + 300 << t + 2400 << 11 << 0 << 1000.0 << t + 1000;
        QTest::newRow("narrower than a second, one whole second inside") << t + 300 << t + 1299 << 11 << 0 << 1000.0
                                                                         << t + 1000;
        QTest::newRow("narrower than a second, none inside") << t + 100 << t + 900 << 11 << 0 << 1000.0 << qQNaN();
        QTest::newRow("10 s span, room for 11") << t << t + 10000 << 11 << 0 << 1000.0 << t;
        QTest::newRow("10 s span, room for 6") << t + 500 << t + 10500 << 6 << 0 << 2000.0 << t + 2000;
        QTest::newRow("10 s span, room for 2") << t << t + 10000 << 2 << 0 << 5000.0 << t + 3000;
        QTest::newRow("an hour, room for 9") << t << t + 3600000 << 9 << 0 << 600000.0 << t + 548000;
        QTest::newRow("an hour in UTC+8: on the local ten minutes") << t << t + 3600000 << 9 << 8 * 3600 << 600000.0
                                                                    << t + 548000;
        QTest::newRow("an hour in UTC+5:45") << t << t + 3600000 << 9 << 5 * 3600 + 45 * 60 << 600000.0 << t + 248000;
        QTest::newRow("room for none still gives one") << t << t + 60000 << 0 << 0 << 60000.0 << t + 8000;
        QTest::newRow("three days, room for 8") << t << t + 3 * 86400000.0 << 8 << 0 << 43200000.0
                                                << t - (12 * 3600 + 40 * 60 + 52) * 1000.0 + 86400000.0;
        QTest::newRow("a century") << t << t + 36525 * 86400000.0 << 10 << 0 << 5000 * 86400000.0 << qQNaN();
    }

    void timeTicksStandOnWholeSecondsInEvenSteps()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, maxCount);
        QFETCH(int, utcOffset);
        QFETCH(double, step);
        QFETCH(double, first);

        QCOMPARE(TimeAxisTicks::Step(min, max, maxCount, utcOffset), step);
        const QList<double> values = TimeAxisTicks::Values(min, max, maxCount, utcOffset);
        if (!qIsNaN(first) || values.isEmpty())
            QCOMPARE(values.isEmpty() ? qQNaN() : values.first(), first);
        QVERIFY(values.size() <= std::max(1, maxCount));
        for (qsizetype i = 0; i < values.size(); ++i) {
            QVERIFY(values[i] >= min && values[i] <= max);
            QCOMPARE(std::fmod(values[i], 1000.0), 0.0);
            if (i > 0)
                QCOMPARE(values[i] - values[i - 1], step);
        }
    }

    // A span that is not finite has no step; it returns at once instead of searching forever.
    void stepOfASpanThatIsNotFinite_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        const double t = 1741956052000.0;
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN start") << qQNaN() << t;
        QTest::newRow("NaN end") << t << qQNaN();
        QTest::newRow("infinite end") << t << inf;
        QTest::newRow("infinite start") << -inf << t;
        QTest::newRow("wider than a double holds") << -1e308 << 1e308;
    }

    void stepOfASpanThatIsNotFinite()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QVERIFY(qIsNaN(TimeAxisTicks::Step(min, max, 10, 0)));
        QVERIFY(TimeAxisTicks::Values(min, max, 10, 0).isEmpty());
        QVERIFY(TimeAxisTicks::Compute(min, max, 800, QFont(), -45, u"HH:mm:ss"_qs).isEmpty());
    }

    // Turned where the turned labels fit the room the chart kit leaves them, flat otherwise; flat
    // labels are never taller than the room of a chart at the window's smallest size.
    void labelsTurnOnlyWhereTheyFit_data()
    {
        QTest::addColumn<double>("span"); // ms
        QTest::addColumn<double>("room"); // px
        QTest::addColumn<bool>("turned");
        QTest::newRow("times of day, room enough") << 10000.0 << 60.0 << true;
        QTest::newRow("times of day, too low") << 10000.0 << 30.0 << false;
        QTest::newRow("dated, room for times of day only") << 3 * 86400000.0 << 60.0 << false;
        QTest::newRow("dated, room enough") << 3 * 86400000.0 << 110.0 << true;
    }

    void labelsTurnOnlyWhereTheyFit()
    {
        QFETCH(double, span);
        QFETCH(double, room);
        QFETCH(bool, turned);
        QFont font;
        font.setPixelSize(10);
        const double min = QDateTime(QDate(2025, 3, 14), QTime(12, 40, 52, 300)).toMSecsSinceEpoch();
        const auto labels = TimeAxisTicks::Fit(min, min + span, 800, room, font, -45, u"HH:mm:ss"_qs);
        QVERIFY(!labels.Ticks.isEmpty());
        QCOMPARE(labels.Angle, turned ? -45.0 : 0.0);
        QCOMPARE(labels.Ticks, TimeAxisTicks::Compute(min, min + span, 800, font, labels.Angle, u"HH:mm:ss"_qs));
        for (const auto& tick : labels.Ticks)
            QVERIFY2(TimeAxisTicks::LabelHeight(font, labels.Angle, tick.Label) <= std::max(room, 20.0), qPrintable(tick.Label));
    }

    // The labels tell every tick apart: times of day within a day, the date in front beyond it.
    void timeLabelsNeverRepeat_data()
    {
        QTest::addColumn<double>("span"); // ms
        QTest::addColumn<QString>("firstLabel"); // a pattern, on the widest flat row

        QTest::newRow("4 samples 0.7 s apart") << 2100.0 << u"^12:40:53$"_qs;
        QTest::newRow("ten seconds") << 10000.0 << u"^12:40:53$"_qs;
        QTest::newRow("an hour") << 3600000.0 << u"^12:4[25]:00$"_qs;
        QTest::newRow("just under a day") << 86000000.0 << u"^1[34]:00:00$"_qs;
        QTest::newRow("two days") << 2 * 86400000.0 << u"^2025-03-1[45] \\d\\d:00:00$"_qs;
        QTest::newRow("a century") << 36525 * 86400000.0 << u"^\\d{4}-\\d\\d-\\d\\d 00:00:00$"_qs;
    }

    void timeLabelsNeverRepeat()
    {
        QFETCH(double, span);
        QFETCH(QString, firstLabel);
        const double min = QDateTime(QDate(2025, 3, 14), QTime(12, 40, 52, 300)).toMSecsSinceEpoch();
        QFont font;
        font.setPixelSize(10);
        for (const qreal angle : {-45.0, 0.0}) {
            for (const double width : {300.0, 536.0, 836.0, 2000.0}) {
                const auto ticks = TimeAxisTicks::Compute(min, min + span, width, font, angle, u"HH:mm:ss"_qs);
                const QByteArray where = QByteArray::number(angle) + " degrees, " + QByteArray::number(width) + " px";
                QVERIFY2(!ticks.isEmpty(), where.constData());
                QSet<QString> labels;
                for (const auto& tick : ticks)
                    labels.insert(tick.Label);
                QVERIFY2(labels.size() == ticks.size(), where.constData());
                QVERIFY2(ticks.first().Value >= min && ticks.last().Value <= min + span, where.constData());
                // Wider charts take more labels, but never more than fit.
                QVERIFY2(ticks.size() <= std::max(1, int(width / 40)), where.constData());
                if (width == 2000.0 && angle == 0.0)
                    QVERIFY2(QRegularExpression(firstLabel).match(ticks.first().Label).hasMatch(),
                             qPrintable(ticks.first().Label));
            }
        }
    }
};

QTEST_MAIN(TestChartSeriesFeeder)
#include "tst_ChartSeriesFeeder.moc"
