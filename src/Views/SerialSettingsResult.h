#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace Velmora::Views {

// The serial-settings dialog's fixed option lists and its result, which the main window reads
// after the dialog has closed. Rows are positions in the lists; -1 is "no selection".
class SerialSettingsResult : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList ParityOptions READ ParityOptions CONSTANT)
    Q_PROPERTY(QList<int> dataBitsOptions READ dataBitsOptions CONSTANT)
    Q_PROPERTY(QStringList StopBitsOptions READ StopBitsOptions CONSTANT)
    Q_PROPERTY(int SelectedParityIndex READ SelectedParityIndex NOTIFY changed)
    Q_PROPERTY(int SelectedDataBits READ SelectedDataBits NOTIFY changed)
    Q_PROPERTY(int SelectedStopBitsIndex READ SelectedStopBitsIndex NOTIFY changed)
    Q_PROPERTY(bool DialogResult READ DialogResult NOTIFY changed)
public:
    explicit SerialSettingsResult(QObject* parent = nullptr);

    QStringList ParityOptions() const;
    QList<int> dataBitsOptions() const;
    QStringList StopBitsOptions() const;
    int SelectedParityIndex() const;
    int SelectedDataBits() const;
    int SelectedStopBitsIndex() const;
    bool DialogResult() const;

    // The values the dialog opens with; the result until "确定".
    Q_INVOKABLE void begin(int parityIndex, int dataBits, int stopBitsIndex);
    // The row of dataBits in dataBitsOptions, -1 if not listed.
    Q_INVOKABLE int dataBitsRow(int dataBits) const;
    // "数据位: 8, 校验: 无校验, 停止位: 1 位"; a part without a selection stays empty.
    Q_INVOKABLE QString previewText(int parityRow, int dataBitsRow, int stopBitsRow) const;
    // "确定": takes the selected rows (a field without a selection keeps its value).
    Q_INVOKABLE void accept(int parityRow, int dataBitsRow, int stopBitsRow);
    // "取消".
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    const QStringList _parityOptions;
    const QList<int> _dataBitsOptions;
    const QStringList _stopBitsOptions;
    int _selectedParityIndex = 0;
    int _selectedDataBits = 8;
    int _selectedStopBitsIndex = 0;
    bool _dialogResult = false;
};

} // namespace Velmora::Views
