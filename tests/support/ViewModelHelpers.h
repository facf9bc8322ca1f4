#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QStringList>

namespace Velmora::ViewModels {
class Command;
class StringListModel;
} // namespace Velmora::ViewModels

// Driving a view-model through its meta-object names, as the views drive it.
namespace Velmora::Testing {

// Runs what is queued to the event loop, such as the log's appends (an append can queue more).
void flushEvents();

// The view-model's communication log (its LogMessages list).
ViewModels::StringListModel* logOf(QObject& viewModel);
// The log without each line's "[HH:mm:ss.fff] " stamp, read after the queued appends have run.
// A line without a stamp is kept with a "<no stamp> " mark, so a comparison with the expected
// messages fails on it.
QStringList logMessages(QObject& viewModel);
// Empties the log once the queued appends have run, so a test sees only its own lines.
void clearLog(QObject& viewModel);

// The command behind a command property such as "ReadSensorDataCommand".
ViewModels::Command* commandOf(QObject& viewModel, QByteArrayView name);
// Runs an asynchronous command as its button would and waits for the run to end. A command that
// is missing or cannot run fails the test and gives false.
bool runCommand(QObject& viewModel, QByteArrayView name);

// The number of samples in the chart view-model of a main view-model.
int chartPointCount(QObject& viewModel);

// How many descriptors of this process are open on a device.
int openHandlesTo(const QString& devicePath);

} // namespace Velmora::Testing
