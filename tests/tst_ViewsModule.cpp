/*
 * Checks, through one shared QQmlEngine, how the Velmora.Views QML module looks from QML.
 * Documents compiled from text must resolve its types and singletons. View-model types must refuse
 * creation with a stated reason. The window files must fail to create without their required
 * properties. initTestCase runs App::PrepareQml before it builds the engine, and every test
 * collects QQmlError text so that a failed check prints why.
 */
#include "App.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "Views/ViewFonts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QTest>

#include <memory>

using namespace Velmora::ViewModels;

namespace {

// Joins every error of the component, one per line, into the text that QVERIFY2 prints on failure;
// a component without errors gives an empty string.
QString Errors(const QQmlComponent& component)
{
    QStringList lines;
    for (const QQmlError& error : component.errors())
        lines << error.toString();
    return lines.join(u'\n');
}

} // namespace

// The views' QML module as QML sees it: its C++ types by name, the view-models as typed,
// uncreatable types, and the windows' required inputs.
class TestViewsModule : public QObject
{
    Q_OBJECT
    std::unique_ptr<QQmlEngine> _engine;

    // Compiles qml as if it were the file qrc:/Probe/Probe.qml, which is where relative URLs
    // resolve from, and creates an object only when compilation succeeded. The error text is
    // filled in either way, so a caller can check both the null object and the reason; the
    // returned pointer owns the object.
    std::unique_ptr<QObject> CreateFromText(const QByteArray& qml, QString* errors = nullptr)
    {
        QQmlComponent component(_engine.get());
        component.setData(qml, QUrl(u"qrc:/Probe/Probe.qml"_qs));
        std::unique_ptr<QObject> object(component.isReady() ? component.create() : nullptr);
        if (errors)
            *errors = Errors(component);
        return object;
    }

private slots:
    // PrepareQml runs before the engine exists, so the engine is built after whatever it sets up;
    // all tests share this engine.
    void initTestCase()
    {
        Velmora::App::PrepareQml();
        _engine = std::make_unique<QQmlEngine>();
    }

    // Destroys the engine once every test has run, instead of leaving it to the test object's
    // destructor.
    void cleanupTestCase()
    {
        _engine.reset();
    }

    // Every property is typed with a module type, so the document compiles only if the import
    // resolves each name. The bindings chain from main, so while main is null every object
    // property stays null.
    void importNamesTheModuleTypes()
    {
        QString errors;
        auto object = CreateFromText(R"(
import QtQml
import Velmora.Views
QtObject {
    property MainWindowViewModel main: null
    property ChartWindowViewModel chart: main ? main.ChartViewModel : null
    property ChartTimeAxis timeAxis: chart ? chart.XAxes : null
    property ChartSeriesDescriptor series: chart ? chart.HumiditySeries : null
    property Command command: main ? main.ClearLogCommand : null
    property StringListModel log: main ? main.LogMessages : null
    property SerialSettingsResult result: SerialSettingsResult {}
    property BoolToConnectionTextConverter converter: BoolToConnectionTextConverter {}
    property ChartSeriesFeeder feeder: ChartSeriesFeeder {}
    property ChartExportDialog exportDialog: ChartExportDialog {}
    readonly property string fixed: NumberFormat.fixed(45.3, 1)
    readonly property bool dark: ThemeWatcher.isDark
    readonly property string family: ViewFonts.textFamily
    readonly property string connectText: converter.Convert(true)
}
)",
                                     &errors);
        // A null object means compiling or creating failed; the joined errors then name the
        // unresolved type.
        QVERIFY2(object, qPrintable(errors));

