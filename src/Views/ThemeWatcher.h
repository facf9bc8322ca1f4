#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Velmora::Views {

// Whether the desktop asks for a dark look. Qt 6.4 does not report the desktop's colour scheme
// on Linux, so this reads the freedesktop appearance portal ("color-scheme": 1 dark, 2 light)
// and follows its changes; without an answer it falls back to the platform palette, which is
// light unless a platform theme says otherwise.
class ThemeWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
public:
    explicit ThemeWatcher(QObject* parent = nullptr);
    ThemeWatcher(QDBusConnection bus, QObject* parent);

    bool isDark() const;

    // The portal's colour-scheme values.
    enum ColorScheme { NoPreference = 0, PreferDark = 1, PreferLight = 2, Unknown = -1 };
    static bool paletteIsDark();

Q_SIGNALS:
    void isDarkChanged();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& message);

private:
    void apply(int scheme);

    QDBusConnection _bus;
    bool _isDark = false;
};

} // namespace Velmora::Views
