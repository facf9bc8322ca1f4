// Started by bench_startup: the application's own start-up (as in main()), which writes "FRAME"
// to stdout the moment the main window's first frame is on screen, then quits.
#include "App.h"

#include <QQuickWindow>

#include <unistd.h>

int main(int argc, char** argv)
{
    Velmora::App::ConfigureLogging();
    Velmora::App app(argc, argv);
    app.Initialize();
    app.OnFrameworkInitializationCompleted();
    QQuickWindow* window = app.MainWindow();
    if (!window)
        return 1;
    // frameSwapped may come on the render thread: write at once, quit on the GUI thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&app] {
            static bool reported = false;
            if (reported)
                return;
            reported = true;
            const char line[] = "FRAME\n";
            (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}
