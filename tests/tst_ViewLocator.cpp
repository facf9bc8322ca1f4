/*
 * Tests the converter that turns a bool into connection text and the locator that matches
 * view-models and builds their QML views. Each slot ending in _data fills a table, and QtTest runs
 * the slot of the same name once per row. match checks which values count as view-models. build
 * checks that a view-model with no view file still yields an object whose text names the view it
 * looked for. buildFindsAViewByName writes a real QML file in a temporary folder and points the
 * locator at it.
 */
#include "Converters/BoolToConnectionTextConverter.h"
#include "Converters/NotImplementedError.h"
#include "Models/ParityOption.h"
#include "ViewLocator.h"
#include "ViewModels/ChartWindowViewModel.h"
#include "ViewModels/MainWindowViewModel.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Velmora::ViewLocator;
using Velmora::Converters::BoolToConnectionTextConverter;

namespace Velmora::ViewModels {
// A view-model whose view exists only in the test's own folder of views.
class ProbeViewModel : public ViewModelBase
{
    Q_OBJECT
public:
    using ViewModelBase::ViewModelBase;
};
} // namespace Velmora::ViewModels

class TestViewLocator : public QObject
{
    Q_OBJECT
private slots:
    void convert_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // Only a QVariant holding bool true is expected to give this text; every other row falls
        // back to the second text.
        QTest::newRow("true") << QVariant(true) << QStringLiteral("断开连接");
        QTest::newRow("false") << QVariant(false) << QStringLiteral("连接");
        QTest::newRow("absent") << QVariant() << QStringLiteral("连接");
        // Text "true" and the number 1 still give the second text, so the converter is expected
        // not to coerce other types to bool.
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << QStringLiteral("连接");
        QTest::newRow("number 1") << QVariant(1) << QStringLiteral("连接");
    }

    void convert()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const BoolToConnectionTextConverter converter;
        QCOMPARE(converter.Convert(value, QMetaType::QString, QVariant(), QLocale::c()).toString(), text);
        // The reverse conversion is expected to throw NotImplementedError rather than parse the
        // text back.
        QVERIFY_THROWS_EXCEPTION(Velmora::Converters::NotImplementedError, converter.ConvertBack(QStringLiteral("连接")));
    }

    void match_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<bool>("matches");
        QTest::newRow("text") << QVariant(QStringLiteral("COM1")) << false;
        QTest::newRow("number") << QVariant(9600) << false;
        QTest::newRow("option record")
            << QVariant::fromValue(Velmora::Models::ParityOption(0, QStringLiteral("无校验"))) << false;
        // A QObject that is not a view-model must not match, so being a QObject is not enough.
        QTest::newRow("plain object") << QVariant::fromValue(static_cast<QObject*>(&_plainObject)) << false;
        // Both view-model rows point into the same lazily made MainWindowViewModel, which is a
        // member and so outlives every row run.
        QTest::newRow("main view-model") << QVariant::fromValue(static_cast<QObject*>(MainViewModel())) << true;
        QTest::newRow("chart view-model")
            << QVariant::fromValue(static_cast<QObject*>(MainViewModel()->ChartViewModel())) << true;
    }

    void match()
    {
        QFETCH(QVariant, data);
        QFETCH(bool, matches);
        // Each row gets a fresh engine, so no state carries over between rows.
        QQmlEngine engine;
        QCOMPARE(ViewLocator(&engine).Match(data), matches);
    }

    void build_data()
    {
        QTest::addColumn<QObject*>("param");
        QTest::addColumn<QString>("text");
        // The expected name follows the view-model class: MainWindowViewModel becomes
        // Velmora.Views.MainWindowView, with the Model suffix dropped.
        QTest::newRow("main view-model") << static_cast<QObject*>(MainViewModel())
                                         << QStringLiteral("Not Found: Velmora.Views.MainWindowView");
        QTest::newRow("chart view-model") << static_cast<QObject*>(MainViewModel()->ChartViewModel())
                                          << QStringLiteral("Not Found: Velmora.Views.ChartWindowView");
    }

    void build()
    {
        QFETCH(QObject*, param);
        QFETCH(QString, text);
        QQmlEngine engine;
        // The caller owns the built view, and unique_ptr deletes it when the slot ends.
        std::unique_ptr<QObject> view(ViewLocator(&engine).Build(param));
        QVERIFY(view);
        QCOMPARE(view->property("text").toString(), text);
    }

    void buildFindsAViewByName()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Views")));
        QFile file(root.filePath(QStringLiteral("Views/ProbeView.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { objectName: \"probe view\" }\n");
        file.close();

        QQmlEngine engine;
        // The trailing slash keeps the temporary root a folder when the relative path
        // Views/ProbeView.qml is resolved against it.
        const ViewLocator locator(&engine, QUrl::fromLocalFile(root.path() + QLatin1Char('/')));
        // ProbeViewModel is expected to map to Views/ProbeView.qml, the file written above.
        Velmora::ViewModels::ProbeViewModel probe;
        std::unique_ptr<QObject> view(locator.Build(&probe));
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("probe view"));
        // A null view-model yields null rather than a Not Found object.
        QCOMPARE(locator.Build(nullptr), nullptr);
    }

private:
    // Creates the view-model on first use, so the data functions and the tests share one instance.
    Velmora::ViewModels::MainWindowViewModel* MainViewModel()
    {
        if (!_vm)
            _vm = std::make_unique<Velmora::ViewModels::MainWindowViewModel>();
        return _vm.get();
    }

    std::unique_ptr<Velmora::ViewModels::MainWindowViewModel> _vm;
    // A member, so the pointer stored in a match row stays valid while the rows run.
    QObject _plainObject;
};

QTEST_MAIN(TestViewLocator)
#include "tst_ViewLocator.moc"
