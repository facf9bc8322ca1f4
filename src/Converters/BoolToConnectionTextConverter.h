#pragma once

#include <QLocale>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Velmora::Converters {

// Text of a connect button for a connection state: "断开连接" for true, "连接" for anything else.
// QML creates it as `BoolToConnectionTextConverter {}` and calls Convert(value).
class BoolToConnectionTextConverter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BoolToConnectionTextConverter(QObject* parent = nullptr);

    Q_INVOKABLE QVariant Convert(const QVariant& value, int targetType = 0, const QVariant& parameter = {},
                                 const QLocale& culture = QLocale()) const;
    // One-way only: always throws NotImplementedError. Not invokable from QML, where an
    // exception could not be caught.
    QVariant ConvertBack(const QVariant& value, int targetType = 0, const QVariant& parameter = {},
                         const QLocale& culture = QLocale()) const;
};

} // namespace Velmora::Converters
