#pragma once

#include "ViewModels/ChartAxis.h"
#include "ViewModels/ChartSeriesDescriptor.h"
#include "ViewModels/Commands.h"
#include "ViewModels/ViewModelBase.h"

#include <QList>
#include <QMutex>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Velmora::ViewModels {

// The trend buffer (the last 3600 readings) and the state behind the chart window.
// AddDataPoint may be called from any thread; everything else runs on the object's (GUI) thread.
// The base is spelled in full: Qt 6.4's QML type registrar loses an unqualified one.
class ChartWindowViewModel : public Velmora::ViewModels::ViewModelBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainWindowViewModel owns the one instance.")
    VELMORA_OBSERVABLE(double, CurrentHumidity, _currentHumidity)
    VELMORA_OBSERVABLE(double, CurrentTemperature, _currentTemperature)
    VELMORA_OBSERVABLE(int, DataPointCount, _dataPointCount)
    VELMORA_OBSERVABLE(QString, CurrentTimeRange, _currentTimeRange)
    VELMORA_OBSERVABLE_HOOKED(bool, AutoScroll, _autoScroll)
    VELMORA_OBSERVABLE(QString, ExportStatus, _exportStatus)
    Q_PROPERTY(Velmora::ViewModels::ChartSeriesDescriptor* HumiditySeries READ HumiditySeries CONSTANT)
    Q_PROPERTY(Velmora::ViewModels::ChartSeriesDescriptor* TemperatureSeries READ TemperatureSeries CONSTANT)
    Q_PROPERTY(Velmora::ViewModels::ChartTimeAxis* XAxes READ XAxes CONSTANT)
    Q_PROPERTY(Velmora::ViewModels::ChartValueAxis* HumidityYAxes READ HumidityYAxes CONSTANT)
    Q_PROPERTY(Velmora::ViewModels::ChartValueAxis* TemperatureYAxes READ TemperatureYAxes CONSTANT)
    Q_PROPERTY(QList<QPointF> HumidityPoints READ HumidityPoints NOTIFY ChartPointsChanged)
    Q_PROPERTY(QList<QPointF> TemperaturePoints READ TemperaturePoints NOTIFY ChartPointsChanged)
    Q_PROPERTY(Velmora::ViewModels::Command* ClearDataCommand READ ClearDataCommand CONSTANT)
    Q_PROPERTY(Velmora::ViewModels::Command* ExportCsvCommand READ ExportCsvCommand CONSTANT)

public:
    static constexpr int MaxDataPoints = 3600;

    // Asked for the path of an export, given the suggested file name; a null or empty answer cancels.
    using ExportFileHandler = std::function<QCoro::Task<QString>(QString suggestedFileName)>;
    // Current local time in milliseconds since the epoch; replaceable so tests can stamp samples.
    using Clock = std::function<qint64()>;

    explicit ChartWindowViewModel(QObject* parent = nullptr);
    ~ChartWindowViewModel() override;

    // Stamps the sample with the local clock and appends it; callable from any thread, never waits
    // for the chart update.
    Q_INVOKABLE void AddDataPoint(double humidity, double temperature);

    ChartSeriesDescriptor* HumiditySeries() const { return _humiditySeries; }
    ChartSeriesDescriptor* TemperatureSeries() const { return _temperatureSeries; }
    ChartTimeAxis* XAxes() const { return _xAxis; }
    ChartValueAxis* HumidityYAxes() const { return _humidityYAxis; }
    ChartValueAxis* TemperatureYAxes() const { return _temperatureYAxis; }

    // The drawn points (x: ms since the epoch), oldest first; GUI thread only.
    QList<QPointF> HumidityPoints() const { return _humidityValues; }
    QList<QPointF> TemperaturePoints() const { return _temperatureValues; }

    Velmora::ViewModels::Command* ClearDataCommand();
    Velmora::ViewModels::Command* ExportCsvCommand();

    // Width of the auto-scroll window in seconds.
    double VisibleTimeWindow() const { return _visibleTimeWindow; }

    // Subscribers of the export's path request; safe from any thread. Returns a token for Unsubscribe.
    int SubscribeExportFileRequested(ExportFileHandler handler);
    void UnsubscribeExportFileRequested(int token);
    bool HasExportFileRequestedSubscriber() const;

    void SetClock(Clock clock);

    // The file name an export suggests for a given moment.
    static QString SuggestedFileName(const QDateTime& now);

Q_SIGNALS:
    // The chart points were recomputed (once per batch of queued samples or clears).
    void ChartPointsChanged();

private:
    struct DataPoint
    {
        qint64 Time = 0; // local clock, ms since the epoch
        double Humidity = 0;
        double Temperature = 0;
        friend bool operator==(const DataPoint&, const DataPoint&) = default;
    };

    void OnAutoScrollChanged(bool value);
    void ClearData();
    QCoro::Task<> ExportCsv();
    int WriteCsv(const QString& path);
    QCoro::Task<int> WriteCsvToStream(QString path);
    QByteArray CsvText(int& lines) const; // caller holds _lock
    void UpdateTimeRange();
    void ScheduleChartUpdate();
    void RunChartUpdate();
    void PinTimeAxis(qint64 now);
    qint64 Now() const;
    const DataPoint& PointAt(int index) const; // 0 = oldest; caller holds _lock

    // The ring of samples, preallocated to MaxDataPoints; guarded by _lock.
    std::vector<DataPoint> _dataPoints;
    int _first = 0;
    int _count = 0;
    // Re-entrant, so a listener of the summary properties on the same thread cannot deadlock.
    mutable QRecursiveMutex _lock;

    QList<QPointF> _humidityValues;
    QList<QPointF> _temperatureValues;
    std::atomic<bool> _chartUpdatePending = false;

    double _currentHumidity = 0;
    double _currentTemperature = 0;
    int _dataPointCount = 0;
    QString _currentTimeRange = QStringLiteral("--");
    bool _autoScroll = true;

    ChartSeriesDescriptor* _humiditySeries = nullptr;
    ChartSeriesDescriptor* _temperatureSeries = nullptr;
    ChartTimeAxis* _xAxis = nullptr;
    double _visibleTimeWindow = 10.0;
    ChartValueAxis* _humidityYAxis = nullptr;
    ChartValueAxis* _temperatureYAxis = nullptr;

    struct Subscriber
    {
        int Token;
        ExportFileHandler Handler;
    };
    using SubscriberList = QList<Subscriber>;
    // Replaced as a whole under _subscribersLock; a raise works on the snapshot it took.
    std::shared_ptr<const SubscriberList> _subscribers;
    mutable QMutex _subscribersLock;
    int _nextToken = 1;

    QString _exportStatus = QString(u""_qs); // empty, not absent
    RelayCommand* _clearDataCommand = nullptr;
    AsyncRelayCommand* _exportCsvCommand = nullptr;
    Clock _clock;
};

} // namespace Velmora::ViewModels
