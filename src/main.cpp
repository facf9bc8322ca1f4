/*
 * Starts the application while holding back the messages logged during App's construction, where
 * the platform plugin loads. A missing display, detected up front from the environment or later
 * from the plugin's fatal message, ends the process with one explanatory line and status 1.
 * Otherwise the held messages are replayed in order through the earlier handler before
 * initialisation and the event loop.
 */
#include "App.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Messages raised while the platform plugin starts: held back, and replaced by one clear line
// when no display can be reached, instead of the plugin's multi-line report.
QtMessageHandler previousHandler = nullptr;
// Guards startupMessages, since messages may be logged from other threads while construction runs.
std::mutex startupMutex;
struct HeldMessage
{
    QtMsgType type;
    const char* category; // categories are static
    QString message;
};
QList<HeldMessage>* startupMessages = nullptr;

void NoDisplayExit()
{
    std::fputs("Velmora needs a graphical display, and none could be opened. "
               "On a machine without one, run it under Xvfb: xvfb-run -a ./build/src/velmora\n",
               stderr);
    // _Exit ends the process at once, without atexit handlers or destructors, so nothing further
    // prints after the explanation.
    std::_Exit(1);
}

void StartupHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Checked before taking the lock, so the exit never waits on the mutex.
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin")))
        NoDisplayExit();
    std::lock_guard lock(startupMutex);
    // Fatal messages are never held, so they reach the previous handler at once.
    if (startupMessages && type != QtFatalMsg) {
        startupMessages->append({type, context.category, message});
        return;
    }
    previousHandler(type, context, message);
}

bool HasDisplay()
{
    // Only checks that one of these variables is set; a display that is set but unreachable is
    // caught by StartupHandler instead.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!HasDisplay())
        NoDisplayExit();
    Velmora::App::ConfigureLogging();

    QList<HeldMessage> held;
    startupMessages = &held;
    previousHandler = qInstallMessageHandler(StartupHandler);
    Velmora::App app(argc, argv);
    {
        std::lock_guard lock(startupMutex);
        // Clearing the pointer under the lock before held is replayed keeps late messages from
        // appending to it.
        startupMessages = nullptr;
    }
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : std::as_const(held)) {
        // The replayed context carries only the category; file, line and function were not kept.
        const QMessageLogContext context(nullptr, 0, nullptr, m.category);
        previousHandler(m.type, context, m.message);
    }

    app.Initialize();
    app.OnFrameworkInitializationCompleted();
    return app.exec();
}
