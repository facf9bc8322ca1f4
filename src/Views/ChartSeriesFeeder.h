#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtNumeric>
#include <QtQml/qqmlregistration.h>

#include "Views/TimeAxisTicks.h"

namespace Velmora::ViewModels {
class ChartWindowViewModel;
class ChartSeriesDescriptor;
} // namespace Velmora::ViewModels

namespace Velmora::Views {

// Fills Qt Charts series from the chart view-model's buffer: one replace() per series and update,
// never point by point (appending and trimming one point at a time recomputes the line twice per
// sample). Also sets the time axis's range in the same step, gives the series its point markers
// and reports the span of the data, which the view uses when the shared time axis has no limits.
//
// Qt Charts lays out and repaints a whole chart on every change, so a new sample is drawn in one
// fill, at once, and while auto-scroll follows live data at most every MinFillInterval ms: the
// points and the range drawn are always the view-model's latest, only the drawing rate is capped.
class ChartSeriesFeeder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(Source source READ source WRITE setSource NOTIFY sourceChanged)
    // The series drawing the line and its markers.
    Q_PROPERTY(QObject* lineSeries READ lineSeries WRITE setLineSeries NOTIFY lineSeriesChanged)
    // The upper series of the area drawn under the line.
    Q_PROPERTY(QObject* areaSeries READ areaSeries WRITE setAreaSeries NOTIFY areaSeriesChanged)
    // The chart's value axis: gets its title, range and colours from the view-model.
    Q_PROPERTY(QObject* valueAxis READ valueAxis WRITE setValueAxis NOTIFY valueAxisChanged)
    // The chart's time axis (a CategoryAxis over ms since the epoch, labels on their values): gets
    // the shown span with each fill, as one range change (its min and max set one after the other
    // lay it out twice), and the labels of TimeAxisTicks for it.
    Q_PROPERTY(QObject* timeAxis READ timeAxis WRITE setTimeAxis NOTIFY timeAxisChanged)
    // The width the time labels are spread over, in pixels; both charts get the same, so they
    // show the same labels.
    Q_PROPERTY(double labelWidth READ labelWidth WRITE setLabelWidth NOTIFY labelWidthChanged)
    // The height of the shorter chart, in pixels; both charts get the same. The time labels are
    // turned by the view-model's angle where turned ones fit the room the chart kit leaves them at
    // this height, otherwise they lie flat: the feeder sets the axis's angle with its labels.
    Q_PROPERTY(double chartHeight READ chartHeight WRITE setChartHeight NOTIFY chartHeightChanged)
    // The shown time span: only the points inside it (and one either side, so the line reaches
    // the edges) go to the series. NaN (the default) shows all points.
    Q_PROPERTY(double visibleMin READ visibleMin WRITE setVisibleMin NOTIFY visibleRangeChanged)
    Q_PROPERTY(double visibleMax READ visibleMax WRITE setVisibleMax NOTIFY visibleRangeChanged)
    // Width of the plot in pixels: more points than two per pixel pair are thinned to each pair's
    // lowest and highest, which draws the same line. 0 (the default) never thins.
    Q_PROPERTY(double plotWidth READ plotWidth WRITE setPlotWidth NOTIFY plotWidthChanged)
    Q_PROPERTY(int count READ count NOTIFY dataChanged)
    // Oldest and newest time (ms since the epoch); 0 when there is no point.
    Q_PROPERTY(double minX READ minX NOTIFY dataChanged)
    Q_PROPERTY(double maxX READ maxX NOTIFY dataChanged)
public:
    enum Source { Humidity, Temperature };
    Q_ENUM(Source)

    // Shortest time between two fills while auto-scroll is on (at most 5 chart redraws a second).
    static constexpr int MinFillInterval = 200;

    explicit ChartSeriesFeeder(QObject* parent = nullptr);

    QObject* viewModel() const;
    void setViewModel(QObject* viewModel);
    Source source() const { return _source; }
    void setSource(Source source);
    QObject* lineSeries() const { return _lineSeries; }
    void setLineSeries(QObject* series);
    QObject* areaSeries() const { return _areaSeries; }
    void setAreaSeries(QObject* series);
    QObject* valueAxis() const { return _valueAxis; }
    void setValueAxis(QObject* axis);
    QObject* timeAxis() const { return _timeAxis; }
    void setTimeAxis(QObject* axis);
    double visibleMin() const { return _visibleMin; }
    void setVisibleMin(double value);
    double visibleMax() const { return _visibleMax; }
    void setVisibleMax(double value);
    double plotWidth() const { return _plotWidth; }
    void setPlotWidth(double width);
    double labelWidth() const { return _labelWidth; }
    void setLabelWidth(double width);
    double chartHeight() const { return _chartHeight; }
    void setChartHeight(double height);
    int count() const { return _count; }
    double minX() const { return _minX; }
    double maxX() const { return _maxX; }

    // Fills the series now; changes of the inputs fill them once, from the event loop, and new
    // chart points at once (or when MinFillInterval has passed, see above).
    Q_INVOKABLE void refresh();
    // The number of points handed to the series by the last fill.
    int drawnCount() const { return _drawnCount; }

Q_SIGNALS:
    void viewModelChanged();
    void sourceChanged();
    void lineSeriesChanged();
    void areaSeriesChanged();
    void valueAxisChanged();
    void timeAxisChanged();
    void visibleRangeChanged();
    void plotWidthChanged();
    void labelWidthChanged();
    void chartHeightChanged();
    void dataChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void scheduleRefresh();
    void onChartPointsChanged();
    void applyTimeRange();
    static QList<QPointF> thin(QList<QPointF>::const_iterator first, QList<QPointF>::const_iterator last,
                               int buckets);
    void applyMarker();
    void applyValueAxis();
    ViewModels::ChartSeriesDescriptor* seriesDescriptor() const;

    QPointer<ViewModels::ChartWindowViewModel> _viewModel;
    QMetaObject::Connection _connection;
    Source _source = Humidity;
    QPointer<QObject> _lineSeries;
    QPointer<QObject> _areaSeries;
    QPointer<QObject> _valueAxis;
    QPointer<QObject> _timeAxis;
    double _visibleMin = qQNaN();
    double _visibleMax = qQNaN();
    double _plotWidth = 0;
    double _labelWidth = 0;
    double _chartHeight = 0;
    QMetaObject::Connection _fontConnection;
    QList<TimeTick> _ticks; // the labels the time axis holds
    bool _refreshPending = false;
    QElapsedTimer _lastFill;
    QBasicTimer _throttle;
    int _drawnCount = 0;
    int _count = 0;
    double _minX = 0;
    double _maxX = 0;
};

} // namespace Velmora::Views
