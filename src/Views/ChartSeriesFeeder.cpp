#include "Views/ChartSeriesFeeder.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "Views/ViewFonts.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimerEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>

namespace Velmora::Views {

using ViewModels::ChartSeriesDescriptor;
using ViewModels::ChartTimeAxis;
using ViewModels::ChartValueAxis;
using ViewModels::ChartWindowViewModel;

ChartSeriesFeeder::ChartSeriesFeeder(QObject* parent)
    : QObject(parent)
{
}

QObject* ChartSeriesFeeder::viewModel() const
{
    return _viewModel.data();
}

void ChartSeriesFeeder::setViewModel(QObject* viewModel)
{
    auto* vm = qobject_cast<ChartWindowViewModel*>(viewModel);
    if (vm == _viewModel)
        return;
    disconnect(_connection);
    _viewModel = vm;
    if (vm)
        _connection = connect(vm, &ChartWindowViewModel::ChartPointsChanged, this, &ChartSeriesFeeder::onChartPointsChanged);
    Q_EMIT viewModelChanged();
    applyMarker();
    applyValueAxis();
    scheduleRefresh();
}

void ChartSeriesFeeder::setSource(Source source)
{
    if (source == _source)
        return;
    _source = source;
    Q_EMIT sourceChanged();
    applyMarker();
    applyValueAxis();
    scheduleRefresh();
}

void ChartSeriesFeeder::setLineSeries(QObject* series)
{
    if (series == _lineSeries)
        return;
    _lineSeries = series;
    Q_EMIT lineSeriesChanged();
    applyMarker();
    scheduleRefresh();
}

void ChartSeriesFeeder::setAreaSeries(QObject* series)
{
    if (series == _areaSeries)
        return;
    _areaSeries = series;
    Q_EMIT areaSeriesChanged();
    scheduleRefresh();
}

void ChartSeriesFeeder::setValueAxis(QObject* axis)
{
    if (axis == _valueAxis)
        return;
    _valueAxis = axis;
    Q_EMIT valueAxisChanged();
    applyValueAxis();
}

void ChartSeriesFeeder::setTimeAxis(QObject* axis)
{
    if (axis == _timeAxis)
        return;
    _timeAxis = axis;
    _ticks.clear(); // a new axis holds none of the labels yet
    disconnect(_fontConnection);
    // Another font takes another width: the labels are laid out afresh.
    if (auto* timeAxis = qobject_cast<QAbstractAxis*>(axis)) {
        _fontConnection = connect(timeAxis, &QAbstractAxis::labelsFontChanged, this, [this] {
            _ticks.clear();
            scheduleRefresh();
        });
    }
    Q_EMIT timeAxisChanged();
    scheduleRefresh();
}

namespace {
// NaN and NaN are the same setting.
bool SameLimit(double a, double b)
{
    return (qIsNaN(a) && qIsNaN(b)) || a == b;
}
} // namespace

void ChartSeriesFeeder::setVisibleMin(double value)
{
    if (SameLimit(value, _visibleMin))
        return;
    _visibleMin = value;
    Q_EMIT visibleRangeChanged();
    scheduleRefresh();
}

void ChartSeriesFeeder::setVisibleMax(double value)
{
    if (SameLimit(value, _visibleMax))
        return;
    _visibleMax = value;
    Q_EMIT visibleRangeChanged();
    scheduleRefresh();
}

void ChartSeriesFeeder::setPlotWidth(double width)
{
    if (width == _plotWidth)
        return;
    _plotWidth = width;
    Q_EMIT plotWidthChanged();
    scheduleRefresh();
}

void ChartSeriesFeeder::setLabelWidth(double width)
{
    if (width == _labelWidth)
        return;
    _labelWidth = width;
    Q_EMIT labelWidthChanged();
    scheduleRefresh();
}

void ChartSeriesFeeder::setChartHeight(double height)
{
    if (height == _chartHeight)
        return;
    _chartHeight = height;
    Q_EMIT chartHeightChanged();
    scheduleRefresh();
}

QList<QPointF> ChartSeriesFeeder::thin(QList<QPointF>::const_iterator first, QList<QPointF>::const_iterator last,
                                       int buckets)
{
    QList<QPointF> thinned;
    thinned.reserve(2 * buckets + 2);
    const double x0 = first->x();
    const double span = std::prev(last)->x() - x0;
    if (!(span > 0))
        return QList<QPointF>(first, last);
    auto low = first;
    auto high = first;
    int bucket = 0;
    const auto flush = [&] {
        // The bucket's extremes, in time order.
        if (low == high) {
            thinned.append(*low);
        } else if (low < high) {
            thinned.append(*low);
            thinned.append(*high);
        } else {
            thinned.append(*high);
            thinned.append(*low);
        }
    };
    for (auto it = first; it != last; ++it) {
        const int b = std::clamp(int((it->x() - x0) / span * buckets), 0, buckets - 1);
        if (b != bucket) {
            flush();
            bucket = b;
            low = high = it;
            continue;
        }
        if (it->y() < low->y())
            low = it;
        if (it->y() > high->y())
            high = it;
    }
    flush();
    // The line ends at the newest point even where it is no extreme of its column.
    if (low != std::prev(last) && high != std::prev(last))
        thinned.append(*std::prev(last));
    return thinned;
}

void ChartSeriesFeeder::scheduleRefresh()
{
    // A new sample moves both the points and the pinned time span: one fill serves both.
    if (_refreshPending)
        return;
    _refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Already filled meanwhile, or left to the throttled fill.
            if (_refreshPending && !_throttle.isActive())
                refresh();
        },
        Qt::QueuedConnection);
}

