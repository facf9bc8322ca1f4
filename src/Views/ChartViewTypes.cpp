/*
 * Registers the chart window's QML types under Velmora.Views: two creatable types and four
 * view-model types that QML can use but not create. A function-local static means that repeated
 * calls register nothing more.
 */
#include "Views/ChartViewTypes.h"

#include "ViewModels/ChartWindowViewModel.h"
#include "Views/ChartExportDialog.h"
#include "Views/ChartSeriesFeeder.h"

#include <QQmlEngine>

namespace Velmora::Views {

void RegisterChartViewTypes()
{
    // The lambda runs only on the first call, because C++ initialises a function-local static
    // once, even when callers run concurrently.
    static const bool registered = [] {
        const char* uri = "Velmora.Views";
        qmlRegisterType<ChartSeriesFeeder>(uri, 1, 0, "ChartSeriesFeeder");
        qmlRegisterType<ChartExportDialog>(uri, 1, 0, "ChartExportDialog");
        // Anonymous types carry no QML name, so QML can hold and read objects of these types but
        // never instantiate them.
        qmlRegisterAnonymousType<ViewModels::ChartWindowViewModel>(uri, 1);
        qmlRegisterAnonymousType<ViewModels::ChartTimeAxis>(uri, 1);
        qmlRegisterAnonymousType<ViewModels::ChartValueAxis>(uri, 1);
        qmlRegisterAnonymousType<ViewModels::ChartSeriesDescriptor>(uri, 1);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace Velmora::Views
