#pragma once

namespace Velmora::Views {

// Makes the chart window's helpers known to QML under `import Velmora.Views`: the creatable
// ChartSeriesFeeder and ChartExportDialog, and the chart view-model's own types. Safe to call
// more than once.
void RegisterChartViewTypes();

} // namespace Velmora::Views
