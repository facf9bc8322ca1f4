/*
 * Drives ChartWindow.qml in its own QQmlEngine over a real ChartWindowViewModel and checks what a
 * user sees: the title and bar texts, both line series and their shared time axis, wheel zoom and
 * drag pan, drawing under a burst of samples, label layout at many sizes and spans, and the CSV
 * export through a test subscriber or the window's save dialog. Open builds a window with the view
 * model as an initial property, and init makes any QML warning fail the test. TimeLabelFault and
 * DrawnTextFault read the Qt Charts axis and scene back. They return an empty string when all is
 * well and a message naming the fault otherwise, so QTRY_COMPARE waits for the layout to settle
 * and prints what is wrong. Fill and the tests install a fake clock, so sample times are fixed.
 */
#include "App.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "Views/ChartExportDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <cmath>
#include <memory>

using namespace Velmora::ViewModels;
using namespace Velmora::Views;

namespace {

// Stands in for a save dialog's answer: a task that returns the given path without waiting.
QCoro::Task<QString> AnswerWith(QString path)
{
    co_return path;
}

// The item's centre in window coordinates, where clicks and wheel events are aimed.
QPointF SceneCenter(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

class TestChartWindowView : public QObject
{
    Q_OBJECT
    std::unique_ptr<QQmlEngine> _engine;

    // The window on vm, as the main window opens it; fails the test on any QML warning.
    std::unique_ptr<QQuickWindow> Open(ChartWindowViewModel& vm, bool show = true, QSize size = {})
    {
        QQmlComponent component(_engine.get(), QUrl(u"qrc:/Velmora/Views/ChartWindow.qml"_qs));
        // A load or parse error is logged and gives null, which fails the caller's
        // QVERIFY(window).
        if (!component.isReady()) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        // An empty transientParent leaves the window without a parent window, as the first test
        // checks.
        QVariantMap properties{{u"viewModel"_qs, QVariant::fromValue<QObject*>(&vm)}, {u"transientParent"_qs, QVariant()}};
        // An invalid size keeps the QML's own width and height, 900x550 by the first test.
        if (size.isValid()) {
            properties.insert(u"width"_qs, size.width());
            properties.insert(u"height"_qs, size.height());
        }
        QObject* object = component.createWithInitialProperties(properties);
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(object));
        // If the root object is not a QQuickWindow, the unique_ptr holds nothing, so the object is
        // deleted by hand.
        if (!window) {
            delete object;
            return nullptr;
        }
        if (show) {
            window->show();
            // On failure the unique_ptr destroys the window as the function returns.
            if (!QTest::qWaitForWindowExposed(window.get()))
                return nullptr;
        }
        return window;
    }

    template <typename T = QQuickItem>
    static T* Find(QQuickWindow* window, const char* name)
    {
        // findChild searches the whole object tree by objectName and gives null when nothing
        // matches.
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    static QString Text(QQuickWindow* window, const char* name)
    {
        QObject* item = Find<QObject>(window, name);
        // "<missing>" makes a failed comparison show that the item was not found, rather than an
        // empty text.
        return item ? item->property("text").toString() : u"<missing>"_qs;
    }

    static QXYSeries* Series(QQuickWindow* window, const char* panel)
    {
        QObject* p = Find<QObject>(window, panel);
        // Each panel exposes its series through a lineSeries property. The cast gives null if it
        // holds something else.
        return p ? qobject_cast<QXYSeries*>(p->property("lineSeries").value<QObject*>()) : nullptr;
    }

    // The time axis: a category axis whose values are ms since the epoch.
    static QCategoryAxis* TimeAxisOf(QXYSeries* series)
    {
        // Only the first horizontal axis is looked at. If it is not a category axis, the result is
        // null.
        const auto axes = series->attachedAxes();
        for (QAbstractAxis* axis : axes) {
            if (axis->orientation() == Qt::Horizontal)
                return qobject_cast<QCategoryAxis*>(axis);
        }
        return nullptr;
    }

    // What a time axis shows: each label with the moment it stands at, left to right. A label
    // stands at its category's end.
    static QList<std::pair<double, QString>> ShownTimeLabels(QCategoryAxis* axis)
    {
        QList<std::pair<double, QString>> shown;
        // Labels come in category order, and endValue gives the moment each one stands at.
        const QStringList labels = axis->categoriesLabels();
        for (const QString& label : labels)
            shown.append({axis->endValue(label), label});
        return shown;
    }

    // Empty when both charts show the same labels, on whole seconds inside the shown span, each
    // text once, in even steps of a second or more; otherwise what is wrong.
    static QString TimeLabelFault(QQuickWindow* window)
    {
        QCategoryAxis* hx = TimeAxisOf(Series(window, "humidityPanel"));
        QCategoryAxis* tx = TimeAxisOf(Series(window, "temperaturePanel"));
        if (!hx || !tx)
            return u"no time axis"_qs;
        const auto shown = ShownTimeLabels(hx);
        QStringList texts;
        for (const auto& [value, label] : shown)
            texts << label;
        const QString all = texts.join(u' ');
        // Both charts must hold the same labels at the same moments over the same span. The
        // message gives the temperature chart's label count.
        if (shown != ShownTimeLabels(tx) || hx->min() != tx->min() || hx->max() != tx->max())
            return u"the charts differ: "_qs + all + u" / "_qs + QString::number(ShownTimeLabels(tx).size()) + u" labels"_qs;
        if (shown.isEmpty())
            return u"no label"_qs;
        // A set smaller than the list means a label text appears twice.
        if (QSet<QString>(texts.cbegin(), texts.cend()).size() != texts.size())
            return u"a label repeats: "_qs + all;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const double value = shown[i].first;
            // fmod catches a label at a fraction of a second, for example 1741956052300.
            if (value < hx->min() || value > hx->max() || std::fmod(value, 1000.0) != 0)
                return u"off the span or off a whole second: "_qs + shown[i].second;
            // A time of day, with the date in front where the labels span days.
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(value));
            // The default locale is used for both forms. A label passes if it reads as the time
            // alone or with the date in front.
            const QString expected = QLocale().toString(time, u"HH:mm:ss"_qs);
            const QString dated = QLocale().toString(time, u"yyyy-MM-dd HH:mm:ss"_qs);
            if (shown[i].second != expected && shown[i].second != dated)
                return shown[i].second + u" stands at "_qs + expected;
            // Every step must equal the first and be at least 1000 ms. For example, 53000, 54000
            // and 56000 fail, because 2000 differs from 1000.
            if (i > 0 && (value - shown[i - 1].first < 1000 || value - shown[i - 1].first != shown[1].first - shown[0].first))
                return u"uneven or closer than a second: "_qs + all;
        }
        return {};
    }

