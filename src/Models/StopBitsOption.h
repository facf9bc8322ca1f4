#pragma once

#include "Models/OptionRecord.h"

#include <QMetaType>
#include <QObject>

namespace Velmora::Models {

// A stop-bit count (1 or 2; register STOP_BITS) with its display text.
// Its text form is DisplayName alone, so lists show just that.
class StopBitsOption : public OptionRecord<StopBitsOption>
{
    Q_GADGET
    Q_PROPERTY(int Value READ Value CONSTANT)
    Q_PROPERTY(QString DisplayName READ DisplayName CONSTANT)
public:
    static constexpr const char* CodeName = "Value";

    StopBitsOption() = default; // for QVariant / QMetaType only
    StopBitsOption(int value, QString displayName) : OptionRecord(value, std::move(displayName)) {}

    int Value() const { return Code(); }
    Q_INVOKABLE QString toString() const { return DisplayName(); }
};

} // namespace Velmora::Models

Q_DECLARE_METATYPE(Velmora::Models::StopBitsOption)
