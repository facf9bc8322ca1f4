/*
 * Tracks whether the views should be dark by asking the desktop's settings portal over D-Bus. The
 * constructor subscribes to SettingChanged and makes one blocking Read of the colour scheme. Later
 * signals for that key pass through SchemeFrom and DarkFor into apply, which emits isDarkChanged
 * only on a real change. When the bus is not connected, the Read fails or the value is not
 * recognised, the platform palette decides.
 */
#include "Views/ThemeWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace Velmora::Views {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");
// Long enough for a running portal, short enough not to hold up the start when none answers.
constexpr int ReadTimeoutMs = 1000;

// The portal's Read wraps the value in one variant more than the setting itself.
int SchemeFrom(QVariant value)
{
    // Unwraps every QDBusVariant layer, so a Read reply and a SettingChanged value both reach the
    // plain number however deeply they are wrapped.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // Values outside 0..2, or values that are not numbers, become Unknown, which DarkFor treats
    // like no preference.
    return ok && scheme <= 2 ? int(scheme) : ThemeWatcher::Unknown;
}

// An explicit answer wins; "no preference" and silence leave it to the platform palette.
bool DarkFor(int scheme)
{
    if (scheme == ThemeWatcher::PreferDark || scheme == ThemeWatcher::PreferLight)
        return scheme == ThemeWatcher::PreferDark;
    return ThemeWatcher::paletteIsDark();
}

} // namespace

ThemeWatcher::ThemeWatcher(QObject* parent)
    : ThemeWatcher(QDBusConnection::sessionBus(), parent)
{
}

ThemeWatcher::ThemeWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , _bus(std::move(bus))
{
    int scheme = Unknown;
    // Connecting before the Read leaves no gap in which a change could go unnoticed.
    if (_bus.isConnected()) {
        _bus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage)));
        QDBusMessage read = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface,
                                                           QStringLiteral("Read"));
        read << AppearanceNamespace << ColorSchemeKey;
        // Blocks for up to ReadTimeoutMs; an error reply or a reply without arguments leaves
        // scheme at Unknown.
        const QDBusMessage reply = _bus.call(read, QDBus::Block, ReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            scheme = SchemeFrom(reply.arguments().constFirst());
    }
    _isDark = DarkFor(scheme);
}

bool ThemeWatcher::isDark() const
{
    return _isDark;
}

// Light text on a dark window means a dark palette: white WindowText over a near-black Window
// gives the text the higher lightness. Without a QGuiApplication there is no palette, so the
// answer is light.
bool ThemeWatcher::paletteIsDark()
{
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

void ThemeWatcher::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The portal signals each setting change as namespace, key and value; only the appearance
    // colour scheme is acted on.
    if (arguments.size() == 3 && arguments.at(0).toString() == AppearanceNamespace
        && arguments.at(1).toString() == ColorSchemeKey)
        apply(SchemeFrom(arguments.at(2)));
}

void ThemeWatcher::apply(int scheme)
{
    const bool dark = DarkFor(scheme);
    // Comparing first keeps repeated signals with the same effect from emitting isDarkChanged.
    if (dark == _isDark)
        return;
    _isDark = dark;
    Q_EMIT isDarkChanged();
}

} // namespace Velmora::Views
