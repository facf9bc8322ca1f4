#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <utility>

namespace Velmora::Models {

// A parity code (0 none, 1 odd, 2 even; register PARITY) with its display text.
// Immutable; its text form is DisplayName alone, so lists show just that.
class ParityOption
{
    Q_GADGET
    Q_PROPERTY(int Value READ Value CONSTANT)
    Q_PROPERTY(QString DisplayName READ DisplayName CONSTANT)
public:
    ParityOption() = default; // for QVariant / QMetaType only
    ParityOption(int value, QString displayName) : _value(value), _displayName(std::move(displayName)) {}

    int Value() const { return _value; }
    QString DisplayName() const { return _displayName; }

    Q_INVOKABLE QString toString() const { return _displayName; }
    // Member-by-member form, e.g. "Value = 1, DisplayName = x".
    QString ToDebugString() const
    {
        return QStringLiteral("Value = ") + QString::number(_value) + QStringLiteral(", DisplayName = ") + _displayName;
    }
    void Deconstruct(int& value, QString& displayName) const
    {
        value = _value;
        displayName = _displayName;
    }

    // Texts compare unit by unit, and a null text differs from an empty one.
    friend bool operator==(const ParityOption& a, const ParityOption& b)
    {
        return a._value == b._value && a._displayName.isNull() == b._displayName.isNull()
            && a._displayName == b._displayName;
    }
    friend bool operator!=(const ParityOption& a, const ParityOption& b) { return !(a == b); }
    friend size_t qHash(const ParityOption& o, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, o._value, o._displayName);
    }

private:
    int _value = 0;
    QString _displayName;
};

} // namespace Velmora::Models

Q_DECLARE_METATYPE(Velmora::Models::ParityOption)
