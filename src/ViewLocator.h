#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class QQmlEngine;

namespace Velmora {

// Finds the view of a view-model by naming convention: the view-model's full type name with
// every "ViewModel" replaced by "View" (Velmora.ViewModels.FooViewModel -> Velmora.Views.FooView),
// looked up as a QML file below the views' root (Velmora.Views.FooView -> <root>/Views/FooView.qml).
class ViewLocator
{
public:
    explicit ViewLocator(QQmlEngine* engine, QUrl root = QUrl(QStringLiteral("qrc:/Velmora/")));

    // The view for param, or a text item reading "Not Found: <name>"; nullptr for nullptr.
    // The caller owns the result.
    QObject* Build(QObject* param) const;
    // True exactly for view-models.
    bool Match(const QVariant& data) const;
    bool Match(const QObject* data) const;

    // The dotted view name derived from an object's type, e.g. Velmora.Views.MainWindowView.
    static QString ViewNameFor(const QObject* param);

private:
    QUrl ViewUrl(const QString& viewName) const;
    QObject* NotFound(const QString& viewName) const;

    QQmlEngine* _engine;
    QUrl _root;
};

} // namespace Velmora
