#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <type_traits>

namespace Velmora::ViewModels {

// Equality used by observable setters: a setter that gets an "equal" value does nothing.
namespace PropertyEquality {
// Exact UTF-16 units; a null (absent) text equals only another null text.
inline bool same(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}
// Numeric equality, so 0 == -0, and two NaNs count as equal.
inline bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
// Integers and booleans by value; lists and objects are held by pointer, so by identity.
template <typename T>
    requires(!std::is_floating_point_v<T>)
bool same(const T& a, const T& b)
{
    return a == b;
}
} // namespace PropertyEquality

// Base of the view-models: the setter rule of observable properties.
// Compare, raise <Name>Changing, store, run the change hook, raise <Name>Changed;
// all synchronous on the setting thread.
class ViewModelBase : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the view-models.")
public:
    explicit ViewModelBase(QObject* parent = nullptr);
    ~ViewModelBase() override;

Q_SIGNALS:
    // Generic notifications carrying the property's name, raised around the per-property ones.
    void PropertyChanging(const QString& propertyName);
    void PropertyChanged(const QString& propertyName);

protected:
    virtual void OnPropertyChanging(const char* propertyName);
    virtual void OnPropertyChanged(const char* propertyName);

    template <typename T, typename Self, typename Hook>
    bool SetProperty(T& field, const T& value, const char* name, Self* self, void (Self::*changing)(),
                     void (Self::*changed)(), Hook&& hook)
    {
        if (PropertyEquality::same(field, value))
            return false;
        OnPropertyChanging(name);
        (self->*changing)();
        field = value;
        hook(field);
        OnPropertyChanged(name);
        (self->*changed)();
        return true;
    }

    template <typename T, typename Self>
    bool SetProperty(T& field, const T& value, const char* name, Self* self, void (Self::*changing)(),
                     void (Self::*changed)())
    {
        return SetProperty(field, value, name, self, changing, changed, [](const T&) {});
    }
};

} // namespace Velmora::ViewModels

// One line per observable property: Q_PROPERTY, getter, setter following the rule above,
// and the <Name>Changing / <Name>Changed signals. The backing field is declared by the class.
#define VELMORA_OBSERVABLE(Type, Name, field)                                                            \
    Q_PROPERTY(Type Name READ Name WRITE set##Name NOTIFY Name##Changed)                                 \
public:                                                                                                  \
    Type Name() const { return field; }                                                                  \
    void set##Name(const Type& value)                                                                    \
    {                                                                                                    \
        using Self_ = std::remove_pointer_t<decltype(this)>;                                             \
        SetProperty(field, value, #Name, this, &Self_::Name##Changing, &Self_::Name##Changed);           \
    }                                                                                                    \
    Q_SIGNAL void Name##Changing();                                                                      \
    Q_SIGNAL void Name##Changed();                                                                       \
                                                                                                         \
private:

// The same with a change hook On<Name>Changed(value), run after the store and before <Name>Changed.
#define VELMORA_OBSERVABLE_HOOKED(Type, Name, field)                                                     \
    Q_PROPERTY(Type Name READ Name WRITE set##Name NOTIFY Name##Changed)                                 \
public:                                                                                                  \
    Type Name() const { return field; }                                                                  \
    void set##Name(const Type& value)                                                                    \
    {                                                                                                    \
        using Self_ = std::remove_pointer_t<decltype(this)>;                                             \
        SetProperty(field, value, #Name, this, &Self_::Name##Changing, &Self_::Name##Changed,            \
                    [this](const Type& v) { On##Name##Changed(v); });                                    \
    }                                                                                                    \
    Q_SIGNAL void Name##Changing();                                                                      \
    Q_SIGNAL void Name##Changed();                                                                       \
                                                                                                         \
private:

// A get-only member set once by the constructor and never replaced.
#define VELMORA_READONLY(Type, Name, field)                                                              \
    Q_PROPERTY(Type Name READ Name NOTIFY Name##Changed)                                                 \
public:                                                                                                  \
    Type Name() const { return field; }                                                                  \
    Q_SIGNAL void Name##Changed();                                                                       \
                                                                                                         \
private:
