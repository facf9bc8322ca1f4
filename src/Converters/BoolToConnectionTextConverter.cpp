#include "Converters/BoolToConnectionTextConverter.h"

#include "Converters/NotImplementedError.h"

namespace Velmora::Converters {

BoolToConnectionTextConverter::BoolToConnectionTextConverter(QObject* parent)
    : QObject(parent)
{
}

QVariant BoolToConnectionTextConverter::Convert(const QVariant& value, int, const QVariant&, const QLocale&) const
{
    // Only a real boolean true counts; a text "true" or a number is not a connection state.
    const bool connected = value.typeId() == QMetaType::Bool && value.toBool();
    return connected ? QStringLiteral("断开连接") : QStringLiteral("连接");
}

QVariant BoolToConnectionTextConverter::ConvertBack(const QVariant&, int, const QVariant&, const QLocale&) const
{
    throw NotImplementedError();
}

} // namespace Velmora::Converters
