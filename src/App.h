#pragma once

#include <QApplication>
#include <QIcon>

#include <memory>

class QLocale;
class QQmlEngine;
class QQuickWindow;
class QTranslator;

namespace Velmora {

// The application: name, icon, the Universal style in the desktop's light or dark look, the Inter
// text font, the charts' Chinese-capable font, and the main window on its view-model.
// The process ends when the last window closes, so an open chart window keeps it alive.
class App : public QApplication
{
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // Qt's translations, style, fonts, chart typeface and QML types; once, before any window exists.
    void Initialize();
    // Installs Qt's own translations for the user's locale.
    void LoadQtTranslations();
    // Creates the view-model, then the main window bound to it, and shows the window.
    void OnFrameworkInitializationCompleted();

    QQuickWindow* MainWindow() const;
    // The MainWindowViewModel the main window is bound to.
    QObject* MainViewModel() const;

    // Qt Quick's software renderer where the machine has no GPU render node (unless the
    // environment chooses a renderer); call before any window exists.
    static void ChooseSceneGraph();
    // Qt's own logging at warning level and above; call before the application object exists.
    static void ConfigureLogging();
    // The Quick Controls style and the views' QML types; call before the first QML engine loads.
    static void PrepareQml();
    static QIcon AppIcon();
    // Qt's own catalogue for locale, or null when Qt has none for it.
    static std::unique_ptr<QTranslator> QtTranslator(const QLocale& locale);
    // The main window bound to viewModel (may be null), not yet shown; the caller owns it.
    // Null when the QML fails to load (the errors go to the log).
    static QQuickWindow* CreateMainWindow(QQmlEngine& engine, QObject* viewModel);

private:
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _mainWindow;
    std::unique_ptr<QObject> _viewModel;
};

} // namespace Velmora
