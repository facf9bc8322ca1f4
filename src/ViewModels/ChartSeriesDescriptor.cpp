/*
 * Stores a series' name and line colour; Fill derives a translucent copy of that colour with alpha
 * 50 of 255.
 */
#include "ViewModels/ChartSeriesDescriptor.h"

namespace Velmora::ViewModels {

ChartSeriesDescriptor::ChartSeriesDescriptor(QString name, QColor stroke, QObject* parent)
    : QObject(parent)
    , _name(std::move(name))
    , _stroke(stroke)
{
}

QColor ChartSeriesDescriptor::Fill() const
{
    QColor fill = _stroke;
    fill.setAlpha(50);
    return fill;
}

} // namespace Velmora::ViewModels
