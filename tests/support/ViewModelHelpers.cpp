/*
 * Test helpers that reach a view-model only through its Qt property names. logOf and commandOf
 * look up the LogMessages and command properties. logMessages and clearLog first drain queued
 * events so the log is complete. runCommand blocks on an asynchronous command, and openHandlesTo
 * counts this process's descriptors on a device.
 */
#include "ViewModelHelpers.h"

#include "ViewModels/Commands.h"
#include "ViewModels/StringListModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace Velmora::Testing {

void flushEvents()
{
    // The second pass runs work that the first pass queued, such as a trim posted by an append.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

ViewModels::StringListModel* logOf(QObject& viewModel)
{
    return viewModel.property("LogMessages").value<ViewModels::StringListModel*>();
}

QStringList logMessages(QObject& viewModel)
{
    // Matches a leading stamp such as "[12:34:56.789] "; mid() then drops exactly its captured
    // length.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
    flushEvents();
    QStringList messages;
    for (const QString& line : logOf(viewModel)->toStringList()) {
        const auto match = stamp.match(line);
        messages << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no stamp> ") + line);
    }
    return messages;
}

void clearLog(QObject& viewModel)
{
    flushEvents();
    logOf(viewModel)->clear();
}

ViewModels::Command* commandOf(QObject& viewModel, QByteArrayView name)
{
    return viewModel.property(name.toByteArray().constData()).value<ViewModels::Command*>();
}

bool runCommand(QObject& viewModel, QByteArrayView name)
{
    auto* command = qobject_cast<ViewModels::AsyncRelayCommand*>(commandOf(viewModel, name));
    const QByteArray what = name.toByteArray();
    // qVerify records the test failure and gives false, so a missing command is never
    // dereferenced.
    if (!QTest::qVerify(command != nullptr, "command", what.constData(), __FILE__, __LINE__))
        return false;
    if (!QTest::qVerify(command->CanExecute(), "command->CanExecute()", what.constData(), __FILE__, __LINE__))
        return false;
    // waitFor keeps an event loop running until the task ends, so replies and queued appends
    // arrive meanwhile.
    QCoro::waitFor(command->ExecuteAsync());
    return true;
}

int chartPointCount(QObject& viewModel)
{
    return viewModel.property("ChartViewModel").value<QObject*>()->property("DataPointCount").toInt();
}

int openHandlesTo(const QString& devicePath)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        // Each /proc/self/fd entry is a link to what that descriptor has open, and QDir::System
        // lists links to device nodes.
        if (QFileInfo(fds.filePath(entry)).symLinkTarget() == devicePath)
            ++count;
    }
    return count;
}

} // namespace Velmora::Testing
