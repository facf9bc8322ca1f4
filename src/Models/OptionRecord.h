#pragma once

#include <QHashFunctions>
#include <QString>

#include <utility>

namespace Velmora::Models {

// What the three option records share: a device code with the text a list shows for it,
// immutable. Each record derives from OptionRecord<itself>, declares its own gadget (moc cannot
// read a template) and names its code member in CodeName, so records of different types never
// compare and print their own member name.
template <typename Record>
class OptionRecord
{
public:
    QString DisplayName() const { return _displayName; }

    // Member-by-member form, e.g. "Index = 1, DisplayName = x".
    QString ToDebugString() const
    {
        return QLatin1String(Record::CodeName) + QStringLiteral(" = ") + QString::number(_code)
            + QStringLiteral(", DisplayName = ") + _displayName;
    }
    void Deconstruct(int& code, QString& displayName) const
    {
        code = _code;
        displayName = _displayName;
    }

    // Texts compare unit by unit, and a null text differs from an empty one.
    friend bool operator==(const Record& a, const Record& b)
    {
        return a._code == b._code && a._displayName.isNull() == b._displayName.isNull()
            && a._displayName == b._displayName;
    }
    friend bool operator!=(const Record& a, const Record& b) { return !(a == b); }
    friend size_t qHash(const Record& o, size_t seed = 0) noexcept { return qHashMulti(seed, o._code, o._displayName); }

protected:
    OptionRecord() = default; // for QVariant / QMetaType only
    OptionRecord(int code, QString displayName) : _code(code), _displayName(std::move(displayName)) {}

    int Code() const { return _code; }

private:
    int _code = 0;
    QString _displayName;
};

} // namespace Velmora::Models
