#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Velmora::ViewModels {

// A value (Y) axis with a fixed range; the chart window draws it as it is described here.
class ChartValueAxis : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of ChartWindowViewModel.")
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(int NameTextSize READ NameTextSize CONSTANT)
    Q_PROPERTY(int TextSize READ TextSize CONSTANT)
    Q_PROPERTY(double MinLimit READ MinLimit CONSTANT)
    Q_PROPERTY(double MaxLimit READ MaxLimit CONSTANT)
    Q_PROPERTY(QColor NamePaint READ NamePaint CONSTANT)
    Q_PROPERTY(QColor LabelsPaint READ LabelsPaint CONSTANT)
public:
    ChartValueAxis(QString name, double minLimit, double maxLimit, QColor paint, QObject* parent = nullptr);

    QString Name() const { return _name; }
    int NameTextSize() const { return 12; }
    int TextSize() const { return 10; }
    double MinLimit() const { return _minLimit; }
    double MaxLimit() const { return _maxLimit; }
    QColor NamePaint() const { return _paint; }
    QColor LabelsPaint() const { return _paint; }

private:
    QString _name;
    double _minLimit;
    double _maxLimit;
    QColor _paint;
};

// The one time axis that both charts share. Values are milliseconds since the epoch, the scale the
// charts draw time in. A limit is either a number or absent (a null QVariant): with both absent
// the charts fit all their points. Auto-scroll, zoom and pan all write these same two limits.
class ChartTimeAxis : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of ChartWindowViewModel.")
    Q_PROPERTY(QVariant MinLimit READ MinLimit WRITE setMinLimit NOTIFY MinLimitChanged)
    Q_PROPERTY(QVariant MaxLimit READ MaxLimit WRITE setMaxLimit NOTIFY MaxLimitChanged)
    Q_PROPERTY(bool HasLimits READ HasLimits NOTIFY HasLimitsChanged)
    Q_PROPERTY(QString LabelFormat READ LabelFormat CONSTANT)
    Q_PROPERTY(double UnitWidth READ UnitWidth CONSTANT)
    Q_PROPERTY(int LabelsRotation READ LabelsRotation CONSTANT)
    Q_PROPERTY(int TextSize READ TextSize CONSTANT)
    Q_PROPERTY(int PaddingTop READ PaddingTop CONSTANT)
    Q_PROPERTY(int AnimationsSpeed READ AnimationsSpeed CONSTANT)
public:
    explicit ChartTimeAxis(QObject* parent = nullptr);

    QVariant MinLimit() const;
    QVariant MaxLimit() const;
    // Anything that is not a finite number clears the limit.
    void setMinLimit(const QVariant& value);
    void setMaxLimit(const QVariant& value);
    bool HasLimits() const { return _hasMin && _hasMax; }

    // Both limits at once (a zoom or a pan); min and max are swapped when given the wrong way round.
    Q_INVOKABLE void SetLimits(double min, double max);
    Q_INVOKABLE void ClearLimits();
    // A zoom of the shown span [currentMin, currentMax] by factor (below 1 zooms in) around the
    // moment at anchorFraction of its width; never narrower than one second.
    Q_INVOKABLE void Zoom(double currentMin, double currentMax, double anchorFraction, double factor);
    // A pan of the shown span by a fraction of its width (positive shows later times).
    Q_INVOKABLE void Pan(double currentMin, double currentMax, double fraction);

    QString LabelFormat() const { return QStringLiteral("HH:mm:ss"); }
    double UnitWidth() const { return 1000.0; }
    int LabelsRotation() const { return -45; }
    int TextSize() const { return 10; }
    int PaddingTop() const { return 15; }
    int AnimationsSpeed() const { return 100; }

Q_SIGNALS:
    void MinLimitChanged();
    void MaxLimitChanged();
    void HasLimitsChanged();

private:
    void SetLimit(bool& has, double& field, bool newHas, double newValue, void (ChartTimeAxis::*changed)());

    bool _hasMin = false;
    bool _hasMax = false;
    double _min = 0;
    double _max = 0;
};

} // namespace Velmora::ViewModels
