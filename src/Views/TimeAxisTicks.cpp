#include "Views/TimeAxisTicks.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QSet>
#include <QTransform>
#include <QtNumeric>

#include <array>
#include <cmath>

namespace Velmora::Views::TimeAxisTicks {

namespace {

constexpr double SecondMs = 1000.0;
constexpr double DayMs = 86400.0 * SecondMs;
// Room between two labels beyond their own width, so they read as separate. It also keeps the
// axis from crowding: each label costs the chart kit a layout of its own on every redraw, and
// every label that comes or goes a layout of the whole chart.
constexpr qreal LabelGap = 48.0;

// Steps below a day, in seconds: each divides the next unit evenly, so labels land on round times.
constexpr std::array<double, 17> ShortSteps{1,    2,    5,    10,   15,    30,    60,    120,  300,
                                            600,  900,  1800, 3600, 7200,  10800, 21600, 43200};

// The first of the even steps, smallest first, that suits: below a day those of ShortSteps, then 1,
// 2 and 5 times a power of ten days. NaN when none does.
template <typename Suits>
double FirstStep(Suits suits)
{
    for (double seconds : ShortSteps) {
        if (suits(seconds * SecondMs))
            return seconds * SecondMs;
    }
    for (double days = 1; std::isfinite(days * 5 * DayMs); days *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            if (suits(days * factor * DayMs))
                return days * factor * DayMs;
        }
    }
    return qQNaN();
}

// Ticks of step inside [min, max], in local time shifted by offsetMs.
std::pair<double, double> FirstAndLast(double min, double max, double step, double offsetMs)
{
    return {std::ceil((min + offsetMs) / step) * step - offsetMs, std::floor((max + offsetMs) / step) * step - offsetMs};
}

double CountOf(double min, double max, double step, double offsetMs)
{
    const auto [first, last] = FirstAndLast(min, max, step, offsetMs);
    return last < first ? 0 : std::round((last - first) / step) + 1;
}

// The ticks of step inside [min, max], oldest first.
QList<double> TicksOf(double min, double max, double step, double offsetMs)
{
    QList<double> values;
    const double first = FirstAndLast(min, max, step, offsetMs).first;
    const double count = CountOf(min, max, step, offsetMs);
    for (double i = 0; i < count; ++i)
        values.append(first + i * step);
    return values;
}

// The box the chart kit lays a label out in: one line of text with half a pixel of margin on
// every side.
QSizeF LabelBox(const QFontMetricsF& metrics, const QString& label)
{
    return {metrics.horizontalAdvance(label) + 1, std::max(metrics.height(), metrics.lineSpacing()) + 1};
}

qreal Turned(QSizeF box, qreal angle, bool height)
{
    const QRectF turned = QTransform().rotate(angle).mapRect(QRectF(QPointF(), box));
    return height ? turned.height() : turned.width();
}

// The horizontal room one label takes, turned by angle degrees, plus the gap.
qreal LabelSpacing(const QFont& font, qreal angle, const QString& sample)
{
    return Turned(LabelBox(QFontMetricsF(font), sample), angle, false) + LabelGap;
}

QList<TimeTick> Labelled(const QList<double>& values, const QString& format)
{
    const QLocale locale;
    QList<TimeTick> ticks;
    QSet<QString> seen;
    for (double value : values) {
        QString label = locale.toString(QDateTime::fromMSecsSinceEpoch(qint64(value)), format);
        // A time of day that comes twice (the hour a clock is set back) keeps its first tick only.
        if (seen.contains(label))
            continue;
        seen.insert(label);
        ticks.append(TimeTick{value, std::move(label)});
    }
    return ticks;
}

} // namespace

double Step(double min, double max, int maxCount, int utcOffsetSeconds)
{
    if (!std::isfinite(max - min))
        return qQNaN();
    const double offset = utcOffsetSeconds * SecondMs;
    maxCount = std::max(1, maxCount);
    // A step wider than the span always does.
    return FirstStep([&](double step) { return CountOf(min, max, step, offset) <= maxCount || step > max - min; });
}

QList<double> Values(double min, double max, int maxCount, int utcOffsetSeconds)
{
    if (!std::isfinite(min) || !std::isfinite(max) || max < min)
        return {};
    return TicksOf(min, max, Step(min, max, maxCount, utcOffsetSeconds), utcOffsetSeconds * SecondMs);
}

QList<TimeTick> Compute(double min, double max, double width, const QFont& font, qreal angle,
                        const QString& timeFormat)
{
    if (!std::isfinite(min) || !std::isfinite(max) || max < min || !(width > 0))
        return {};
    const int offset = QDateTime::fromMSecsSinceEpoch(qint64(min)).offsetFromUtc();
    const auto fitting = [&](const QString& format) {
        const QString sample = QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(max)), format);
        const qreal spacing = LabelSpacing(font, angle, sample);
        // A label is centred on its tick: ticks closer to an end than half a label would put it
        // past the plot's edge, where the chart kit hides it on one chart and not the other.
        const double half = (spacing - LabelGap) / 2;
        if (width <= 2 * half)
            return QList<double>();
        // Neighbours at least a label's spacing apart, however the span is aligned, so labels
        // neither overlap nor change step while the span slides.
        const double msPerPixel = (max - min) / width;
        const double step = FirstStep([&](double candidate) { return candidate >= spacing * msPerPixel; });
        if (!std::isfinite(step))
            return QList<double>();
        return TicksOf(min + half * msPerPixel, max - half * msPerPixel, step, offset * SecondMs);
    };
    const QList<double> values = fitting(timeFormat);
    // Within a day every time of day is told apart; beyond it, the date tells them apart.
    if (values.size() < 2 || values.constLast() - values.constFirst() < DayMs)
        return Labelled(values, timeFormat);
    const QString dated = u"yyyy-MM-dd "_qs + timeFormat;
    return Labelled(fitting(dated), dated);
}

qreal LabelHeight(const QFont& font, qreal angle, const QString& label)
{
    return Turned(LabelBox(QFontMetricsF(font), label), angle, true);
}

double LabelRoom(double chartHeight, double verticalMargins)
{
    // The kit caps the time axis at 40 % of the chart's inner height, in whole pixels, and takes a
    // 4 px padding and 1 px off that; 1 px more for rounding.
    const double axis = std::floor(0.4 * (chartHeight - verticalMargins));
    return axis - 4.0 - 1.0 - 1.0;
}

Labels Fit(double min, double max, double width, double room, const QFont& font, qreal angle,
           const QString& timeFormat)
{
    if (angle != 0) {
        QList<TimeTick> turned = Compute(min, max, width, font, angle, timeFormat);
        // The labels share their height; the widest turned is the tallest.
        const QFontMetricsF metrics(font);
        QSizeF widest;
        for (const TimeTick& tick : std::as_const(turned)) {
            const QSizeF box = LabelBox(metrics, tick.Label);
            if (box.width() > widest.width())
                widest = box;
        }
        if (Turned(widest, angle, true) <= room)
            return {std::move(turned), angle};
    }
    return {Compute(min, max, width, font, 0, timeFormat), 0};
}

} // namespace Velmora::Views::TimeAxisTicks
