#pragma once

#include "Models/OptionRecord.h"

#include <QMetaType>
#include <QObject>

namespace Velmora::Models {

// A parity code (0 none, 1 odd, 2 even; register PARITY) with its display text.
// Its text form is DisplayName alone, so lists show just that.
class ParityOption : public OptionRecord<ParityOption>
{
    Q_GADGET
    Q_PROPERTY(int Value READ Value CONSTANT)
    Q_PROPERTY(QString DisplayName READ DisplayName CONSTANT)
public:
    static constexpr const char* CodeName = "Value";

    ParityOption() = default; // for QVariant / QMetaType only
    ParityOption(int value, QString displayName) : OptionRecord(value, std::move(displayName)) {}

    int Value() const { return Code(); }
    Q_INVOKABLE QString toString() const { return DisplayName(); }
};

} // namespace Velmora::Models

Q_DECLARE_METATYPE(Velmora::Models::ParityOption)