    // A text the chart kit draws: the outline it takes in its chart, turned as drawn.
    struct DrawnText
    {
        // The text as the scene item holds it, which may be an elided form.
        QString Text;
        // The bounding rectangle mapped into scene coordinates, so a rotated label gives a turned
        // quadrilateral.
        QPolygonF Outline;
    };

    // The texts a chart draws, its time labels (left to right) and its value axis's title apart.
    struct DrawnChart
    {
        // Sorted by the centre's x.
        QList<DrawnText> TimeLabels;
        // The vertical axis's title, whole or elided with "...".
        QList<DrawnText> Titles;
        QList<DrawnText> Others;
        // In scene coordinates, like the outlines, so containment can be tested directly.
        QRectF Bounds; // the chart's own rectangle
    };

    static DrawnChart Drawn(QQuickWindow* window, const char* panel)
    {
        DrawnChart drawn;
        QXYSeries* series = Series(window, panel);
        QCategoryAxis* timeAxis = series ? TimeAxisOf(series) : nullptr;
        // Without a series, time axis, chart or scene, an empty DrawnChart is returned, which
        // DrawnTextFault reports as no time label.
        if (!timeAxis || !series->chart() || !series->chart()->scene())
            return drawn;
        QString title;
        for (QAbstractAxis* axis : series->attachedAxes()) {
            if (axis->orientation() == Qt::Vertical)
                title = axis->titleText();
        }
        const QStringList categories = timeAxis->categoriesLabels();
        drawn.Bounds = series->chart()->mapRectToScene(series->chart()->rect());
        const QList<QGraphicsItem*> items = series->chart()->scene()->items();
        for (QGraphicsItem* item : items) {
            // The scene holds many kinds of items; only visible, non-empty text items are sorted
            // into groups.
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            DrawnText entry{text->toPlainText(), text->mapToScene(text->boundingRect())};
            // A text equal to a category label counts as a time label.
            if (categories.contains(entry.Text))
                drawn.TimeLabels.append(entry);
            else if (!title.isEmpty()
                     && (entry.Text == title || (entry.Text.endsWith(u"..."_qs) && title.startsWith(entry.Text.chopped(3)))))
                drawn.Titles.append(entry);
            else
                drawn.Others.append(entry);
        }
        // Sorting by centre puts screen neighbours next to each other in the list, which the
        // pairwise overlap check relies on.
        std::sort(drawn.TimeLabels.begin(), drawn.TimeLabels.end(), [](const DrawnText& a, const DrawnText& b) {
            return a.Outline.boundingRect().center().x() < b.Outline.boundingRect().center().x();
        });
        return drawn;
    }

