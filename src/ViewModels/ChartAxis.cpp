/*
 * Implements the chart axes. ChartValueAxis only stores its constructor arguments. ChartTimeAxis
 * keeps each limit as a presence flag plus a value, and all its writers (the setters, SetLimits,
 * ClearLimits, and Zoom and Pan through SetLimits) go through SetLimit. SetLimit emits a limit's
 * signal only on a real change, and HasLimitsChanged only when "both present" flips.
 */
#include "ViewModels/ChartAxis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Velmora::ViewModels {

ChartValueAxis::ChartValueAxis(QString name, double minLimit, double maxLimit, QColor paint, QObject* parent)
    : QObject(parent)
    , _name(std::move(name))
    , _minLimit(minLimit)
    , _maxLimit(maxLimit)
    , _paint(paint)
{
}

ChartTimeAxis::ChartTimeAxis(QObject* parent)
    : QObject(parent)
{
}

QVariant ChartTimeAxis::MinLimit() const
{
    // An absent limit returns an invalid QVariant rather than 0, so no limit stays distinct from a
    // limit at the epoch.
    return _hasMin ? QVariant(_min) : QVariant();
}

QVariant ChartTimeAxis::MaxLimit() const
{
    return _hasMax ? QVariant(_max) : QVariant();
}

namespace {
// A limit from QML or C++: a finite number, or absent.
std::pair<bool, double> ToLimit(const QVariant& value)
{
    // Null, non-numeric, NaN and infinite values all count as "no limit".
    if (!value.isValid() || value.isNull())
        return {false, 0};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return {false, 0};
    return {true, number};
}
} // namespace

void ChartTimeAxis::setMinLimit(const QVariant& value)
{
    const auto [has, number] = ToLimit(value);
    SetLimit(_hasMin, _min, has, number, &ChartTimeAxis::MinLimitChanged);
}

void ChartTimeAxis::setMaxLimit(const QVariant& value)
{
    const auto [has, number] = ToLimit(value);
    SetLimit(_hasMax, _max, has, number, &ChartTimeAxis::MaxLimitChanged);
}

void ChartTimeAxis::SetLimits(double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    // For example, SetLimits(5000, 2000) stores min 2000 and max 5000.
    if (min > max)
        std::swap(min, max);
    // These are two separate writes: a MinLimitChanged listener sees the new min beside the old
    // max.
    SetLimit(_hasMin, _min, true, min, &ChartTimeAxis::MinLimitChanged);
    SetLimit(_hasMax, _max, true, max, &ChartTimeAxis::MaxLimitChanged);
}

void ChartTimeAxis::ClearLimits()
{
    SetLimit(_hasMin, _min, false, 0, &ChartTimeAxis::MinLimitChanged);
    SetLimit(_hasMax, _max, false, 0, &ChartTimeAxis::MaxLimitChanged);
}

void ChartTimeAxis::Zoom(double currentMin, double currentMax, double anchorFraction, double factor)
{
    if (!std::isfinite(currentMin) || !std::isfinite(currentMax) || !std::isfinite(anchorFraction)
        || !std::isfinite(factor) || factor <= 0 || currentMax <= currentMin)
        return;
    // About a century at most, so the limits stay well inside the dates the axis can show.
    constexpr double MinWidth = 1000.0;
    constexpr double MaxWidth = 100.0 * 365.25 * 24 * 3600 * 1000;
    anchorFraction = std::clamp(anchorFraction, 0.0, 1.0);
    const double width = currentMax - currentMin;
    const double anchor = currentMin + anchorFraction * width;
    // The upper bound is max(MaxWidth, width), so a span already wider than a century never widens
    // further. Example: [0, 10000] with anchor 0.5 and factor 0.5 gives width 5000 and limits
    // [2500, 7500].
    const double newWidth = std::clamp(width * factor, MinWidth, std::max(MaxWidth, width));
    // Whole milliseconds, the resolution of the time axis.
    const double newMin = std::round(anchor - anchorFraction * newWidth);
    SetLimits(newMin, newMin + std::round(newWidth));
}

void ChartTimeAxis::Pan(double currentMin, double currentMax, double fraction)
{
    if (!std::isfinite(currentMin) || !std::isfinite(currentMax) || !std::isfinite(fraction)
        || currentMax <= currentMin)
        return;
    // For example, [0, 10000] with fraction 0.1 shifts by 1000, giving [1000, 11000].
    const double shift = std::round(fraction * (currentMax - currentMin));
    SetLimits(currentMin + shift, currentMax + shift);
}

void ChartTimeAxis::SetLimit(bool& has, double& field, bool newHas, double newValue, void (ChartTimeAxis::*changed)())
{
    // Nothing changes when both states are absent, or both are present with an equal value.
    if (has == newHas && (!has || field == newValue))
        return;
    const bool hadLimits = HasLimits();
    has = newHas;
    // An absent limit is stored as 0, so the comparison above stays well defined.
    field = newHas ? newValue : 0;
    Q_EMIT(this->*changed)();
    if (hadLimits != HasLimits())
        Q_EMIT HasLimitsChanged();
}

} // namespace Velmora::ViewModels
