// The stand-in families for fonts a document names (see FontFamilies.h).
#include "model/FontFamilies.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QTextCharFormat>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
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
        return nullptr; // script and decorative faces have no twin
    }
}

void addFamily(QStringList &families, const QString &family) {
    if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive))
        families.append(family);
}

// The core fonts of PostScript printers, under the names documents use for
// them (compared as postScriptBase gives them).
constexpr std::array<const char *, 5> cCoreNames{"helvetica", "helv", "times", "tmsrmn", "courier"};

// A PostScript name's style after its hyphen is a weight, a slant or both
// ("Times-BoldItalic", "Courier-Oblique", "Bookman-DemiItalic").
constexpr std::array<const char *, 8> cPostScriptWeights{"",       "roman", "regular", "book",
                                                         "medium", "light", "demi",    "bold"};
constexpr std::array<const char *, 3> cPostScriptSlants{"", "italic", "oblique"};

// A name without letter case and spaces: "Times New Roman" is "timesnewroman".
QString squeezed(const QString &name) {
    QString out = name.toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

struct TNamedStyle {
    bool bold = false;
    bool italic = false;
};

// The style part of a PostScript name ("bolditalic"); nothing when it is no
// style. A demi face is its family's bold.
std::optional<TNamedStyle> postScriptStyle(QStringView style) {
    if (style.isEmpty())
        return std::nullopt;
    for (const char *weight : cPostScriptWeights) {
        if (!style.startsWith(QLatin1String(weight)))
            continue;
        const QStringView slant = style.mid(qsizetype(std::strlen(weight)));
        for (const char *known : cPostScriptSlants)
            if (slant == QLatin1String(known))
                return TNamedStyle{weight == std::string_view("bold") ||
                                       weight == std::string_view("demi"),
                                   !slant.isEmpty()};
    }
    return std::nullopt;
}

// A PostScript font name's family part and style ("TimesNewRomanPS-BoldMT"
// gives "timesnewroman" and bold, "ArialMT" "arial"); an empty family part
// when the name is no such form.
struct TPostScriptName {
    QString base;
    TNamedStyle style;
};

TPostScriptName postScriptName(const QString &family) {
    TPostScriptName parts;
    QString name = squeezed(family);
    const qsizetype hyphen = name.indexOf(QLatin1Char('-'));
    if (hyphen > 0) {
        QString style = name.mid(hyphen + 1);
        if (style.endsWith(QLatin1String("mt")))
            style.chop(2);
        const std::optional<TNamedStyle> named = postScriptStyle(style);
        if (!named)
            return {};
        parts.style = *named;
        name.truncate(hyphen);
    }
    for (const char *suffix : {"psmt", "mt", "ps"})
        if (name.endsWith(QLatin1String(suffix)) && name.size() > qsizetype(std::strlen(suffix))) {
            name.chop(qsizetype(std::strlen(suffix)));
            break;
        }
    if (name == squeezed(family))
        return {};
    parts.base = name;
    return parts;
}

QString postScriptBase(const QString &family) {
    return postScriptName(family).base;
}

const char *tableTwin(const QString &squeezedName) {
    for (const auto &[original, twin] : cTwins)
        if (squeezedName == squeezed(QLatin1String(original)))
            return twin;
    return nullptr;
}

// Helvetica, Times and Courier in any form, and any PostScript form of a
// family the table knows (Arial-BoldMT).
bool isCoreName(const QString &family) {
    const QString base = postScriptBase(family);
    const QString name = base.isEmpty() ? squeezed(family) : base;
    if (std::find_if(cCoreNames.begin(), cCoreNames.end(), [&](const char *core) {
            return name == QLatin1String(core);
        }) != cCoreNames.end())
        return true;
    return !base.isEmpty() && tableTwin(base);
}

// What a kept key or value costs, roughly, in bytes.
qsizetype keptBytes(bool) {
    return 1;
}
qsizetype keptBytes(const QString &text) {
    return 2 * text.size();
}
qsizetype keptBytes(const QStringList &texts) {
    qsizetype bytes = 0;
    for (const QString &text : texts)
        bytes += 64 + keptBytes(text);
    return bytes;
}

// What `make` gives for the key, made once per key and process (per call
// site: each lambda is a type of its own). Bounded by bytes, as family names
// come from files: past 256 KB the answers are forgotten.
template <typename Key, typename Make> auto resolvedOnce(const Key &key, Make make) {
    using Value = decltype(make());
    constexpr qsizetype cMaxKeptBytes = 256 * 1024;
    static QMutex mutex;
    static QHash<Key, Value> known;
    static qsizetype bytes = 0;
    {
        QMutexLocker lock(&mutex);
        const auto found = known.constFind(key);
        if (found != known.cend())
            return *found;
    }
    Value value = make();
    const qsizetype cost = 64 + keptBytes(key) + keptBytes(value);
    QMutexLocker lock(&mutex);
    if (cost > cMaxKeptBytes)
        return value;
    if (bytes + cost > cMaxKeptBytes) {
        known.clear();
        bytes = 0;
    }
    known.insert(key, value);
    bytes += cost;
    return value;
}

// Whether the family is installed as itself and its face can be embedded.
bool drawableAsItself(const QString &family) {
    return resolvedOnce(family, [&] {
        if (!QFontDatabase::hasFamily(family))
            return false;
        QFont font(family);
        font.setPixelSize(100);
        return faceEmbeddable(QRawFont::fromFont(font));
    });
}

// Qt's font database exists only with a running QGuiApplication; a reader
// may run before one (a converter's start, the fuzzers).
bool fontsKnown() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QString twinFamily(const QString &family) {
    const QString name = family.trimmed();
    if (const char *twin = tableTwin(squeezed(name)))
        return QLatin1String(twin);
    const QString base = postScriptBase(name);
    if (const char *twin = base.isEmpty() ? nullptr : tableTwin(base))
        return QLatin1String(twin);
    return {};
}

void applyNamedStyle(QTextCharFormat &format, const QString &family) {
    const TNamedStyle style = postScriptName(family.trimmed()).style;
    if (style.bold)
        format.setFontWeight(QFont::Bold);
    if (style.italic)
        format.setFontItalic(true);
}

bool faceEmbeddable(const QRawFont &font) {
    return font.isValid() && !font.fontTable("head").isEmpty() &&
           !font.fontTable("hhea").isEmpty() && !font.fontTable("hmtx").isEmpty() &&
           ((!font.fontTable("glyf").isEmpty() && !font.fontTable("loca").isEmpty()) ||
            !font.fontTable("CFF ").isEmpty());
}

QString drawnFamily(const QStringList &families) {
    if (!fontsKnown())
        return {};
    for (const QString &family : families)
        if (!isCoreName(family) && drawableAsItself(family))
            return family;
    return QLatin1String(cFallbackFamily);
}

QStringList drawableFamilies(const QStringList &families) {
    if (!fontsKnown())
        return families;
    // Asked per run by the PDF writer: each list is resolved once.
    return resolvedOnce(families, [&] {
        QStringList drawable;
        qsizetype i = 0;
        for (; i < families.size(); ++i) {
            const QString &family = families[i];
            if (!isCoreName(family) && drawableAsItself(family))
                break;
            if (!QFontDatabase::hasFamily(family))
                drawable.append(family);
        }
        if (i < families.size())
            drawable += families.mid(i);
        else
            drawable.append(QLatin1String(cFallbackFamily));
        return drawable;
    });
}

QStringList fontFamilies(const QString &name, const QString &alternative, TFontKind kind) {
    QStringList families;
    if (name.trimmed().isEmpty() && alternative.trimmed().isEmpty()) {
        if (const char *generic = kindTwin(kind))
            return drawableFamilies({QLatin1String(generic)});
        return fontFamilies(QLatin1String(cDefaultFamily), {}, TFontKind::Roman);
    }
    addFamily(families, name.trimmed());
    addFamily(families, twinFamily(name));
    addFamily(families, alternative.trimmed());
    addFamily(families, twinFamily(alternative));
    if (const char *generic = kindTwin(kind))
        addFamily(families, QLatin1String(generic));
    return drawableFamilies(families);
}

QFont defaultDocumentFont() {
    QFont font;
    font.setFamilies(fontFamilies({}));
    font.setPointSizeF(cDefaultPointSize);
    return font;
}

} // namespace qv::zirur
