#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Velmora::Views {

// The font families the views use, resolved once against the installed fonts.
class ViewFonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The application's text font: Inter when installed.
    Q_PROPERTY(QString textFamily READ textFamily CONSTANT)
    // The log list's font: the first installed of Consolas and Courier New, else the system's
    // fixed-pitch font.
    Q_PROPERTY(QString logFamily READ logFamily CONSTANT)
    // The charts' default font: one that can draw Chinese; empty when none is installed.
    Q_PROPERTY(QString chartFamily READ chartFamily CONSTANT)
public:
    explicit ViewFonts(QObject* parent = nullptr);

    static QString textFamily();
    static QString logFamily();
    static QString chartFamily();

    // An installed family whose own glyphs include the character, or an empty text.
    // Families made for Simplified Chinese and plain sans faces come first.
    static QString findFamilyFor(char32_t character);
};

} // namespace Velmora::Views
