#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace Velmora::ViewModels {

// An observable list of texts for the views: rows are inserted and removed one by one,
// so a view updates incrementally instead of reloading the whole list.
class StringListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("View-models own their lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit StringListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    Q_INVOKABLE QString at(int row) const;
    Q_INVOKABLE int indexOf(const QString& text) const;
    const QStringList& toStringList() const;

    void append(const QString& text);
    void removeFirst();
    void clear();
    void setStrings(const QStringList& texts);

Q_SIGNALS:
    void countChanged();

private:
    QStringList _items;
};

} // namespace Velmora::ViewModels
