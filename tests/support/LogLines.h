#pragma once

#include <QObject>
#include <QStringList>

namespace Velmora::Testing {

// The communication log of a view-model (its LogMessages list) without each line's
// "[HH:mm:ss.fff] " stamp, read after the queued appends have run. A line without a stamp is
// kept with a "<no stamp> " mark, so a comparison with the expected messages fails on it.
QStringList Messages(QObject& viewModel);

} // namespace Velmora::Testing
