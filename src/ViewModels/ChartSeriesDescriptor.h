#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Velmora::ViewModels {

// How one line series looks: the view applies these to its Qt Charts series; the points
// themselves come from the view-model's buffer.
class ChartSeriesDescriptor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of ChartWindowViewModel.")
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(QColor Stroke READ Stroke CONSTANT)
    Q_PROPERTY(double StrokeThickness READ StrokeThickness CONSTANT)
    Q_PROPERTY(QColor Fill READ Fill CONSTANT)
    Q_PROPERTY(double GeometrySize READ GeometrySize CONSTANT)
    Q_PROPERTY(QColor GeometryStroke READ GeometryStroke CONSTANT)
    Q_PROPERTY(double GeometryStrokeThickness READ GeometryStrokeThickness CONSTANT)
    Q_PROPERTY(QColor GeometryFill READ GeometryFill CONSTANT)
    Q_PROPERTY(double LineSmoothness READ LineSmoothness CONSTANT)
    Q_PROPERTY(int AnimationsSpeed READ AnimationsSpeed CONSTANT)
public:
    // The fill is the line colour with alpha 50, the markers white with a line-coloured outline.
    ChartSeriesDescriptor(QString name, QColor stroke, QObject* parent = nullptr);

    QString Name() const { return _name; }
    QColor Stroke() const { return _stroke; }
    double StrokeThickness() const { return 2; }
    QColor Fill() const;
    double GeometrySize() const { return 6; }
    QColor GeometryStroke() const { return _stroke; }
    double GeometryStrokeThickness() const { return 2; }
    QColor GeometryFill() const { return QColor(0xFF, 0xFF, 0xFF); }
    double LineSmoothness() const { return 0.3; }
    int AnimationsSpeed() const { return 100; }

private:
    QString _name;
    QColor _stroke;
};

} // namespace Velmora::ViewModels
