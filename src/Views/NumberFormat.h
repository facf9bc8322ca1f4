#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Velmora::Views {

// Numbers as the views show and read them: fixed decimals in the current locale, no digit grouping.
class NumberFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit NumberFormat(QObject* parent = nullptr);

    // 45.3 with 1 decimal -> "45.3" ("45,3" under a locale with a decimal comma).
    Q_INVOKABLE static QString fixed(double value, int decimals);
    // The number in a text typed in the current locale (or with a '.' decimal point); NaN if none.
    Q_INVOKABLE static double parse(const QString& text);
};

} // namespace Velmora::Views
