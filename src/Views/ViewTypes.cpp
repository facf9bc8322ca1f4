/*
 * Registers the views' QML helpers under Velmora.Views 1.0: three singletons, each built by its
 * own factory lambda, and two creatable types. The function-local static keeps later calls from
 * registering again.
 */
#include "Views/ViewTypes.h"

#include "Converters/BoolToConnectionTextConverter.h"
#include "Views/NumberFormat.h"
#include "Views/SerialSettingsResult.h"
#include "Views/ThemeWatcher.h"
#include "Views/ViewFonts.h"

#include <QQmlEngine>

namespace Velmora::Views {

void RegisterViewTypes()
{
    static const bool registered = [] {
        const char* uri = "Velmora.Views";
        // The engine calls a factory when its singleton is first needed, and takes ownership of
        // the parentless object it returns. Constructing ThemeWatcher performs its blocking portal
        // Read at that moment.
        qmlRegisterSingletonType<ThemeWatcher>(uri, 1, 0, "ThemeWatcher",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* { return new ThemeWatcher(); });
        qmlRegisterSingletonType<ViewFonts>(uri, 1, 0, "ViewFonts",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new ViewFonts(); });
        qmlRegisterSingletonType<NumberFormat>(uri, 1, 0, "NumberFormat",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* { return new NumberFormat(); });
        qmlRegisterType<Converters::BoolToConnectionTextConverter>(uri, 1, 0, "BoolToConnectionTextConverter");
        qmlRegisterType<SerialSettingsResult>(uri, 1, 0, "SerialSettingsResult");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace Velmora::Views
