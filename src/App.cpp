#include "App.h"

#include "ViewModels/MainWindowViewModel.h"
#include "Views/ViewFonts.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTranslator>

// Generated with the Velmora.Views module (qt_add_qml_module).
void qml_register_types_Velmora_Views();

namespace Velmora {

namespace {
const QUrl MainWindowUrl(QStringLiteral("qrc:/Velmora/Views/MainWindow.qml"));
} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velmora"));
    // No display name: the platform window would append it to every title.
    setDesktopFileName(QStringLiteral("velmora"));
    setWindowIcon(AppIcon());
}

App::~App()
{
    // Views first: their bindings refer to the view-model.
    _mainWindow.reset();
    _engine.reset();
    _viewModel.reset();
}

void App::ConfigureLogging()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
}

void App::PrepareQml()
{
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    // The module registers its types itself once an engine imports it, but only when its
    // registration is linked in: nothing else refers to it inside the static library.
    volatile auto registration = &qml_register_types_Velmora_Views;
    Q_UNUSED(registration);
}

QIcon App::AppIcon()
{
    QIcon icon(QStringLiteral(":/Velmora/Assets/AppIcon.ico"));
    icon.addFile(QStringLiteral(":/Velmora/Assets/AppIcon.png"));
    return icon;
}

void App::ChooseSceneGraph()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // Without a GPU render node, Qt Quick's OpenGL path runs on a software rasteriser that redraws
    // every pixel of every frame on all cores; Qt Quick's own software renderer draws these
    // windows for a fraction of that CPU and memory.
    if (!QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

std::unique_ptr<QTranslator> App::QtTranslator(const QLocale& locale)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

void App::LoadQtTranslations()
{
    // Qt's own dialogs and menus in the user's language; the application's texts are not translated.
    if (std::unique_ptr<QTranslator> translator = QtTranslator(QLocale())) {
        translator->setParent(this);
        installTranslator(translator.release());
    }
}

void App::Initialize()
{
    LoadQtTranslations();
    ChooseSceneGraph();
    QFont font(Views::ViewFonts::textFamily());
    font.setPixelSize(14);
    setFont(font);
    // Resolved now, once, like the charts' global typeface; the chart views read it from ViewFonts.
    (void)Views::ViewFonts::chartFamily();
    PrepareQml();
}

QQuickWindow* App::CreateMainWindow(QQmlEngine& engine, QObject* viewModel)
{
    QQmlComponent component(&engine, MainWindowUrl);
    if (!component.isReady()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(viewModel)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning().noquote() << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

void App::OnFrameworkInitializationCompleted()
{
    _engine = std::make_unique<QQmlEngine>();
    _viewModel = std::make_unique<ViewModels::MainWindowViewModel>();
    _mainWindow.reset(CreateMainWindow(*_engine, _viewModel.get()));
    if (_mainWindow)
        _mainWindow->show();
}

QQuickWindow* App::MainWindow() const
{
    return _mainWindow.get();
}

QObject* App::MainViewModel() const
{
    return _viewModel.get();
}

} // namespace Velmora
