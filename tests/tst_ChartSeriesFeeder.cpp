// What the chart feeder hands Qt Charts when a span holds more points than the plot has
// pixels: at most two per column of two pixels, drawing the same line. Each column of the
// shown span keeps its lowest and highest value, in time order, and the newest point stays, so
// the line still reaches the latest sample.

#include "ViewModelHelpers.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "Views/ChartSeriesFeeder.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <memory>

using Velmora::Testing::flushEvents;
using Velmora::ViewModels::ChartWindowViewModel;
using Velmora::Views::ChartSeriesFeeder;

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
};

QTEST_MAIN(TestChartSeriesFeeder)
#include "tst_ChartSeriesFeeder.moc"
