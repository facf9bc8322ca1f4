/*
 * Turns a view-model object into a view. ViewNameFor derives a dotted name from the object's
 * runtime class, ViewUrl maps names in the Velmora namespace onto an existing QML file below the
 * root, and Build instantiates that file through the engine. Build falls back to NotFound's text
 * item when any step fails. Both kinds of result are set to C++ ownership, so the QML engine's
 * garbage collector leaves their deletion to the caller.
 */
#include "ViewLocator.h"

#include "ViewModels/ViewModelBase.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlFile>

namespace Velmora {

ViewLocator::ViewLocator(QQmlEngine* engine, QUrl root)
    : _engine(engine)
    , _root(std::move(root))
{
}

QString ViewLocator::ViewNameFor(const QObject* param)
{
    if (!param)
        return {};
    // className() of a namespaced class contains "::", so both replacements apply to every
    // occurrence, case-sensitively.
    QString name = QString::fromLatin1(param->metaObject()->className());
    name.replace(QStringLiteral("::"), QStringLiteral("."));
    name.replace(QStringLiteral("ViewModel"), QStringLiteral("View"), Qt::CaseSensitive);
    return name;
}

QUrl ViewLocator::ViewUrl(const QString& viewName) const
{
    // Only the program's own namespace maps onto files below the root.
    static const QString prefix = QStringLiteral("Velmora.");
    if (!viewName.startsWith(prefix))
        return {};
    QString relative = viewName.mid(prefix.size());
    relative.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The root needs its trailing slash: "Views/FooView.qml" resolved against qrc:/Velmora/ gives
    // qrc:/Velmora/Views/FooView.qml.
    const QUrl url = _root.resolved(QUrl(relative + QStringLiteral(".qml")));
    const QString file = QQmlFile::urlToLocalFileOrQrc(url);
    // URLs that are neither local nor qrc give an empty path, so only files that really exist are
    // offered.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    return url;
}

QObject* ViewLocator::Build(QObject* param) const
{
    if (!param)
        return nullptr;
    const QString viewName = ViewNameFor(param);
    const QUrl url = ViewUrl(viewName);
    if (url.isValid() && _engine) {
        // Any load error leaves the component not ready, and Build falls through to NotFound.
        QQmlComponent component(_engine, url);
        if (component.isReady()) {
            if (QObject* view = component.create()) {
                QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
                return view;
            }
        }
    }
    return NotFound(viewName);
}

QObject* ViewLocator::NotFound(const QString& viewName) const
{
    if (!_engine)
        return nullptr;
    QQmlComponent component(_engine);
    // An inline Text item with an empty URL.
    component.setData("import QtQuick\nText {}\n", QUrl());
    QObject* text = component.create();
    if (text) {
        QQmlEngine::setObjectOwnership(text, QQmlEngine::CppOwnership);
        text->setProperty("text", QStringLiteral("Not Found: ") + viewName);
    }
    return text;
}

bool ViewLocator::Match(const QObject* data) const
{
    return qobject_cast<const ViewModels::ViewModelBase*>(data) != nullptr;
}

bool ViewLocator::Match(const QVariant& data) const
{
    // Only variants holding a QObject pointer are considered; anything else is rejected without
    // conversion.
    if (!data.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return false;
    return Match(data.value<QObject*>());
}

} // namespace Velmora