    // Empty when every text both charts draw reads whole: none cut to an ellipsis or past its
    // chart's edge, no two time labels overlapping, the same time labels on both charts and the
    // value axes' titles on both or on neither; otherwise what is wrong.
    static QString DrawnTextFault(QQuickWindow* window)
    {
        const DrawnChart charts[] = {Drawn(window, "humidityPanel"), Drawn(window, "temperaturePanel")};
        QStringList labelTexts[2];
        for (int c = 0; c < 2; ++c) {
            const DrawnChart& chart = charts[c];
            for (const auto* group : {&chart.TimeLabels, &chart.Titles, &chart.Others}) {
                for (const DrawnText& text : *group) {
                    // Either three dots or the single ellipsis character counts as cut.
                    if (text.Text.endsWith(u"..."_qs) || text.Text.endsWith(u'…'))
                        return u"cut: "_qs + text.Text;
                    // One pixel of slack allows for rounding between the item and chart
                    // rectangles.
                    if (!chart.Bounds.adjusted(-1, -1, 1, 1).contains(text.Outline.boundingRect()))
                        return u"past the chart's edge: "_qs + text.Text;
                }
            }
            for (qsizetype i = 1; i < chart.TimeLabels.size(); ++i) {
                // Polygon intersection respects the turn of rotated labels. Only neighbours are
                // compared, since the list is sorted left to right.
                if (chart.TimeLabels[i].Outline.intersects(chart.TimeLabels[i - 1].Outline))
                    return chart.TimeLabels[i - 1].Text + u" overlaps "_qs + chart.TimeLabels[i].Text;
            }
            for (const DrawnText& label : chart.TimeLabels)
                labelTexts[c] << label.Text;
        }
        if (labelTexts[0].isEmpty())
            return u"no time label drawn"_qs;
        if (labelTexts[0] != labelTexts[1])
            return u"the charts draw "_qs + labelTexts[0].join(u' ') + u" / "_qs + labelTexts[1].join(u' ');
        // Only the title counts are compared, so a title on one chart and not the other is caught.
        if (charts[0].Titles.size() != charts[1].Titles.size())
            return u"a value-axis title on one chart only"_qs;
        return {};
    }

    // Samples of the given spacing, the newest a moment ago.
    static void Fill(ChartWindowViewModel& vm, int count, qint64 spacingMs)
    {
        // The counter is shared with the clock lambda, so it lives on inside the view model after
        // Fill returns.
        auto now = std::make_shared<qint64>(QDateTime(QDate(2025, 3, 14), QTime(12, 40, 52, 300)).toMSecsSinceEpoch());
        vm.SetClock([now] { return *now; });
        for (int i = 0; i < count; ++i) {
            // The values cycle through 50–89 and 20–44, so the lines are not flat.
            vm.AddDataPoint(50 + i % 40, 20 + i % 25);
            *now += spacingMs;
        }
    }

