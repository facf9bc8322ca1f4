/*
 * Holds the serial-settings dialog's option lists, taken once from Models::SerialOptions at
 * construction, and the values the dialog returns. The dialog calls begin with the current
 * settings, uses dataBitsRow and previewText while the user picks rows, then ends with accept or
 * cancel. Each of those three emits changed, so bound properties re-read. Parity and stop bits are
 * kept as row indexes, data bits as the value itself.
 */
#include "Views/SerialSettingsResult.h"

#include "Models/SerialOptions.h"

namespace Velmora::Views {

SerialSettingsResult::SerialSettingsResult(QObject* parent)
    : QObject(parent)
    , _parityOptions(Models::SerialOptions::parityNames())
    , _dataBitsOptions(Models::SerialOptions::dataBits())
    , _stopBitsOptions(Models::SerialOptions::stopBitsNames())
{
}

QStringList SerialSettingsResult::ParityOptions() const
{
    return _parityOptions;
}

QList<int> SerialSettingsResult::dataBitsOptions() const
{
    return _dataBitsOptions;
}

QStringList SerialSettingsResult::StopBitsOptions() const
{
    return _stopBitsOptions;
}

int SerialSettingsResult::SelectedParityIndex() const
{
    return _selectedParityIndex;
}

int SerialSettingsResult::SelectedDataBits() const
{
    return _selectedDataBits;
}

int SerialSettingsResult::SelectedStopBitsIndex() const
{
    return _selectedStopBitsIndex;
}

bool SerialSettingsResult::DialogResult() const
{
    return _dialogResult;
}

// Resets DialogResult to false, so a result from an earlier opening is not read as confirmed.
void SerialSettingsResult::begin(int parityIndex, int dataBits, int stopBitsIndex)
{
    _selectedParityIndex = parityIndex;
    _selectedDataBits = dataBits;
    _selectedStopBitsIndex = stopBitsIndex;
    _dialogResult = false;
    Q_EMIT changed();
}

// QList::indexOf returns -1 when the value is absent, which matches the dialog's "no selection"
// row.
int SerialSettingsResult::dataBitsRow(int dataBits) const
{
    return int(_dataBitsOptions.indexOf(dataBits));
}

QString SerialSettingsResult::previewText(int parityRow, int dataBitsRow, int stopBitsRow) const
{
    // An out-of-range row such as -1 gives an empty part; QStringList::value does the same for the
    // parity and stop-bits rows.
    const QString dataBits = dataBitsRow >= 0 && dataBitsRow < _dataBitsOptions.size()
        ? QString::number(_dataBitsOptions.at(dataBitsRow))
        : QString();
    return QStringLiteral("数据位: ") + dataBits + QStringLiteral(", 校验: ") + _parityOptions.value(parityRow)
        + QStringLiteral(", 停止位: ") + _stopBitsOptions.value(stopBitsRow);
}

void SerialSettingsResult::accept(int parityRow, int dataBitsRow, int stopBitsRow)
{
    // Each row is range-checked on its own. For example, accept(-1, 1, 0) keeps the parity index,
    // takes data bits from option row 1 and sets stop bits to row 0.
    if (parityRow >= 0 && parityRow < _parityOptions.size())
        _selectedParityIndex = parityRow;
    if (dataBitsRow >= 0 && dataBitsRow < _dataBitsOptions.size())
        _selectedDataBits = _dataBitsOptions.at(dataBitsRow);
    if (stopBitsRow >= 0 && stopBitsRow < _stopBitsOptions.size())
        _selectedStopBitsIndex = stopBitsRow;
    _dialogResult = true;
    Q_EMIT changed();
}

void SerialSettingsResult::cancel()
{
    // Only the flag changes, so the selected values stay those given to begin.
    _dialogResult = false;
    Q_EMIT changed();
}

} // namespace Velmora::Views
