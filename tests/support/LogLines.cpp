#include "LogLines.h"

#include "ViewModels/StringListModel.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace Velmora::Testing {

QStringList Messages(QObject& viewModel)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
    // Appends are queued to the GUI thread, and a queued append can queue the trim after it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QStringList messages;
    const auto* log = viewModel.property("LogMessages").value<ViewModels::StringListModel*>();
    for (const QString& line : log->toStringList()) {
        const auto match = stamp.match(line);
        messages << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no stamp> ") + line);
    }
    return messages;
}

} // namespace Velmora::Testing
