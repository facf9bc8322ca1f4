// velmora-screenshots: runs the application as a user sees it, connected to the simulated probe
// with a few exchanges in its log and an hour of samples in its trend buffer, and saves:
//   main-window.png          the main window at its minimum size, 800 x 600
//   chart-window.png         the chart window at its default size, every sample in view
//   chart-window-small.png   the chart window at its minimum size, 600 x 400
// Usage: velmora-screenshots [--dark] OUTPUT_DIR   (--dark: the dark look, names end in "-dark")
// Needs a display; ./scripts/screenshots runs it under xvfb-run.
#include "App.h"
#include "ProbeSimulator.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/MainWindowViewModel.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPalette>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

using Velmora::App;
using Velmora::Testing::ProbeSimulator;
using Velmora::ViewModels::ChartWindowViewModel;
using Velmora::ViewModels::Command;
using Velmora::ViewModels::MainWindowViewModel;

namespace {

void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        Spin(10);
    }
    return true;
}

// Runs a device command and waits for its run to end.
bool Run(Command* command)
{
    command->Execute();
    Spin(0);
    return SpinUntil([command] { return command->CanExecute(); });
}

QQuickWindow* FindWindow(const QString& objectName)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

// Resizes the window, lets it lay out and draw, and saves what it shows.
bool Save(QQuickWindow* window, QSize size, const QDir& dir, const QString& name)
{
    window->resize(size);
    if (!SpinUntil([window, size] { return window->size() == size && window->isExposed(); }))
        return false;
    Spin(800);
    const QString path = dir.filePath(name);
    if (!window->grabWindow().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// An hour of samples, one a second, ending now: slow swings with a little jitter.
void FillTrendBuffer(ChartWindowViewModel& chart)
{
    qint64 now = QDateTime::currentMSecsSinceEpoch() - qint64(ChartWindowViewModel::MaxDataPoints) * 1000;
    chart.SetClock([&now] { return now; });
    for (int i = 0; i < ChartWindowViewModel::MaxDataPoints; ++i) {
        const double humidity = 55 + 8 * std::sin(i / 400.0) + 1.5 * std::sin(i / 37.0) + (i % 7) * 0.1;
        const double temperature = 23 + 3 * std::cos(i / 650.0) + 0.6 * std::sin(i / 53.0) - (i % 5) * 0.1;
        chart.AddDataPoint(std::round(humidity * 10) / 10, std::round(temperature * 10) / 10);
        now += 1000;
    }
    chart.SetClock({});
}

int Fail(const char* what)
{
    std::fprintf(stderr, "velmora-screenshots: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool dark = false;
    bool usage = false;
    QString output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dark") == 0)
            dark = true;
        else if (output.isEmpty() && argv[i][0] != '-')
            output = QString::fromLocal8Bit(argv[i]);
        else
            usage = true;
    }
    if (usage || output.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--dark] OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(output);
    if (!dir.mkpath(QStringLiteral(".")))
        return Fail("cannot create the output folder");
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");

    App::ConfigureLogging();
    App app(argc, argv);
    if (dark) {
        // Without a desktop portal the views follow the platform palette.
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(palette);
    }
    app.Initialize();

    ProbeSimulator probe;
    app.OnFrameworkInitializationCompleted();
    QQuickWindow* mainWindow = app.MainWindow();
    auto* vm = qobject_cast<MainWindowViewModel*>(app.MainViewModel());
    if (!mainWindow || !vm)
        return Fail("the main window did not load");
    if (!SpinUntil([mainWindow] { return mainWindow->isExposed(); }))
        return Fail("the main window was not shown");

    // What a user does: type the probe's path, connect, read a few times and look at the probe.
    vm->setSelectedPort(probe.devicePath());
    vm->setIsConnected(true);
    if (!vm->IsConnected())
        return Fail("could not connect to the simulated probe");
    const int readings[][2] = {{603, 243}, {605, 244}, {611, 244}, {608, 246}};
    for (const auto& r : readings) {
        probe.setRegister(0x0000, quint16(r[0]));
        probe.setRegister(0x0001, quint16(r[1]));
        if (!Run(vm->ReadSensorDataCommand()))
            return Fail("a reading did not end");
    }
    if (!Run(vm->ReadDeviceConfigCommand()) || !Run(vm->ReadDeviceInfoCommand()))
        return Fail("a configuration read did not end");
    if (!Save(mainWindow, QSize(800, 600), dir, QStringLiteral("main-window") + suffix))
        return Fail("could not save the main window");

    FillTrendBuffer(*vm->ChartViewModel());
    vm->ChartViewModel()->setExportStatus(QStringLiteral("已导出 3600 条数据"));
    QMetaObject::invokeMethod(mainWindow, "openChartWindow");
    QQuickWindow* chartWindow = nullptr;
    if (!SpinUntil([&chartWindow] { return (chartWindow = FindWindow(QStringLiteral("ChartWindow"))); }))
        return Fail("the chart window did not open");
    // The whole hour at the default size; the pinned newest seconds at the minimum size.
    vm->ChartViewModel()->setAutoScroll(false);
    if (!Save(chartWindow, QSize(900, 550), dir, QStringLiteral("chart-window") + suffix))
        return Fail("could not save the chart window");
    vm->ChartViewModel()->setAutoScroll(true);
    if (!Save(chartWindow, QSize(600, 400), dir, QStringLiteral("chart-window-small") + suffix))
        return Fail("could not save the small chart window");

    chartWindow->close();
    vm->setIsConnected(false);
    return 0;
}
