#pragma once

#include "Models/OptionRecord.h"

#include <QMetaType>
#include <QObject>

namespace Velmora::Models {

// A baud-rate index (0..7, register BAUD_RATE) with the text a list shows for it.
// Its text form is DisplayName alone, so lists show just that.
class BaudRateOption : public OptionRecord<BaudRateOption>
{
    Q_GADGET
    Q_PROPERTY(int Index READ Index CONSTANT)
    Q_PROPERTY(QString DisplayName READ DisplayName CONSTANT)
public:
    static constexpr const char* CodeName = "Index";

    BaudRateOption() = default; // for QVariant / QMetaType only
    BaudRateOption(int index, QString displayName) : OptionRecord(index, std::move(displayName)) {}

    int Index() const { return Code(); }
    Q_INVOKABLE QString toString() const { return DisplayName(); }
};

} // namespace Velmora::Models

Q_DECLARE_METATYPE(Velmora::Models::BaudRateOption)
