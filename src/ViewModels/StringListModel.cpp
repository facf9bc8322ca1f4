/*
 * Backs a QML list with a QStringList. Appending, removing the first row and clearing are reported
 * to views as row inserts or removals, and replacing the whole list is reported as a model reset.
 * Each of these raises countChanged afterwards, so the count property follows the rows.
 */
#include "ViewModels/StringListModel.h"

namespace Velmora::ViewModels {

StringListModel::StringListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int StringListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of an item. This flat list has none, so only the root
    // has rows.
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant StringListModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the list give an empty QVariant instead of indexing past the list.
    if (!index.isValid() || index.row() < 0 || index.row() >= _items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return _items.at(index.row());
    return {};
}

QHash<int, QByteArray> StringListModel::roleNames() const
{
    // Under both role names, QML sees the same text.
    return {{Qt::DisplayRole, "display"}, {Qt::EditRole, "modelData"}};
}

int StringListModel::count() const
{
    return int(_items.size());
}

QString StringListModel::at(int row) const
{
    return row >= 0 && row < _items.size() ? _items.at(row) : QString();
}

int StringListModel::indexOf(const QString& text) const
{
    // Gives -1 when the text is absent; for duplicates, the first match.
    return int(_items.indexOf(text));
}

const QStringList& StringListModel::toStringList() const
{
    return _items;
}

void StringListModel::append(const QString& text)
{
    const int row = int(_items.size());
    beginInsertRows({}, row, row);
    _items.append(text);
    endInsertRows();
    Q_EMIT countChanged();
}

void StringListModel::removeFirst()
{
    // An empty list returns early, because removing rows 0..-1 is an invalid range to report.
    if (_items.isEmpty())
        return;
    beginRemoveRows({}, 0, 0);
    _items.removeFirst();
    endRemoveRows();
    Q_EMIT countChanged();
}

void StringListModel::clear()
{
    if (_items.isEmpty())
        return;
    // This removes rows 0 to size-1, so three items are reported as the rows 0..2.
    beginRemoveRows({}, 0, int(_items.size()) - 1);
    _items.clear();
    endRemoveRows();
    Q_EMIT countChanged();
}

void StringListModel::setStrings(const QStringList& texts)
{
    beginResetModel();
    _items = texts;
    endResetModel();
    Q_EMIT countChanged();
}

} // namespace Velmora::ViewModels
