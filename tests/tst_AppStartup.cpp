// The application as it starts: its windows' titles as the window system shows them, and Qt's
// own dialogs in the user's language. Runs the real App on its own X server, under a Chinese
// user interface language.
#include "App.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/Commands.h"
#include "Views/ChartExportDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VELMORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

using Velmora::ViewModels::ChartWindowViewModel;
using Velmora::Views::ChartExportDialog;

namespace {

// A private Xvfb, so the test reads what the X server holds, not what Qt was told.
class XServer
{
public:
    XServer()
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(pipe[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(pipe[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{pipe[0], POLLIN, 0};
        char c = 0;
        while (_pid > 0 && ::poll(&p, 1, 30000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (!number.empty())
            _display = QByteArray(":") + QByteArray::fromStdString(number);
    }
    ~XServer()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when no server could be started.
    QByteArray Display() const { return _display; }

private:
    pid_t _pid = -1;
    QByteArray _display;
};

// The window's name as the X server holds it (_NET_WM_NAME), or a null text off X.
QString WindowSystemTitle(QWindow* window)
{
#ifdef VELMORA_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return {};
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, xcb_window_t(window->winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
#else
    Q_UNUSED(window);
    return {};
#endif
}

QWindow* FindWindow(const QString& objectName)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
    }
    return nullptr;
}

void Press(QQuickWindow* window, const char* buttonName)
{
    auto* button = window->findChild<QQuickItem*>(QString::fromLatin1(buttonName));
    QVERIFY2(button, buttonName);
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
}

// A button text without its mnemonic, "保存(&S)" or "&Save" giving "保存" or "Save".
QString Plain(QString text)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    return text.remove(mnemonic);
}

} // namespace

class TestAppStartup : public QObject
{
    Q_OBJECT
public:
    explicit TestAppStartup(Velmora::App& app)
        : _app(app)
    {
    }

private:
    Velmora::App& _app;

    QQuickWindow* MainWindow() const { return _app.MainWindow(); }
    ChartWindowViewModel* ChartViewModel() const
    {
        return _app.MainViewModel()->property("ChartViewModel").value<ChartWindowViewModel*>();
    }
    // The chart window, opened from the main window when none is.
    QWindow* ChartWindow()
    {
        if (QWindow* open = FindWindow(QStringLiteral("ChartWindow")))
            return open;
        Press(MainWindow(), "OpenChartButton");
        (void)QTest::qWaitFor([] { return FindWindow(QStringLiteral("ChartWindow")) != nullptr; }, 10000);
        return FindWindow(QStringLiteral("ChartWindow"));
    }
    // The export's save dialog, opened from the chart window when none is.
    QFileDialog* ExportDialog()
    {
        QWindow* chart = ChartWindow();
        if (!chart)
            return nullptr;
        auto* bridge = chart->findChild<ChartExportDialog*>();
        if (!bridge)
            return nullptr;
        if (!bridge->dialog()) {
            ChartViewModel()->AddDataPoint(50, 20);
            ChartViewModel()->ExportCsvCommand()->Execute();
            (void)QTest::qWaitFor([bridge] { return bridge->dialog() && bridge->dialog()->isVisible(); }, 10000);
        }
        return bridge->dialog();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(MainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(MainWindow()));
    }

    void cleanupTestCase()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window != MainWindow() && window->isVisible())
                window->close();
        }
        QCoreApplication::processEvents();
    }

    // Each window shows its own title alone; no application name is added to it.
    void windowTitles_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("main window") << u"main"_qs << u"Velmora - Modbus RTU"_qs;
        QTest::newRow("chart window") << u"chart"_qs << u"温湿度曲线"_qs;
        QTest::newRow("export dialog") << u"export"_qs << u"导出CSV文件"_qs;
        QTest::newRow("serial settings") << u"settings"_qs << u"串口高级设置"_qs;
    }

    void windowTitles()
    {
        QFETCH(QString, window);
        QFETCH(QString, title);
#ifndef VELMORA_HAVE_XCB
        QSKIP("built without libxcb, so the X server's titles cannot be read");
#endif
        if (QGuiApplication::platformName() != u"xcb"_qs)
            QSKIP("no X server (Xvfb) could be started to read the titles from");

        QWindow* shown = nullptr;
        if (window == u"main"_qs) {
            shown = MainWindow();
        } else if (window == u"chart"_qs) {
            shown = ChartWindow();
        } else if (window == u"export"_qs) {
            QFileDialog* dialog = ExportDialog();
            shown = dialog ? dialog->windowHandle() : nullptr;
        } else {
            Press(MainWindow(), "SerialSettingsButton");
            QTRY_VERIFY_WITH_TIMEOUT((shown = FindWindow(QStringLiteral("SerialSettingsWindow"))), 10000);
        }
        QVERIFY(shown);
        QTRY_COMPARE(WindowSystemTitle(shown), title);
        if (window == u"settings"_qs)
            shown->close();
    }

    // Under a Chinese user interface language, Qt's own save dialog speaks Chinese.
    void saveDialogButtonsAreChinese()
    {
        QFileDialog* dialog = ExportDialog();
        QVERIFY(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QStringList texts;
        for (QAbstractButton* button : buttons->buttons())
            texts << Plain(button->text());
        texts.sort();
        QCOMPARE(texts, (QStringList{u"保存"_qs, u"取消"_qs}));
    }

    // Qt's catalogue for a locale: translated where Qt has one, none or an untranslated one
    // elsewhere.
    void qtTranslator_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("save");
        QTest::newRow("zh_CN") << QLocale(u"zh_CN"_qs) << u"保存"_qs;
        QTest::newRow("de_DE") << QLocale(u"de_DE"_qs) << u"Speichern"_qs;
        QTest::newRow("en_US") << QLocale(u"en_US"_qs) << QString();
        QTest::newRow("C") << QLocale::c() << QString();
    }

    void qtTranslator()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, save);
        const std::unique_ptr<QTranslator> translator = Velmora::App::QtTranslator(locale);
        QCOMPARE(translator ? translator->translate("QPlatformTheme", "Save") : QString(), save);
    }
};

int main(int argc, char* argv[])
{
    // What a Chinese desktop session says; LC_ALL of the test environment keeps the formats.
    qputenv("LANGUAGE", "zh_CN");
    XServer server;
    if (!server.Display().isEmpty()) {
        qputenv("DISPLAY", server.Display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    Velmora::App app(argc, argv);
    app.Initialize();
    app.OnFrameworkInitializationCompleted();
    TestAppStartup test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppStartup.moc"