        MainWindowViewModel vm;
        // Setting main re-evaluates the chained bindings, and the comparisons below read them back
        // as the exact objects the view-model exposes.
        QVERIFY(object->setProperty("main", QVariant::fromValue(&vm)));
        QCOMPARE(object->property("chart").value<QObject*>(), vm.ChartViewModel());
        QCOMPARE(object->property("timeAxis").value<QObject*>(), vm.ChartViewModel()->XAxes());
        QCOMPARE(object->property("series").value<QObject*>(), vm.ChartViewModel()->HumiditySeries());
        QCOMPARE(object->property("command").value<QObject*>(), vm.ClearLogCommand());
        QCOMPARE(object->property("log").value<QObject*>(), vm.LogMessages());
        // NumberFormat.fixed(45.3, 1) keeps one decimal, which gives the text 45.3.
        QCOMPARE(object->property("fixed").toString(), u"45.3"_qs);
        QCOMPARE(object->property("family").toString(), Velmora::Views::ViewFonts::textFamily());
        QCOMPARE(object->property("connectText").toString(), u"断开连接"_qs);
        // A chart view-model property holds only chart view-models.
        QVERIFY(!object->setProperty("chart", QVariant::fromValue(&vm)));
    }

    // Each row names a type and the reason text that an attempt to create it from QML must report.
    void viewModelsAreNotCreatableInQml_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("reason");
        QTest::newRow("main") << QByteArray("MainWindowViewModel") << u"App creates it and hands it to the main window."_qs;
        QTest::newRow("chart") << QByteArray("ChartWindowViewModel") << u"MainWindowViewModel owns the one instance."_qs;
        QTest::newRow("command") << QByteArray("RelayCommand") << u"View-models create their commands."_qs;
    }

    void viewModelsAreNotCreatableInQml()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, reason);
        QString errors;
        // A one-line document that instantiates the type; creation must fail and the errors must
        // contain the row's reason.
        auto object = CreateFromText("import Velmora.Views\n" + type + " {}\n", &errors);
        QVERIFY(!object);
        QVERIFY2(errors.contains(reason), qPrintable(errors));
    }

    // Each row pairs a window file with the required properties whose absence must be reported by
    // name.
    void windowsRequireTheirInputs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("required");
        QTest::newRow("main window") << u"MainWindow.qml"_qs << QStringList{u"vm"_qs};
        QTest::newRow("chart window") << u"ChartWindow.qml"_qs << QStringList{u"viewModel"_qs};
        QTest::newRow("settings dialog") << u"SerialSettingsWindow.qml"_qs
                                         << QStringList{u"parityIndex"_qs, u"dataBits"_qs, u"stopBitsIndex"_qs};
    }

    void windowsRequireTheirInputs()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, required);
        // Loads the real view file from resources; compiling must succeed, because only creation
        // is meant to fail.
        QQmlComponent component(_engine.get(), QUrl(u"qrc:/Velmora/Views/"_qs + file));
        QVERIFY2(component.isReady(), qPrintable(Errors(component)));
        // Qt evaluates the bindings before it checks the required properties, so the main
        // window's bindings report the missing view-model first; those messages are expected.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        std::unique_ptr<QObject> object(component.create());
        // The previous handler comes back before any check, so only messages raised during
        // create() are silenced.
        qInstallMessageHandler(previous);
        QVERIFY(!object);
        const QString errors = Errors(component);
        // Every listed name must appear in this exact wording; one missing name fails the row.
        for (const QString& name : required)
            QVERIFY2(errors.contains(u"Required property "_qs + name + u" was not initialized"_qs), qPrintable(errors));
    }

    // Hands ChartWindow a MainWindowViewModel where its viewModel expects the chart view-model,
    // and gives transientParent an empty value alongside it.
    void chartWindowRefusesAnotherViewModel()
    {
        MainWindowViewModel vm;
        QQmlComponent component(_engine.get(), QUrl(u"qrc:/Velmora/Views/ChartWindow.qml"_qs));
        QVERIFY2(component.isReady(), qPrintable(Errors(component)));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{u"viewModel"_qs, QVariant::fromValue<QObject*>(&vm)}, {u"transientParent"_qs, QVariant()}}));
        // Creation still succeeds; the wrong type only leaves viewModel null.
        QVERIFY2(object, qPrintable(Errors(component)));
        // The typed property takes no object of another type.
        QCOMPARE(object->property("viewModel").value<QObject*>(), nullptr);
    }
};

QTEST_MAIN(TestViewsModule)
#include "tst_ViewsModule.moc"
