/*
 * Picks the font families the views use and caches each in a function-local static, so the font
 * database is searched once per family. The text and log fonts fall back to the system's general
 * and fixed fonts. The chart font comes from findFamilyFor, which checks Simplified Chinese
 * families in ranked order before trying the other installed families.
 */
#include "Views/ViewFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>

namespace Velmora::Views {

ViewFonts::ViewFonts(QObject* parent)
    : QObject(parent)
{
}

QString ViewFonts::textFamily()
{
    // Computed on the first call only; a font installed later is not picked up.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        return QFontDatabase::hasFamily(inter) ? inter : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString ViewFonts::logFamily()
{
    static const QString family = [] {
        for (const QString& candidate : {QStringLiteral("Consolas"), QStringLiteral("Courier New")}) {
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QString ViewFonts::chartFamily()
{
    // U+6E7F is the first character of the charts' Chinese titles.
    static const QString family = findFamilyFor(U'\u6E7F');
    return family;
}

QString ViewFonts::findFamilyFor(char32_t character)
{
    // fontconfig aliases ("Sans Serif") and scalable faces only: the family itself must hold the glyph.
    auto holds = [character](const QString& family) {
        QFont font(family);
        // NoFontMerging stops Qt from borrowing the glyph from a fallback family, so the check
        // sees only this family's own glyphs.
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font);
        // A different familyName means another face was substituted for the requested name, as
        // happens for aliases, so that name is rejected.
        return raw.isValid() && raw.familyName() == family && raw.supportsCharacter(character);
    };
    auto rank = [](const QString& family) {
        // Lower scores come first. A sans face marked SC or CN scores 0, an unmarked sans face 1,
        // a marked Serif or Mono face 2, and an unmarked Serif face 3.
        int score = 0;
        if (family.contains(QLatin1String("Serif")) || family.contains(QLatin1String("Mono")))
            score += 2;
        if (!family.contains(QLatin1String(" SC")) && !family.contains(QLatin1String("CN")))
            score += 1;
        return score;
    };
    QStringList candidates = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // stable_sort keeps the database's order among families with equal scores.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&rank](const QString& a, const QString& b) { return rank(a) < rank(b); });
    for (const QString& family : std::as_const(candidates)) {
        if (holds(family))
            return family;
    }
    // Some fonts cover the character without declaring the writing system.
    for (const QString& family : QFontDatabase::families()) {
        // Families already tried in the first pass are skipped.
        if (!candidates.contains(family) && holds(family))
            return family;
    }
    // An empty name when no family holds the character; chartFamily then caches that empty result.
    return {};
}

} // namespace Velmora::Views
