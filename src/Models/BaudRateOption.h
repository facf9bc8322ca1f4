#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <utility>

namespace Velmora::Models {

// A baud-rate index (0..7, register BAUD_RATE) with the text a list shows for it.
// Immutable; its text form is DisplayName alone, so lists show just that.
class BaudRateOption
{
    Q_GADGET
    Q_PROPERTY(int Index READ Index CONSTANT)
    Q_PROPERTY(QString DisplayName READ DisplayName CONSTANT)
public:
    BaudRateOption() = default; // for QVariant / QMetaType only
    BaudRateOption(int index, QString displayName) : _index(index), _displayName(std::move(displayName)) {}

    int Index() const { return _index; }
    QString DisplayName() const { return _displayName; }

    Q_INVOKABLE QString toString() const { return _displayName; }
    // Member-by-member form, e.g. "Index = 1, DisplayName = x".
    QString ToDebugString() const
    {
        return QStringLiteral("Index = ") + QString::number(_index) + QStringLiteral(", DisplayName = ") + _displayName;
    }
    void Deconstruct(int& index, QString& displayName) const
    {
        index = _index;
        displayName = _displayName;
    }

    // Texts compare unit by unit, and a null text differs from an empty one.
    friend bool operator==(const BaudRateOption& a, const BaudRateOption& b)
    {
        return a._index == b._index && a._displayName.isNull() == b._displayName.isNull()
            && a._displayName == b._displayName;
    }
    friend bool operator!=(const BaudRateOption& a, const BaudRateOption& b) { return !(a == b); }
    friend size_t qHash(const BaudRateOption& o, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, o._index, o._displayName);
    }

private:
    int _index = 0;
    QString _displayName;
};

} // namespace Velmora::Models

Q_DECLARE_METATYPE(Velmora::Models::BaudRateOption)
