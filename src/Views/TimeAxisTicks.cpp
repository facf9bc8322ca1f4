#include "Views/TimeAxisTicks.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QSet>
#include <QTransform>

#include <array>
#include <cmath>

namespace Velmora::Views::TimeAxisTicks {

namespace {

constexpr double SecondMs = 1000.0;
constexpr double DayMs = 86400.0 * SecondMs;
// Room between two labels beyond their own width, so they read as separate.
constexpr qreal LabelGap = 24.0;

// Steps below a day, in seconds: each divides the next unit evenly, so labels land on round times.
constexpr std::array<double, 17> ShortSteps{1,    2,    5,    10,   15,    30,    60,    120,  300,
                                            600,  900,  1800, 3600, 7200,  10800, 21600, 43200};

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

// The horizontal room one label takes, turned by angle degrees, plus the gap.
qreal LabelSpacing(const QFont& font, qreal angle, const QString& sample)
{
    const QFontMetricsF metrics(font);
    const QRectF box(0, 0, metrics.horizontalAdvance(sample), metrics.height());
    return QTransform().rotate(angle).mapRect(box).width() + LabelGap;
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
    const double offset = utcOffsetSeconds * SecondMs;
    maxCount = std::max(1, maxCount);
    for (double seconds : ShortSteps) {
        if (CountOf(min, max, seconds * SecondMs, offset) <= maxCount)
            return seconds * SecondMs;
    }
    // A day and more: 1, 2 and 5 times a power of ten days, until one fits.
    for (double days = 1;; days *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = days * factor * DayMs;
            if (CountOf(min, max, step, offset) <= maxCount || step > max - min)
                return step;
        }
    }
}

QList<double> Values(double min, double max, int maxCount, int utcOffsetSeconds)
{
    QList<double> values;
    if (!std::isfinite(min) || !std::isfinite(max) || max < min)
        return values;
    const double step = Step(min, max, maxCount, utcOffsetSeconds);
    const double offset = utcOffsetSeconds * SecondMs;
    const double first = FirstAndLast(min, max, step, offset).first;
    const double count = CountOf(min, max, step, offset);
    for (double i = 0; i < count; ++i)
        values.append(first + i * step);
    return values;
}

QList<TimeTick> Compute(double min, double max, double width, const QFont& font, qreal angle,
                        const QString& timeFormat)
{
    if (!std::isfinite(min) || !std::isfinite(max) || max < min || !(width > 0))
        return {};
    const int offset = QDateTime::fromMSecsSinceEpoch(qint64(min)).offsetFromUtc();
    const auto fitting = [&](const QString& format) {
        const QString sample = QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(max)), format);
        return Values(min, max, int(width / LabelSpacing(font, angle, sample)), offset);
    };
    const QList<double> values = fitting(timeFormat);
    // Within a day every time of day is told apart; beyond it, the date tells them apart.
    if (values.size() < 2 || values.constLast() - values.constFirst() < DayMs)
        return Labelled(values, timeFormat);
    const QString dated = u"yyyy-MM-dd "_qs + timeFormat;
    return Labelled(fitting(dated), dated);
}

} // namespace Velmora::Views::TimeAxisTicks
