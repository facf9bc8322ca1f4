#pragma once

namespace Velmora::Views {

// Makes the views' helpers known to QML under `import Velmora.Views`:
// the singletons ThemeWatcher, ViewFonts and NumberFormat, and the creatable
// BoolToConnectionTextConverter and SerialSettingsResult. Safe to call more than once.
void RegisterViewTypes();

} // namespace Velmora::Views
