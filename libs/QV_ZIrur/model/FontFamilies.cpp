// The stand-in families for fonts a document names (see FontFamilies.h).
#include "model/FontFamilies.h"

#include <array>
#include <utility>

namespace qv::zirur {

namespace {

constexpr char cSerif[] = "Liberation Serif";
constexpr char cSans[] = "Liberation Sans";
constexpr char cMono[] = "Liberation Mono";
constexpr char cCjk[] = "WenQuanYi Micro Hei";

// Families of the common word processors and their metric-compatible twins
// (fonts-liberation2, fonts-crosextra-carlito and -caladea); the East Asian
// families have no twin of the same widths, but one font that covers them
// keeps their text in one face (fonts-wqy-microhei).
constexpr std::array<std::pair<const char *, const char *>, 32> cTwins{{
    {"Times New Roman", cSerif},
    {"Times", cSerif},
    {"Tms Rmn", cSerif},
    {"Times New Roman CE", cSerif},
    {"Times New Roman CYR", cSerif},
    {"Times New Roman Greek", cSerif},
    {"Arial", cSans},
    {"Helvetica", cSans},
    {"Helv", cSans},
    {"Arial MT", cSans},
    {"Arial CE", cSans},
    {"Arial CYR", cSans},
    {"Arial Unicode MS", cSans},
    {"Courier New", cMono},
    {"Courier", cMono},
    {"Courier New CE", cMono},
    {"Calibri", "Carlito"},
    {"Calibri Light", "Carlito"}, // a lighter Calibri: Carlito is the nearest
    {"Cambria", "Caladea"},
    {"Cambria Math", "Caladea"},
    {"MS Mincho", cCjk},
    {"MS PMincho", cCjk},
    {"MS Gothic", cCjk},
    {"MS PGothic", cCjk},
    {"Meiryo", cCjk},
    {"Yu Gothic", cCjk},
    {"SimSun", cCjk},
    {"SimHei", cCjk},
    {"MingLiU", cCjk},
    {"PMingLiU", cCjk},
    {"Malgun Gothic", cCjk},
    {"Batang", cCjk},
}};

const char *kindTwin(TFontKind kind) {
    switch (kind) {
    case TFontKind::Roman:
        return cSerif;
    case TFontKind::Swiss:
        return cSans;
    case TFontKind::Modern:
        return cMono;
    default:
        return nullptr; // script and decorative faces: fontconfig's choice
    }
}

void addFamily(QStringList &families, const QString &family) {
    if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive))
        families.append(family);
}

} // namespace

QString twinFamily(const QString &family) {
    const QString name = family.trimmed();
    for (const auto &[original, twin] : cTwins)
        if (name.compare(QLatin1String(original), Qt::CaseInsensitive) == 0)
            return QLatin1String(twin);
    return {};
}

QStringList fontFamilies(const QString &name, const QString &alternative, TFontKind kind) {
    QStringList families;
    if (name.trimmed().isEmpty() && alternative.trimmed().isEmpty()) {
        if (const char *generic = kindTwin(kind))
            return {QLatin1String(generic)};
        return fontFamilies(QLatin1String(cDefaultFamily), {}, TFontKind::Roman);
    }
    addFamily(families, name.trimmed());
    addFamily(families, twinFamily(name));
    addFamily(families, alternative.trimmed());
    addFamily(families, twinFamily(alternative));
    if (const char *generic = kindTwin(kind))
        addFamily(families, QLatin1String(generic));
    return families;
}

QFont defaultDocumentFont() {
    QFont font;
    font.setFamilies(fontFamilies({}));
    font.setPointSizeF(cDefaultPointSize);
    return font;
}

} // namespace qv::zirur
