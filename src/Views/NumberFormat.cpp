/*
 * Formats and parses numbers for QML. Output uses the default locale without group separators.
 * Parsing tries that locale first, then the C locale.
 */
#include "Views/NumberFormat.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Velmora::Views {

NumberFormat::NumberFormat(QObject* parent)
    : QObject(parent)
{
}

QString NumberFormat::fixed(double value, int decimals)
{
    // NaN gets its own fixed text, whatever the locale would render.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

double NumberFormat::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    // This lets a '.' decimal point still parse under a decimal-comma locale: "45.3" fails the
    // first try, then the C locale reads 45.3.
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

} // namespace Velmora::Views
