#pragma once

// The application as a user runs it, for the benchmarks that need windows: the main window on
// its view-model, connected to velmora-probe-sim (a separate process, so its work is not counted
// as ours), and optionally the chart window opened the way its button opens it.

#include "BenchCommon.h"

#include "App.h"
#include "ViewModels/ChartWindowViewModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

namespace Velmora::Bench {

// velmora-probe-sim in its own process; the device path it serves.
class ProbeProcess
{
public:
    explicit ProbeProcess(const QString& program)
    {
        _process.setProgram(program);
        _process.setArguments({QStringLiteral("--quiet")});
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        _process.start();
        if (!_process.waitForStarted(5000))
            throw std::runtime_error("velmora-probe-sim did not start: " + program.toStdString());
        QElapsedTimer clock;
        clock.start();
        while (!_process.canReadLine() && clock.elapsed() < 5000)
            _process.waitForReadyRead(100);
        _path = QString::fromLocal8Bit(_process.readLine()).trimmed();
        if (_path.isEmpty())
            throw std::runtime_error("velmora-probe-sim gave no device path");
    }
    ~ProbeProcess()
    {
        _process.terminate();
        if (!_process.waitForFinished(3000))
            _process.kill();
        _process.waitForFinished(1000);
    }
    QString devicePath() const { return _path; }

private:
    QProcess _process;
    QString _path;
};

// Runs the event loop for ms milliseconds, sleeping while there is nothing to do.
inline void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline QQuickWindow* FindWindow(const QString& objectName)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

// Connects the main view-model to the probe; throws when the connection fails.
inline void Connect(App& app, const QString& devicePath)
{
    QObject* vm = app.MainViewModel();
    vm->setProperty("SelectedPort", devicePath);
    vm->setProperty("IsConnected", true);
    if (!vm->property("IsConnected").toBool())
        throw std::runtime_error("could not connect to " + devicePath.toStdString());
}

// Fills the trend buffer with an hour of samples, one a second, ending now.
inline void FillTrendBuffer(App& app)
{
    auto* chart = app.MainViewModel()->property("ChartViewModel").value<ViewModels::ChartWindowViewModel*>();
    if (!chart)
        throw std::runtime_error("no chart view-model");
    qint64 now = QDateTime::currentMSecsSinceEpoch() - ViewModels::ChartWindowViewModel::MaxDataPoints * 1000LL;
    chart->SetClock([&now] { return now; });
    for (int i = 0; i < ViewModels::ChartWindowViewModel::MaxDataPoints; ++i) {
        chart->AddDataPoint(45.0 + 10.0 * ((i % 300) / 300.0), 18.0 + 6.0 * ((i % 900) / 900.0));
        now += 1000;
    }
    chart->SetClock({});
    QCoreApplication::processEvents();
}

// Opens the chart window through the main window's own function and waits until it is drawn.
inline QQuickWindow* OpenChartWindow(App& app)
{
    QMetaObject::invokeMethod(app.MainWindow(), "openChartWindow");
    QElapsedTimer clock;
    clock.start();
    QQuickWindow* chartWindow = nullptr;
    while (clock.elapsed() < 10000) {
        Spin(20);
        chartWindow = FindWindow(QStringLiteral("ChartWindow"));
        if (chartWindow && chartWindow->isExposed())
            break;
    }
    if (!chartWindow)
        throw std::runtime_error("the chart window did not open");
    Spin(1500);
    return chartWindow;
}

inline void StartAutoRead(App& app, int interval)
{
    QObject* vm = app.MainViewModel();
    vm->setProperty("AutoReadInterval", interval);
    vm->setProperty("AutoRead", true);
}

} // namespace Velmora::Bench
