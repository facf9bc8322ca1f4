#include "ViewModels/ChartWindowViewModel.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <QCoro/QCoroTimer>

#include <cerrno>
#include <cmath>
#include <exception>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Velmora::ViewModels {

namespace {

// 0001-01-01T00:00:00Z: the auto-scroll window is never subtracted past this moment.
constexpr qint64 EarliestTime = -62135596800000LL;

#ifdef Q_OS_WIN
constexpr char LineBreak[] = "\r\n";
#else
constexpr char LineBreak[] = "\n";
#endif

// A failure of the export with the text shown after "导出失败: ".
class ExportFailure : public std::exception
{
public:
    explicit ExportFailure(QString message)
        : _message(std::move(message))
        , _utf8(_message.toUtf8())
    {
    }
    QString message() const { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// A CSV field: quoted when it holds the separator (a comma-decimal locale), a quote or a line break,
// so every line keeps its three columns.
void AppendField(QByteArray& out, const QString& field)
{
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') || field.contains(u'\n')
        || field.contains(u'\r');
    if (!needsQuotes) {
        out += field.toUtf8();
        return;
    }
    QString quoted = field;
    quoted.replace(u"\""_qs, u"\"\""_qs);
    out += '"';
    out += quoted.toUtf8();
    out += '"';
}

// Why a file operation failed, or `fallback` where the file gives no reason: a write that stops
// short sets no errno, and an empty reason reads "Unknown error".
QString ReasonOf(const QFileDevice& file, const QString& fallback)
{
    const QString reason = file.errorString();
    if (file.error() == QFileDevice::NoError || reason == QFile().errorString())
        return fallback;
    return reason;
}

#ifdef Q_OS_UNIX
// An existing target that a rename would replace instead of writing to: a named pipe, a device.
bool IsStreamTarget(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Writes to fd with SIGPIPE held back: a pipe whose reader has gone must fail the write (EPIPE),
// not end the process.
ssize_t WriteWithoutSigPipe(int fd, const char* data, size_t size, int& error)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, data, size);
    error = errno;
    if (written < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

// A stream target opened without waiting: a named pipe nobody reads fails at once (ENXIO).
class StreamTarget
{
public:
    explicit StreamTarget(const QString& path)
        : _fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
        if (_fd < 0)
            throw ExportFailure(qt_error_string(errno));
    }
    StreamTarget(const StreamTarget&) = delete;
    StreamTarget& operator=(const StreamTarget&) = delete;
    ~StreamTarget() { ::close(_fd); }

    // Writes all of text, yielding to the event loop while the reader is behind; a reader that
    // takes nothing for StallLimitMs ends the export.
    QCoro::Task<> WriteAll(QByteArray text)
    {
        constexpr qint64 StallLimitMs = 10000;
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        for (qsizetype offset = 0; offset < text.size();) {
            int error = 0;
            const ssize_t written
                = WriteWithoutSigPipe(_fd, text.constData() + offset, size_t(text.size() - offset), error);
            if (written > 0) {
                offset += written;
                sinceProgress.restart();
                continue;
            }
            if (written < 0 && error == EINTR)
                continue;
            if (written < 0 && error != EAGAIN && error != EWOULDBLOCK)
                throw ExportFailure(qt_error_string(error));
            if (sinceProgress.hasExpired(StallLimitMs))
                throw ExportFailure(u"%1 秒内没有程序读取数据"_qs.arg(StallLimitMs / 1000));
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }

private:
    int _fd;
};
#else
bool IsStreamTarget(const QString&)
{
    return false;
}
#endif

} // namespace

ChartWindowViewModel::ChartWindowViewModel(QObject* parent)
    : ViewModelBase(parent)
    , _dataPoints(MaxDataPoints)
{
    _humidityYAxis = new ChartValueAxis(u"湿度 (%RH)"_qs, 0, 100, QColor(0x00, 0x80, 0x00), this);
    _temperatureYAxis = new ChartValueAxis(u"温度 (℃)"_qs, -10, 50, QColor(0xFF, 0x45, 0x00), this);
    _xAxis = new ChartTimeAxis(this);
    _humiditySeries = new ChartSeriesDescriptor(u"湿度"_qs, QColor(0x00, 0x80, 0x00), this);
    _temperatureSeries = new ChartSeriesDescriptor(u"温度"_qs, QColor(0xFF, 0x45, 0x00), this);
    _humidityValues.reserve(MaxDataPoints);
    _temperatureValues.reserve(MaxDataPoints);
}

ChartWindowViewModel::~ChartWindowViewModel() = default;

qint64 ChartWindowViewModel::Now() const
{
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

void ChartWindowViewModel::SetClock(Clock clock)
{
    _clock = std::move(clock);
}

const ChartWindowViewModel::DataPoint& ChartWindowViewModel::PointAt(int index) const
{
    return _dataPoints[static_cast<std::size_t>((_first + index) % MaxDataPoints)];
}

void ChartWindowViewModel::AddDataPoint(double humidity, double temperature)
{
    const qint64 now = Now();
    const bool onOwnThread = QThread::currentThread() == thread();
    {
        QMutexLocker locker(&_lock);
        // A full ring overwrites its oldest slot: O(1), nothing allocated.
        const DataPoint point{now, humidity, temperature};
        if (_count < MaxDataPoints) {
            _dataPoints[static_cast<std::size_t>((_first + _count) % MaxDataPoints)] = point;
            ++_count;
        } else {
            _dataPoints[static_cast<std::size_t>(_first)] = point;
            _first = (_first + 1) % MaxDataPoints;
        }
        // Bound views live on the GUI thread; from elsewhere the chart update brings these over.
        if (onOwnThread) {
            setCurrentHumidity(humidity);
            setCurrentTemperature(temperature);
            setDataPointCount(_count);
        }
    }
    ScheduleChartUpdate();
}

void ChartWindowViewModel::ScheduleChartUpdate()
{
    // One queued update serves every sample and clear that arrives before it runs.
    if (_chartUpdatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &ChartWindowViewModel::RunChartUpdate, Qt::QueuedConnection);
}

void ChartWindowViewModel::RunChartUpdate()
{
    // Cleared first: a sample that lands after the snapshot below queues the next update.
    _chartUpdatePending.store(false);
    qint64 newest = 0;
    int count = 0;
    {
        QMutexLocker locker(&_lock);
        count = _count;
        _humidityValues.resize(count);
        _temperatureValues.resize(count);
        for (int i = 0; i < count; ++i) {
            const DataPoint& point = PointAt(i);
            const double x = static_cast<double>(point.Time);
            _humidityValues[i] = QPointF(x, point.Humidity);
            _temperatureValues[i] = QPointF(x, point.Temperature);
        }
        if (count > 0) {
            const DataPoint& latest = PointAt(count - 1);
            newest = latest.Time;
            setCurrentHumidity(latest.Humidity);
            setCurrentTemperature(latest.Temperature);
        }
        setDataPointCount(count);
    }
    if (_autoScroll && count > 0)
        PinTimeAxis(newest);
    UpdateTimeRange();
    Q_EMIT ChartPointsChanged();
}

void ChartWindowViewModel::PinTimeAxis(qint64 now)
{
    double window = std::trunc(_visibleTimeWindow * 1000.0);
    const double room = static_cast<double>(now) - static_cast<double>(EarliestTime);
    if (!(window <= room))
        window = room;
    _xAxis->setMinLimit(static_cast<double>(now) - window);
    _xAxis->setMaxLimit(static_cast<double>(now));
}

void ChartWindowViewModel::UpdateTimeRange()
{
    if (_humidityValues.isEmpty()) {
        setCurrentTimeRange(u"--"_qs);
        return;
    }
    const auto format = [](double ms) {
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)), u"HH:mm:ss"_qs);
    };
    setCurrentTimeRange(format(_humidityValues.constFirst().x()) + u" - "_qs
                        + format(_humidityValues.constLast().x()));
}

void ChartWindowViewModel::ClearData()
{
    {
        QMutexLocker locker(&_lock);
        _first = 0;
        _count = 0;
        setDataPointCount(0);
        setCurrentHumidity(0);
        setCurrentTemperature(0);
        setCurrentTimeRange(u"--"_qs);
    }
    ScheduleChartUpdate();
}

void ChartWindowViewModel::OnAutoScrollChanged(bool value)
{
    if (!value) {
        _xAxis->ClearLimits();
        return;
    }
    if (_humidityValues.isEmpty())
        return;
    // The span the user zoomed or panned to while auto-scroll was off becomes the new window.
    if (_xAxis->HasLimits()) {
        const double width = (_xAxis->MaxLimit().toDouble() - _xAxis->MinLimit().toDouble()) / 1000.0;
        if (width > 0)
            _visibleTimeWindow = width;
    }
    PinTimeAxis(Now());
}

Command* ChartWindowViewModel::ClearDataCommand()
{
    if (!_clearDataCommand)
        _clearDataCommand = new RelayCommand([this] { ClearData(); }, {}, this);
    return _clearDataCommand;
}

Command* ChartWindowViewModel::ExportCsvCommand()
{
    if (!_exportCsvCommand)
        _exportCsvCommand = new AsyncRelayCommand([this] { return ExportCsv(); }, this);
    return _exportCsvCommand;
}

int ChartWindowViewModel::SubscribeExportFileRequested(ExportFileHandler handler)
{
    if (!handler)
        return 0;
    QMutexLocker locker(&_subscribersLock);
    auto list = std::make_shared<SubscriberList>(_subscribers ? *_subscribers : SubscriberList{});
    const int token = _nextToken++;
    list->append(Subscriber{token, std::move(handler)});
    _subscribers = std::move(list);
    return token;
}

void ChartWindowViewModel::UnsubscribeExportFileRequested(int token)
{
    QMutexLocker locker(&_subscribersLock);
    if (!_subscribers)
        return;
    auto list = std::make_shared<SubscriberList>(*_subscribers);
    list->removeIf([token](const Subscriber& s) { return s.Token == token; });
    _subscribers = std::move(list);
}

bool ChartWindowViewModel::HasExportFileRequestedSubscriber() const
{
    QMutexLocker locker(&_subscribersLock);
    return _subscribers && !_subscribers->isEmpty();
}

QString ChartWindowViewModel::SuggestedFileName(const QDateTime& now)
{
    return u"温湿度数据_"_qs + now.toString(u"yyyyMMdd_HHmmss"_qs) + u".csv"_qs;
}

QCoro::Task<> ChartWindowViewModel::ExportCsv()
{
    const QPointer<ChartWindowViewModel> self(this);
    QString status;
    try {
        int count = 0;
        {
            QMutexLocker locker(&_lock);
            count = _count;
        }
        if (count == 0) {
            setExportStatus(u"没有数据可导出"_qs);
            co_return;
        }
        const QString suggested = SuggestedFileName(QDateTime::fromMSecsSinceEpoch(Now()));

        std::shared_ptr<const SubscriberList> subscribers;
        {
            QMutexLocker locker(&_subscribersLock);
            subscribers = _subscribers;
        }
        QString path;
        bool asked = false;
        if (subscribers && !subscribers->isEmpty()) {
            asked = true;
            // Kept in this frame: the handler's captures must outlive the task it returns.
            const ExportFileHandler handler = subscribers->constLast().Handler;
            path = co_await handler(suggested);
            if (!self)
                co_return;
        }
        if (path.isEmpty()) {
            // A subscriber that answered "no path" cancelled, even if it has gone since.
            if (asked || HasExportFileRequestedSubscriber()) {
                setExportStatus(u"导出已取消"_qs);
                co_return;
            }
            const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            if (desktop.isEmpty())
                throw ExportFailure(u"找不到桌面文件夹"_qs);
            path = QDir(desktop).filePath(suggested);
        }
        int written = 0;
        if (IsStreamTarget(path)) {
            written = co_await WriteCsvToStream(path);
            if (!self)
                co_return;
        } else {
            written = WriteCsv(path);
        }
        status = u"已导出 %1 条数据"_qs.arg(written);
    } catch (const ExportFailure& e) {
        status = u"导出失败: "_qs + e.message();
    } catch (const std::exception& e) {
        status = u"导出失败: "_qs + QString::fromUtf8(e.what());
    } catch (...) {
        status = u"导出失败: "_qs + u"未知错误"_qs;
    }
    if (self)
        setExportStatus(status);
}

int ChartWindowViewModel::WriteCsv(const QString& path)
{
    // The lock spans the whole file, so a sample arriving meanwhile lands after its last line.
    QMutexLocker locker(&_lock);
    // Written beside the target and renamed over it at the end: a failure leaves any earlier file
    // as it was and no partial file behind. Where the folder takes no new file, an existing
    // writable file is written in place instead.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered: a buffered CSV (up to 16 KiB) would first reach the disk inside commit(), which
    // neither sees nor reports a write that falls short, and would keep the cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ExportFailure(file.errorString());

    int lines = 0;
    const QByteArray text = CsvText(lines);

    // A short write reports no error of its own; writing the rest brings out the reason, such as
    // a full disk.
    for (qint64 offset = 0; offset < text.size();) {
        const qint64 written = file.write(text.constData() + offset, text.size() - offset);
        if (written <= 0) {
            const QString reason = ReasonOf(file, u"数据没有全部写入文件"_qs);
            file.cancelWriting();
            throw ExportFailure(reason);
        }
        offset += written;
    }
    if (!file.commit())
        throw ExportFailure(ReasonOf(file, u"文件没有保存成功"_qs));
    return lines;
}

QCoro::Task<int> ChartWindowViewModel::WriteCsvToStream(QString path)
{
#ifdef Q_OS_UNIX
    StreamTarget target(path);
    int lines = 0;
    QByteArray text;
    {
        // A pipe drains at its reader's pace, so the lock covers taking the samples, not the
        // writing: a sample arriving meanwhile still comes after the file's last line.
        QMutexLocker locker(&_lock);
        text = CsvText(lines);
    }
    co_await target.WriteAll(std::move(text));
    co_return lines;
#else
    Q_UNUSED(path);
    co_return 0;
#endif
}

QByteArray ChartWindowViewModel::CsvText(int& lines) const
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);

    QByteArray text;
    text.reserve(64 + _count * 40);
    text += "\xEF\xBB\xBF";
    text += u"时间,湿度(%RH),温度(℃)"_qs.toUtf8();
    text += LineBreak;
    for (int i = 0; i < _count; ++i) {
        const DataPoint& point = PointAt(i);
        AppendField(text, locale.toString(QDateTime::fromMSecsSinceEpoch(point.Time), u"yyyy-MM-dd HH:mm:ss"_qs));
        text += ',';
        AppendField(text, locale.toString(point.Humidity, 'f', 1));
        text += ',';
        AppendField(text, locale.toString(point.Temperature, 'f', 1));
        text += LineBreak;
    }
    lines = _count;
    return text;
}

} // namespace Velmora::ViewModels
