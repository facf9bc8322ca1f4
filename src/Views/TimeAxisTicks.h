#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace Velmora::Views {

// The labels of the time axis: on whole seconds, in even steps of 1, 2, 5, 10, 15 or 30 seconds,
// minutes, hours or more, as many as fit without crowding. Both charts compute them from the same
// span and width, so they show the same labels.
struct TimeTick
{
    double Value = 0; // ms since the epoch
    QString Label;
    friend bool operator==(const TimeTick&, const TimeTick&) = default;
};

namespace TimeAxisTicks {

// Shortest step between two labels: the axis's unit, one second.
constexpr double MinStepMs = 1000.0;

// The smallest even step whose ticks inside [min, max] number at most maxCount; ticks are aligned
// to local time (utcOffsetSeconds: the zone's offset), so a minute step lands on :00. NaN where
// the span is not finite.
double Step(double min, double max, int maxCount, int utcOffsetSeconds);

// The ticks of that step inside [min, max], oldest first.
QList<double> Values(double min, double max, int maxCount, int utcOffsetSeconds);

// The labels for [min, max] spread over width pixels, in the given label font and angle: each tick's
// local time in timeFormat (such as "HH:mm:ss"), with the date in front where times of day alone
// would repeat. No text appears twice.
QList<TimeTick> Compute(double min, double max, double width, const QFont& font, qreal angle,
                        const QString& timeFormat);

// The height a label takes turned by angle degrees, as the chart kit measures its text.
qreal LabelHeight(const QFont& font, qreal angle, const QString& label);

// What the time axis shows for [min, max]: its labels and the angle they are drawn at.
struct Labels
{
    QList<TimeTick> Ticks;
    qreal Angle = 0;
    friend bool operator==(const Labels&, const Labels&) = default;
};

// The labels of Compute, turned by angle where the turned labels are at most room pixels high,
// otherwise flat: the chart kit gives the labels no more height than that and cuts the rest.
Labels Fit(double min, double max, double width, double room, const QFont& font, qreal angle,
           const QString& timeFormat);

// The height the chart kit leaves the time labels of a chart chartHeight pixels high (its
// margins included): it keeps at least 60 % of the height for the plot.
double LabelRoom(double chartHeight, double verticalMargins);

} // namespace TimeAxisTicks

} // namespace Velmora::Views