void ChartSeriesFeeder::onChartPointsChanged()
{
    // The view-model has pinned the time axis before announcing the points, so the shown span is
    // already up to date: fill now, in the same event-loop pass, so the charts are laid out and
    // repainted once for the sample.
    if (_viewModel && _viewModel->AutoScroll() && _lastFill.isValid()) {
        const qint64 since = _lastFill.elapsed();
        if (since < MinFillInterval) {
            _refreshPending = true;
            if (!_throttle.isActive())
                _throttle.start(int(MinFillInterval - since), Qt::PreciseTimer, this);
            return;
        }
    }
    refresh();
}

void ChartSeriesFeeder::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _throttle.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    _throttle.stop();
    if (_refreshPending)
        refresh();
}

ChartSeriesDescriptor* ChartSeriesFeeder::seriesDescriptor() const
{
    if (!_viewModel)
        return nullptr;
    return _source == Humidity ? _viewModel->HumiditySeries() : _viewModel->TemperatureSeries();
}

void ChartSeriesFeeder::refresh()
{
    // The data span goes out first: a view whose time axis follows it sets the new visible span
    // right away, and this one fill serves it.
    _refreshPending = true;
    QList<QPointF> points;
    if (_viewModel)
        points = _source == Humidity ? _viewModel->HumidityPoints() : _viewModel->TemperaturePoints();
    double minX = 0;
    double maxX = 0;
    if (!points.isEmpty()) {
        // Samples from several threads may be a few milliseconds out of order.
        const auto [lo, hi] = std::minmax_element(points.cbegin(), points.cend(),
                                                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        minX = lo->x();
        maxX = hi->x();
    }
    if (_count != points.size() || _minX != minX || _maxX != maxX) {
        _count = int(points.size());
        _minX = minX;
        _maxX = maxX;
        Q_EMIT dataChanged();
    }

    // Qt Charts lays out every point it is given, shown or not: hand over only the shown span,
    // with one point either side so the line reaches the edges. The points are in time order
    // (within a few milliseconds), so a binary search finds the span.
    QList<QPointF> drawn = points; // shared, not copied
    if (!points.isEmpty() && (!qIsNaN(_visibleMin) || !qIsNaN(_visibleMax))) {
        auto first = qIsNaN(_visibleMin) ? points.cbegin()
                                         : std::lower_bound(points.cbegin(), points.cend(), _visibleMin,
                                                            [](const QPointF& p, double x) { return p.x() < x; });
        auto last = qIsNaN(_visibleMax) ? points.cend()
                                        : std::upper_bound(first, points.cend(), _visibleMax,
                                                           [](double x, const QPointF& p) { return x < p.x(); });
        if (first != points.cbegin())
            --first;
        if (last != points.cend())
            ++last;
        if (first != points.cbegin() || last != points.cend())
            drawn = QList<QPointF>(first, last);
    }
    // Beyond two points per two pixels Qt Charts only spends time on lines that overlap.
    const int buckets = int(_plotWidth / 2);
    if (buckets > 0 && drawn.size() > 2 * buckets)
        drawn = thin(drawn.cbegin(), drawn.cend(), buckets);
    applyTimeRange();
    for (QObject* object : {_lineSeries.data(), _areaSeries.data()}) {
        if (auto* series = qobject_cast<QXYSeries*>(object))
            series->replace(drawn);
    }
    _drawnCount = int(drawn.size());
    _refreshPending = false;
    _throttle.stop();
    _lastFill.start();
}

void ChartSeriesFeeder::applyTimeRange()
{
    auto* axis = qobject_cast<QCategoryAxis*>(_timeAxis.data());
    if (!axis || !std::isfinite(_visibleMin) || !std::isfinite(_visibleMax))
        return;
    // Whole milliseconds, the resolution of the time axis.
    const double min = std::trunc(_visibleMin);
    const double max = std::trunc(_visibleMax);
    const ChartTimeAxis* model = _viewModel ? _viewModel->XAxes() : nullptr;
    const QString format = model ? model->LabelFormat() : u"HH:mm:ss"_qs;
    const qreal angle = model ? model->LabelsRotation() : 0;
    const auto* series = qobject_cast<QXYSeries*>(_lineSeries.data());
    const QMarginsF margins = series && series->chart() ? series->chart()->margins() : QMarginsF();
    const double room = TimeAxisTicks::LabelRoom(_chartHeight, margins.top() + margins.bottom());
    TimeAxisTicks::Labels labels = TimeAxisTicks::Fit(min, max, _labelWidth, room, axis->labelsFont(), angle, format);
    if (labels.Ticks != _ticks) {
        // Each label stands at its category's end; the first category starts a step before the
        // first label, outside the span, so it draws no grid line of its own.
        const QStringList old = axis->categoriesLabels();
        for (const QString& label : old)
            axis->remove(label);
        const QList<TimeTick>& ticks = labels.Ticks;
        if (!ticks.isEmpty()) {
            const double step = ticks.size() > 1 ? ticks[1].Value - ticks[0].Value : TimeAxisTicks::MinStepMs;
            axis->setStartValue(ticks[0].Value - step);
        }
        for (const TimeTick& tick : ticks)
            axis->append(tick.Label, tick.Value);
    }
    if (axis->labelsAngle() != int(labels.Angle))
        axis->setLabelsAngle(int(labels.Angle));
    _ticks = std::move(labels.Ticks);
    if (axis->min() != min || axis->max() != max)
        axis->setRange(min, max);
}

void ChartSeriesFeeder::applyValueAxis()
{
    auto* axis = qobject_cast<QValueAxis*>(_valueAxis.data());
    if (!axis || !_viewModel)
        return;
    const ChartValueAxis* model = _source == Humidity ? _viewModel->HumidityYAxes() : _viewModel->TemperatureYAxes();
    // Fixed ranges: the value axes neither fit the data nor zoom.
    axis->setRange(model->MinLimit(), model->MaxLimit());
    axis->setTitleText(model->Name());
    axis->setTitleBrush(model->NamePaint());
    axis->setLabelsColor(model->LabelsPaint());
    QFont title(ViewFonts::chartFamily());
    title.setPixelSize(model->NameTextSize());
    axis->setTitleFont(title);
    QFont labels(ViewFonts::chartFamily());
    labels.setPixelSize(model->TextSize());
    axis->setLabelsFont(labels);
}

void ChartSeriesFeeder::applyMarker()
{
    auto* series = qobject_cast<QXYSeries*>(_lineSeries.data());
    const ChartSeriesDescriptor* descriptor = seriesDescriptor();
    if (!series || !descriptor)
        return;
    // Markers as one small image stamped on each point: far cheaper than a scatter series,
    // which makes a graphics item per point.
    const qreal size = descriptor->GeometrySize();
    const int pixels = 4 * int(size); // drawn large and scaled down, for smooth edges
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = descriptor->GeometryStrokeThickness() * pixels / size;
        painter.setPen(QPen(descriptor->GeometryStroke(), pen));
        painter.setBrush(descriptor->GeometryFill());
        painter.drawEllipse(QRectF(pen / 2, pen / 2, pixels - pen, pixels - pen));
    }
    series->setMarkerSize(size);
    series->setLightMarker(image);
}

} // namespace Velmora::Views