    static void Click(QQuickWindow* window, QQuickItem* item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, SceneCenter(item).toPoint());
    }

    static void Wheel(QQuickWindow* window, QPointF pos, int angle)
    {
        // A y angle delta of 120 is one notch, and a positive one turns up. sendEvent delivers
        // synchronously, so callers can read the view model's limits right after.
        QWheelEvent event(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }

private slots:
    void initTestCase()
    {
        // Called before the engine is made.
        Velmora::App::PrepareQml();
        _engine = std::make_unique<QQmlEngine>();
    }

    void init()
    {
        // Set per test function in init. It matches any message naming qml or QML, a Binding, or a
        // failed assignment.
        QTest::failOnWarning(QRegularExpression(u".*qml.*|.*QML.*|.*Binding.*|.*Unable to assign.*"_qs));
    }

    void cleanupTestCase()
    {
        // The engine and its components are destroyed here, while the application object still
        // exists.
        _engine.reset();
    }

    void opensOnAnEmptyBufferAndSubscribes()
    {
        ChartWindowViewModel vm;
        auto window = Open(vm);
        QVERIFY(window);
        QCOMPARE(window->title(), u"温湿度曲线"_qs);
        QCOMPARE(window->size(), QSize(900, 550));
        QCOMPARE(window->minimumSize(), QSize(600, 400));
        // Opened with an empty transientParent, the window floats alone.
        QCOMPARE(window->transientParent(), nullptr);
        QCOMPARE(Text(window.get(), "currentHumidityText"), u"0.0 %RH"_qs);
        QCOMPARE(Text(window.get(), "currentTemperatureText"), u"0.0 ℃"_qs);
        QCOMPARE(Text(window.get(), "dataPointCountText"), u"0"_qs);
        QCOMPARE(Text(window.get(), "timeRangeText"), u"--"_qs);
        QCOMPARE(Text(window.get(), "exportStatusText"), QString());
        QVERIFY(Find(window.get(), "autoScrollCheckBox")->property("checked").toBool());
        // Opening the window subscribes its handler for export file requests.
        QVERIFY(vm.HasExportFileRequestedSubscriber());

        // Closing takes the handler back; a new window subscribes again, once.
        window->close();
        // The handler goes on close, before the window is destroyed.
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
        window.reset();
        auto again = Open(vm);
        QVERIFY(again);
        QVERIFY(vm.HasExportFileRequestedSubscriber());
        again->close();
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
    }

    void samplesFillBothSeriesAndClearEmptiesThem()
    {
        ChartWindowViewModel vm;
        // Samples gathered before the window opens are all shown at once.
        for (int i = 0; i < 5; ++i)
            vm.AddDataPoint(40 + i, -2.5 + i);
        // Events queued by the five samples are handled before the window exists, so the series
        // must take the buffer as it stands when opened.
        QCoreApplication::processEvents();
        auto window = Open(vm);
        QVERIFY(window);
        QXYSeries* humidity = Series(window.get(), "humidityPanel");
        QXYSeries* temperature = Series(window.get(), "temperaturePanel");
        QVERIFY(humidity && temperature);
        QCOMPARE(humidity->points(), vm.HumidityPoints());
        QCOMPARE(temperature->points(), vm.TemperaturePoints());

        vm.AddDataPoint(45.3, 22.1);
        // QTRY because the new point may be drawn after this call returns.
        QTRY_COMPARE(humidity->count(), 6);
        QCOMPARE(temperature->count(), 6);
        QCOMPARE(humidity->points().constLast().y(), 45.3);
        QCOMPARE(temperature->points().constLast().y(), 22.1);
        QCOMPARE(Text(window.get(), "currentHumidityText"), u"45.3 %RH"_qs);
        QCOMPARE(Text(window.get(), "currentTemperatureText"), u"22.1 ℃"_qs);
        QCOMPARE(Text(window.get(), "dataPointCountText"), u"6"_qs);
        QVERIFY(Text(window.get(), "timeRangeText").contains(u" - "_qs));
        // Both charts show the one shared span: auto-scroll's ten seconds up to the newest sample.
        QCategoryAxis* hx = TimeAxisOf(humidity);
        QCategoryAxis* tx = TimeAxisOf(temperature);
        QVERIFY(hx && tx);
        QCOMPARE(hx->max(), vm.HumidityPoints().constLast().x());
        // Auto-scroll shows ten seconds ending at the newest sample.
        QCOMPARE(hx->max() - hx->min(), 10000.0);
        QCOMPARE(tx->min(), hx->min());
        QCOMPARE(tx->max(), hx->max());

        // Set before clearing, to show that clearing leaves the export status alone.
        vm.setExportStatus(u"已导出 6 条数据"_qs);
        Click(window.get(), Find(window.get(), "clearDataButton"));
        QTRY_COMPARE(humidity->count(), 0);
        QCOMPARE(temperature->count(), 0);
        QCOMPARE(Text(window.get(), "currentHumidityText"), u"0.0 %RH"_qs);
        QCOMPARE(Text(window.get(), "dataPointCountText"), u"0"_qs);
        QCOMPARE(Text(window.get(), "timeRangeText"), u"--"_qs);
        QCOMPARE(Text(window.get(), "exportStatusText"), u"已导出 6 条数据"_qs);
    }

    void wheelZoomsAndDragPansTheSharedAxis()
    {
        ChartWindowViewModel vm;
        auto now = std::make_shared<qint64>(QDateTime(QDate(2025, 3, 14), QTime(14, 0, 0)).toMSecsSinceEpoch());
        vm.SetClock([now] { return *now; });
        for (int i = 0; i < 120; ++i) {
            vm.AddDataPoint(50, 20);
            *now += 1000;
        }
        auto window = Open(vm);
        QVERIFY(window);
        // Unticking auto-scroll with no zoom leaves the axes without limits.
        Click(window.get(), Find(window.get(), "autoScrollCheckBox"));
        QVERIFY(!vm.AutoScroll());
        QVERIFY(!vm.XAxes()->HasLimits());
        QXYSeries* humidity = Series(window.get(), "humidityPanel");
        QXYSeries* temperature = Series(window.get(), "temperaturePanel");
        QTRY_COMPARE(humidity->count(), 120);
        // Without limits the axis shows all points.
        QCategoryAxis* hx = TimeAxisOf(humidity);
        QCOMPARE(hx->min(), vm.HumidityPoints().constFirst().x());
        QCOMPARE(hx->max(), vm.HumidityPoints().constLast().x());

        // One wheel notch up over the humidity chart zooms in on both charts.
        auto* chart = Find(window.get(), "humidityPanel")->findChild<QQuickItem*>(u"zoomPanArea"_qs);
        QVERIFY(chart);
        Wheel(window.get(), SceneCenter(chart), 120);
        QVERIFY(vm.XAxes()->HasLimits());
        const double min = vm.XAxes()->MinLimit().toDouble();
        const double max = vm.XAxes()->MaxLimit().toDouble();
        // 120 samples one second apart span 119000 ms. One notch must narrow that, but by no more
        // than half.
        QVERIFY2(max - min < 119000 && max - min > 60000, qPrintable(QString::number(max - min)));
        // QTRY because the other chart's axis follows the view model's new limits later.
        QTRY_COMPARE(TimeAxisOf(temperature)->min(), min);
        QCOMPARE(TimeAxisOf(temperature)->max(), max);
        QCOMPARE(hx->max(), max);

        // Dragging the temperature chart to the right shows earlier times, keeping the width.
        auto* other = Find(window.get(), "temperaturePanel")->findChild<QQuickItem*>(u"zoomPanArea"_qs);
        const QPoint start = SceneCenter(other).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
        // Moving in 10 px steps gives the drag intermediate events, not a single jump.
        for (int dx = 10; dx <= 100; dx += 10)
            QTest::mouseMove(window.get(), start + QPoint(dx, 0));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(100, 0));
        const double panMin = vm.XAxes()->MinLimit().toDouble();
        const double panMax = vm.XAxes()->MaxLimit().toDouble();
        QVERIFY(panMin < min);
        // Panning moves the span without changing its width.
        QCOMPARE(panMax - panMin, max - min);
        QTRY_COMPARE(hx->min(), panMin);

        // Ticking auto-scroll again makes the zoomed width the window.
        Click(window.get(), Find(window.get(), "autoScrollCheckBox"));
        QVERIFY(vm.AutoScroll());
        // The window is in seconds, while the limits are in milliseconds.
        QCOMPARE(vm.VisibleTimeWindow(), (panMax - panMin) / 1000.0);
        // And the box follows the view-model's flag.
        vm.setAutoScroll(false);
        QVERIFY(!Find(window.get(), "autoScrollCheckBox")->property("checked").toBool());
    }

    // Live samples may be drawn at a capped rate, but the last one always lands, points and span
    // together; with auto-scroll off a sample is drawn at once.
    void aBurstOfSamplesEndsWithTheNewestDrawn()
    {
        ChartWindowViewModel vm;
        auto now = std::make_shared<qint64>(QDateTime(QDate(2025, 3, 14), QTime(14, 0, 0)).toMSecsSinceEpoch());
        vm.SetClock([now] { return *now; });
        auto window = Open(vm);
        QVERIFY(window);
        QXYSeries* humidity = Series(window.get(), "humidityPanel");
        QXYSeries* temperature = Series(window.get(), "temperaturePanel");
        QCategoryAxis* hx = TimeAxisOf(humidity);
        QCategoryAxis* tx = TimeAxisOf(temperature);
        QVERIFY(humidity && temperature && hx && tx);
        // The time is advanced before each sample, so the newest sample stands at *now. Handling
        // events each round gives any capped redraw its chance.
        for (int i = 0; i < 40; ++i) {
            *now += 500;
            vm.AddDataPoint(40 + i * 0.5, 10 + i * 0.25);
            QCoreApplication::processEvents();
        }
        const qint64 newest = *now;
        QTRY_COMPARE(hx->max(), double(newest));
        QTRY_COMPARE(tx->max(), double(newest));
        QCOMPARE(hx->min(), double(newest - 10000));
        QCOMPARE(humidity->points().constLast(), vm.HumidityPoints().constLast());
        QCOMPARE(temperature->points().constLast(), vm.TemperaturePoints().constLast());
        // The ten seconds shown, and one point either side at most.
        QVERIFY2(humidity->count() >= 21 && humidity->count() <= 22, qPrintable(QString::number(humidity->count())));

        Click(window.get(), Find(window.get(), "autoScrollCheckBox"));
        QVERIFY(!vm.AutoScroll());
        // With auto-scroll off, all 40 points are drawn.
        QTRY_COMPARE(humidity->count(), 40);
        *now += 500;
        vm.AddDataPoint(70, 30);
        // Two rounds of events and no QTRY: the sample must be drawn without waiting for a timer.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(humidity->count(), 41);
        QCOMPARE(temperature->points().constLast(), QPointF(double(*now), 30));
        QCOMPARE(hx->max(), double(*now));
    }

    void everyDrawnTextReadsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("spacing"); // ms
        QTest::addColumn<bool>("autoScroll");

        // From the 600x400 minimum through the 900x550 default to a large window.
        const QList<QSize> sizes{{600, 400}, {700, 460}, {800, 500}, {900, 550}, {1400, 900}};
        const struct { const char* name; int samples; int spacing; } spans[] = {
            {"about 2 s", 4, 700}, {"about 10 s", 15, 700}, {"an hour", 3600, 1000}, {"60 hours", 3600, 60000}};
        for (const QSize size : sizes) {
            for (const auto& span : spans) {
                for (const bool autoScroll : {true, false}) {
                    // 5 sizes × 4 spans × 2 modes give 40 rows.
                    QTest::addRow("%dx%d, %s, %s", size.width(), size.height(), span.name,
                                  autoScroll ? "auto-scroll" : "all points")
                        << size << span.samples << span.spacing << autoScroll;
                }
            }
        }
    }

    // What Qt Charts draws, read from its scene, and the labels its time axis holds, at every size
    // and span, with auto-scroll on or off, zoomed in and out.
    void everyDrawnTextReadsWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, samples);
        QFETCH(int, spacing);
        QFETCH(bool, autoScroll);
        ChartWindowViewModel vm;
        Fill(vm, samples, spacing);
        vm.setAutoScroll(autoScroll);
        auto window = Open(vm);
        QVERIFY(window);
        // Resized after opening, so the layout is redone from the default size.
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QTRY_COMPARE(DrawnTextFault(window.get()), QString());
        QTRY_COMPARE(TimeLabelFault(window.get()), QString());

        auto* area = Find(window.get(), "humidityPanel")->findChild<QQuickItem*>(u"zoomPanArea"_qs);
        QVERIFY(area);
        // The notches add up: zoom in by three, out by two, then out by eight, with each state
        // checked once drawing settles.
        for (const int notches : {3, -2, -8}) {
            Wheel(window.get(), SceneCenter(area), 120 * notches);
            QTRY_COMPARE(DrawnTextFault(window.get()), QString());
            QTRY_COMPARE(TimeLabelFault(window.get()), QString());
        }
    }

    // The labels a window's time axis holds, with their angle.
    static std::pair<QStringList, int> Labels(QQuickWindow* window)
    {
        QCategoryAxis* axis = TimeAxisOf(Series(window, "humidityPanel"));
        // A missing axis gives an empty list and angle 0.
        return axis ? std::pair{axis->categoriesLabels(), axis->labelsAngle()} : std::pair<QStringList, int>{};
    }

    // Made taller or shorter, with no new sample, a window shows the labels of one opened at its
    // new size: turned where they fit, flat where they do not. Another label font lays them out
    // afresh too.
    void labelsFollowTheirAngleAndFont()
    {
        ChartWindowViewModel vm;
        // Sixty hours of samples give dated labels, which need more room to turn.
        Fill(vm, 3600, 60000);
        vm.setAutoScroll(false);
        const QSize tall(1400, 900);
        const QSize low(1400, 560);
        std::pair<QStringList, int> expected[2];
        // Fresh windows opened at each size give the labels and angle to expect.
        for (int i = 0; i < 2; ++i) {
            auto fresh = Open(vm, true, i == 0 ? tall : low);
            QVERIFY(fresh);
            QCOMPARE(fresh->size(), i == 0 ? tall : low);
            QTRY_COMPARE(DrawnTextFault(fresh.get()), QString());
            expected[i] = Labels(fresh.get());
        }
        // The tall window turns its labels, and the low one lays them flat.
        QVERIFY(expected[0].second != 0);
        QCOMPARE(expected[1].second, 0);

        auto window = Open(vm);
        QVERIFY(window);
        // Tall, low, then tall again checks both directions of the switch on one window.
        for (const int i : {0, 1, 0}) {
            window->resize(i == 0 ? tall : low);
            QTRY_COMPARE(window->size(), i == 0 ? tall : low);
            QTRY_COMPARE(TimeAxisOf(Series(window.get(), "humidityPanel"))->labelsAngle(), expected[i].second);
            QTRY_COMPARE(Labels(window.get()), expected[i]);
            QTRY_COMPARE(DrawnTextFault(window.get()), QString());
        }

        // A font twice as large takes fewer labels, on both charts.
        for (const char* panel : {"humidityPanel", "temperaturePanel"}) {
            QCategoryAxis* axis = TimeAxisOf(Series(window.get(), panel));
            QFont font = axis->labelsFont();
            font.setPixelSize(2 * font.pixelSize());
            axis->setLabelsFont(font);
        }
        // The window ends tall, so its labels are compared with the tall fresh window's.
        QTRY_VERIFY(Labels(window.get()).first.size() < expected[0].first.size());
        QTRY_COMPARE(DrawnTextFault(window.get()), QString());
    }

    void barsKeepEveryTextWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("minimum") << QSize(600, 400);
        QTest::newRow("default") << QSize(900, 550);
    }

    // With the widest values, no text of the two bars is cut and nothing overlaps.
    void barsKeepEveryTextWhole()
    {
        QFETCH(QSize, size);
        ChartWindowViewModel vm;
        // The widest values: 100.0 %RH, -40.0 ℃, and a count of 3600 by the check below.
        for (int i = 0; i < ChartWindowViewModel::MaxDataPoints; ++i)
            vm.AddDataPoint(100.0, -40.0);
        vm.setExportStatus(u"已导出 3600 条数据"_qs);
        auto window = Open(vm);
        QVERIFY(window);
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        for (const char* bar : {"summaryBar", "statusBar"})
            QTRY_COMPARE(Find(window.get(), bar)->width(), size.width() - 20.0);
        QTRY_COMPARE(Text(window.get(), "dataPointCountText"), u"3600"_qs);
        // Handled once so the current-value text is set before the plain QCOMPARE.
        QCoreApplication::processEvents();
        QCOMPARE(Text(window.get(), "currentHumidityText"), u"100.0 %RH"_qs);

        // The texts and controls of the bars; a control's own texts belong to it.
        QList<QQuickItem*> parts;
        // A breadth-first walk over the bars' visible items. Buttons and texts end the walk, so a
        // button's own label is not counted a second time.
        QList<QQuickItem*> pending{Find(window.get(), "summaryBar"), Find(window.get(), "statusBar")};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (!item->isVisible())
                continue;
            if (item->inherits("QQuickAbstractButton")) {
                parts.append(item);
                auto* label = item->property("contentItem").value<QQuickItem*>();
                // A button's text lives in its contentItem, which is the item that reports
                // truncation.
                QVERIFY2(!label->property("truncated").toBool(), qPrintable(item->property("text").toString()));
                continue;
            }
            if (item->inherits("QQuickText")) {
                parts.append(item);
                QVERIFY2(!item->property("truncated").toBool(), qPrintable(item->property("text").toString()));
                continue;
            }
            pending.append(item->childItems());
        }
        // At least 13 parts must be found, so a walk that misses most of the bars fails.
        QVERIFY(parts.size() >= 13);
        auto name = [](QQuickItem* item) { return item->property("text").toString(); };
        for (int i = 0; i < parts.size(); ++i) {
            const QRectF a = parts[i]->mapRectToScene(QRectF(0, 0, parts[i]->width(), parts[i]->height()));
            QVERIFY2(a.left() >= 0 && a.right() <= size.width(), qPrintable(name(parts[i])));
            for (int j = i + 1; j < parts.size(); ++j) {
                const QRectF b = parts[j]->mapRectToScene(QRectF(0, 0, parts[j]->width(), parts[j]->height()));
                // Shrinking by half a pixel lets parts that only touch pass.
                QVERIFY2(!a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b),
                         qPrintable(name(parts[i]) + u" overlaps "_qs + name(parts[j])));
            }
        }
    }

    void exportThroughATestSubscriberWritesTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ChartWindowViewModel vm;
        auto window = Open(vm);
        QVERIFY(window);
        vm.AddDataPoint(45.3, 22.1);
        vm.AddDataPoint(45.4, 22.0);
        const QString path = dir.filePath(u"out.csv"_qs);
        // The newest subscriber answers.
        const int token = vm.SubscribeExportFileRequested([path](QString) { return AnswerWith(path); });
        Click(window.get(), Find(window.get(), "exportCsvButton"));
        QTRY_COMPARE(Text(window.get(), "exportStatusText"), u"已导出 2 条数据"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Three newline characters for two samples.
        QCOMPARE(file.readAll().count('\n'), 3);
        vm.UnsubscribeExportFileRequested(token);
    }

    void exportAsksInTheWindowsSaveDialog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ChartWindowViewModel vm;
        auto window = Open(vm);
        QVERIFY(window);
        auto* bridge = window->findChild<ChartExportDialog*>();
        QVERIFY(bridge);
        vm.AddDataPoint(45.3, 22.1);
        auto* exportButton = Find(window.get(), "exportCsvButton");

        // Empty: no dialog.
        vm.ClearDataCommand()->Execute();
        Click(window.get(), exportButton);
        QTRY_COMPARE(Text(window.get(), "exportStatusText"), u"没有数据可导出"_qs);
        QVERIFY(!bridge->isOpen());

        vm.AddDataPoint(45.3, 22.1);
        Click(window.get(), exportButton);
        QTRY_VERIFY(bridge->isOpen());
        QFileDialog* dialog = bridge->dialog();
        QCOMPARE(dialog->windowTitle(), u"导出CSV文件"_qs);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), u"csv"_qs);
        QCOMPARE(dialog->nameFilters(), (QStringList{u"CSV文件 (*.csv)"_qs, u"所有文件 (*.*)"_qs}));
        // Overwrite confirmation stays on.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog->windowHandle()->transientParent(), window.get());
        // The proposed name is a prefix, eight digits, an underscore, six digits and .csv.
        QVERIFY(QRegularExpression(u"^温湿度数据_\\d{8}_\\d{6}\\.csv$"_qs)
                    .match(QFileInfo(dialog->selectedFiles().value(0)).fileName())
                    .hasMatch());
        // While it is open the export cannot start again.
        QVERIFY(!exportButton->isEnabled());

        // Choosing a name without the suffix gets ".csv".
        dialog->setDirectory(dir.path());
        // What the user types into the name box (selectFile leaves a focused box alone).
        auto* nameBox = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        QVERIFY(nameBox);
        // The typed name has no suffix, so defaultSuffix adds "csv".
        nameBox->setText(u"chosen"_qs);
        static_cast<QDialog*>(dialog)->accept();
        QTRY_COMPARE(Text(window.get(), "exportStatusText"), u"已导出 1 条数据"_qs);
        QVERIFY(QFile::exists(dir.filePath(u"chosen.csv"_qs)));
        QVERIFY(!bridge->isOpen());
        QTRY_VERIFY(exportButton->isEnabled());

        // Cancelling writes nothing.
        Click(window.get(), exportButton);
        QTRY_VERIFY(bridge->isOpen());
        bridge->dialog()->reject();
        QTRY_COMPARE(Text(window.get(), "exportStatusText"), u"导出已取消"_qs);

        // Closing the window with its dialog open cancels the export; it does not hang.
        Click(window.get(), exportButton);
        QTRY_VERIFY(bridge->isOpen());
        // A known status, so the check below proves that closing wrote the cancel status.
        vm.setExportStatus(u"before"_qs);
        auto* command = vm.ExportCsvCommand();
        // While the dialog is open, the command cannot run.
        QVERIFY(!command->CanExecute());
        window->close();
        // The close cancels the pending request, and the command becomes runnable again once that
        // is handled.
        QTRY_VERIFY(command->CanExecute());
        QCOMPARE(vm.ExportStatus(), u"导出已取消"_qs);
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
        // Neither the cancel nor the close wrote a file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"chosen.csv"_qs});
    }

    void windowDestroyedWithItsDialogOpen()
    {
        ChartWindowViewModel vm;
        auto window = Open(vm);
        QVERIFY(window);
        vm.AddDataPoint(1, 2);
        vm.ExportCsvCommand()->Execute();
        auto* bridge = window->findChild<ChartExportDialog*>();
        QTRY_VERIFY(bridge->isOpen());
        // The window is destroyed without a close first, a different path from the previous test.
        window.reset();
        QTRY_VERIFY(vm.ExportCsvCommand()->CanExecute());
        QCOMPARE(vm.ExportStatus(), u"导出已取消"_qs);
        QVERIFY(!vm.HasExportFileRequestedSubscriber());
    }
};

QTEST_MAIN(TestChartWindowView)
#include "tst_ChartWindowView.moc"
