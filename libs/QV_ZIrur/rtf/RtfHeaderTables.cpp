// Reading the header tables and answering from them (see RtfHeaderTables.h).
#include "rtf/RtfHeaderTables.h"

#include "model/FontFamilies.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/CodePage.h"

#include <algorithm>

namespace qv::zirur::rtf {

namespace {

// List and numbering texts are short; longer ones are cut.
constexpr qsizetype cMaxLevelText = 256;
constexpr qsizetype cMaxPnText = 64;
constexpr std::size_t cMaxPnDefs = 100000;

} // namespace

// --- fonts ------------------------------------------------------------------

int THeaderTables::lookUpCodePage(int font) {
    FCp.font = font;
    FCp.fontsVersion = FFontsVersion;
    FCp.document = FCodePage;
    const auto found = FFonts.constFind(font);
    FCp.value = found != FFonts.cend() && found->codePage != 0 ? found->codePage : FCodePage;
    FCp.singleByte = !TCodePageDecoder::isMultiByte(FCp.value);
    FCp.doubleByte = TCodePageDecoder::isLeadByte(FCp.value, 0x81) ? FCp.value : 0;
    return FCp.value;
}

bool THeaderTables::fontTableWord(TKw kw, int param) {
    FFamilies.clear();
    if (kw == TKw::K_f) {
        finishFont();
        FFontEntry = param;
        FFonts.insert(param, TFont{});
        ++FFontsVersion;
        return true;
    }
    if (kw == TKw::K_fcharset && FFontEntry >= 0) {
        const int cp = TCodePageDecoder::codePageOfCharset(param);
        if (cp != 0 || FFonts[FFontEntry].codePage == 0)
            FFonts[FFontEntry].codePage = cp;
        ++FFontsVersion;
    } else if (kw == TKw::K_cpg && FFontEntry >= 0 && param > 0) {
        FFonts[FFontEntry].codePage = param;
        ++FFontsVersion;
    } else if (FFontEntry >= 0) {
        return setFontKind(kw);
    }
    return false;
}

bool THeaderTables::setFontKind(TKw kw) {
    TFontKind kind = TFontKind::Unknown;
    switch (kw) {
    case TKw::K_froman:
        kind = TFontKind::Roman;
        break;
    case TKw::K_fswiss:
        kind = TFontKind::Swiss;
        break;
    case TKw::K_fmodern:
        kind = TFontKind::Modern;
        break;
    case TKw::K_fscript:
        kind = TFontKind::Script;
        break;
    case TKw::K_fdecor:
        kind = TFontKind::Decor;
        break;
    default:
        break; // \fnil, \ftech, \fbidi: no generic family to stand in
    }
    TFont &font = FFonts[FFontEntry];
    if (font.kind == kind)
        return false;
    font.kind = kind;
    return true;
}

bool THeaderTables::addFontAlternative(const QString &text) {
    FFamilies.clear();
    if (FFontEntry < 0 || !FFonts.contains(FFontEntry))
        return false;
    QString &alternative = FFonts[FFontEntry].alternative;
    for (const QChar c : text)
        if (c != QLatin1Char(';') && alternative.size() < 256)
            alternative += c;
    return true;
}

bool THeaderTables::addFontText(const QString &text) {
    bool changed = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';'))
            changed |= finishFont();
        else
            FFontName += c;
    }
    return changed;
}

bool THeaderTables::finishFont() {
    FFamilies.clear();
    bool changed = false;
    if (FFontEntry >= 0 && !FFontName.trimmed().isEmpty() && FFonts.contains(FFontEntry) &&
        FFonts[FFontEntry].name.isEmpty()) {
        FFonts[FFontEntry].name = FFontName.trimmed().left(256);
        ++FFontsVersion;
        changed = true;
    }
    FFontName.clear();
    return changed;
}

QStringList THeaderTables::fontFamilies(int font) const {
    const int entry = font >= 0 ? font : FDefaultFont;
    const auto known = FFamilies.constFind(entry);
    if (known != FFamilies.cend())
        return *known;
    const auto found = FFonts.constFind(entry);
    return *FFamilies.insert(
        entry,
        found == FFonts.cend()
            ? qv::zirur::fontFamilies({})
            : qv::zirur::fontFamilies(found->name, found->alternative.trimmed(), found->kind));
}

QString THeaderTables::fontName(int font) const {
    const auto found = FFonts.constFind(font >= 0 ? font : FDefaultFont);
    return found != FFonts.cend() ? found->name : QString();
}

// --- colours ----------------------------------------------------------------

void THeaderTables::beginColors() {
    FColors.clear();
    FRed = FGreen = FBlue = -1;
}

void THeaderTables::colorWord(TKw kw, int param) {
    if (kw == TKw::K_red)
        FRed = std::clamp(param, 0, 255);
    else if (kw == TKw::K_green)
        FGreen = std::clamp(param, 0, 255);
    else if (kw == TKw::K_blue)
        FBlue = std::clamp(param, 0, 255);
}

bool THeaderTables::addColorText(const QString &text) {
    bool changed = false;
    for (const QChar c : text) {
        if (c != QLatin1Char(';'))
            continue;
        // An entry without components is "auto": the default colour.
        changed = true;
        FColors.append(FRed < 0 && FGreen < 0 && FBlue < 0
                           ? QColor()
                           : QColor(std::max(FRed, 0), std::max(FGreen, 0), std::max(FBlue, 0)));
        FRed = FGreen = FBlue = -1;
    }
    return changed;
}

// --- lists ------------------------------------------------------------------

void THeaderTables::openList(int depth) {
    FListRead.list = TListDef{};
    FListRead.listDepth = depth;
}

void THeaderTables::openLevel(int depth) {
    if (FListRead.listDepth < 0)
        return;
    FListRead.level = TListLevel{};
    FListRead.levelDepth = depth;
}

void THeaderTables::openOverride(int depth) {
    FListRead.overrideDepth = depth;
    FListRead.overrideList = FListRead.overrideLs = 0;
}

void THeaderTables::listTableWord(TKw kw, int param) {
    TListReading &r = FListRead;
    if (r.levelDepth >= 0) {
        if (kw == TKw::K_levelnfc || kw == TKw::K_levelnfcn)
            r.level.format = param;
        else if (kw == TKw::K_levelstartat)
            r.level.start = std::clamp(param, 0, cMaxListStart);
        else if (kw == TKw::K_li || kw == TKw::K_lin)
            r.level.left = units::clampTwips(param);
        else if (kw == TKw::K_fi)
            r.level.first = units::clampTwips(param);
    } else if (kw == TKw::K_listid) {
        if (r.overrideDepth >= 0)
            r.overrideList = param;
        else if (r.listDepth >= 0)
            r.list.id = param;
    } else if (kw == TKw::K_ls && r.overrideDepth >= 0) {
        r.overrideLs = param;
    }
}

void THeaderTables::addLevelText(const QString &text) {
    if (FListRead.level.text.size() < cMaxLevelText)
        FListRead.level.text += text;
}

void THeaderTables::closeListGroup(int depth) {
    TListReading &r = FListRead;
    if (r.levelDepth == depth) {
        if (r.list.levels.size() < 9)
            r.list.levels.append(r.level);
        r.level = TListLevel{};
        r.levelDepth = -1;
    }
    if (r.listDepth == depth) {
        FLists.insert(r.list.id, r.list);
        r.list = TListDef{};
        r.listDepth = -1;
        ++FListsVersion;
    }
    if (r.overrideDepth == depth) {
        if (r.overrideLs != 0)
            FOverrides.insert(r.overrideLs, r.overrideList);
        ++FListsVersion;
        r.overrideDepth = -1;
    }
}

// --- legacy numbering -------------------------------------------------------

int THeaderTables::addPn() {
    if (FPnDefs.size() >= cMaxPnDefs)
        return -1;
    FPnDefs.push_back(TPnDef{});
    return int(FPnDefs.size() - 1);
}

void THeaderTables::pnWord(int pn, TKw kw, int param) {
    if (pn < 0 || pn >= int(FPnDefs.size()))
        return;
    TPnDef &def = FPnDefs[std::size_t(pn)];
    switch (kw) {
    case TKw::K_pnlvlblt:
        def.kind = TPnDef::Kind::Bullet;
        break;
    case TKw::K_pnlvlcont:
        def.kind = TPnDef::Kind::Continue;
        break;
    case TKw::K_pnlvl:
        // Clamped before the step down: \pnlvl-2147483648 must not overflow.
        def.level = std::clamp(param, 1, 9) - 1;
        break;
    case TKw::K_pndec:
        def.kind = TPnDef::Kind::Decimal;
        break;
    case TKw::K_pnstart:
        def.start = std::clamp(param, 0, cMaxListStart);
        break;
    case TKw::K_pnucltr:
        def.kind = TPnDef::Kind::UpperAlpha;
        break;
    case TKw::K_pnlcltr:
        def.kind = TPnDef::Kind::LowerAlpha;
        break;
    case TKw::K_pnucrm:
        def.kind = TPnDef::Kind::UpperRoman;
        break;
    case TKw::K_pnlcrm:
        def.kind = TPnDef::Kind::LowerRoman;
        break;
    default:
        break;
    }
}

void THeaderTables::addPnText(int pn, bool before, const QString &text) {
    if (pn < 0 || std::size_t(pn) >= FPnDefs.size())
        return;
    QString &target = before ? FPnDefs[std::size_t(pn)].before : FPnDefs[std::size_t(pn)].after;
    if (target.size() < cMaxPnText)
        target += text;
}

// --- a paragraph's list -----------------------------------------------------

const TListDef *THeaderTables::listDefOf(const TParaState &p) const {
    if (p.list <= 0)
        return nullptr;
    const auto def = FLists.constFind(FOverrides.value(p.list, -1));
    return def != FLists.cend() ? &*def : nullptr;
}

int THeaderTables::listLevelOf(const TParaState &p) const {
    if (p.list > 0 && FLists.contains(FOverrides.value(p.list, -1)))
        return p.listLevel;
    if (p.pn >= 0 && std::size_t(p.pn) < FPnDefs.size() &&
        FPnDefs[std::size_t(p.pn)].kind != TPnDef::Kind::Continue)
        return FPnDefs[std::size_t(p.pn)].level;
    return -1;
}

TListRef THeaderTables::listRefOf(const TParaState &p, TLegacyList &legacy) const {
    if (const TListDef *def = listDefOf(p)) {
        legacy.lastWasLegacy = false;
        return listRefOfTable(p, *def);
    }
    if (p.pn >= 0 && std::size_t(p.pn) < FPnDefs.size())
        return listRefOfPn(FPnDefs[std::size_t(p.pn)], legacy);
    legacy.lastWasLegacy = false;
    return TListRef{};
}

TListRef THeaderTables::listRefOfTable(const TParaState &p, const TListDef &def) const {
    TListRef ref;
    const int level = std::clamp(p.listLevel, 0, 8);
    const TListLevel lvl = level < def.levels.size() ? def.levels[level] : TListLevel{};
    QTextListFormat format;
    format.setIndent(level + 1);
    QString prefix, suffix;
    // \leveltext: a length, then text with level placeholders (characters below 10).
    const QString text = lvl.text.isEmpty() ? QString() : lvl.text.mid(1, lvl.text[0].unicode());
    qsizetype firstHolder = -1, lastHolder = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 10) {
            if (firstHolder < 0)
                firstHolder = i;
            lastHolder = i;
        }
    }
    if (firstHolder >= 0) {
        prefix = text.left(firstHolder);
        suffix = text.mid(lastHolder + 1);
    }
    switch (lvl.format) {
    case 255:
        return ref; // no number: not a list item
    case 23: {
        const QChar bullet = text.isEmpty() ? QChar(0x2022) : text[0];
        const char16_t b = bullet.unicode();
        format.setStyle(b == u'o' || b == 0x25CB || b == 0x25E6 ? QTextListFormat::ListCircle
                        : b == 0xF0A7 || b == 0x25AA || b == 0x25A0 || b == 0xF06E
                            ? QTextListFormat::ListSquare
                            : QTextListFormat::ListDisc);
        break;
    }
    case 1:
        format.setStyle(QTextListFormat::ListUpperRoman);
        break;
    case 2:
        format.setStyle(QTextListFormat::ListLowerRoman);
        break;
    case 3:
        format.setStyle(QTextListFormat::ListUpperAlpha);
        break;
    case 4:
        format.setStyle(QTextListFormat::ListLowerAlpha);
        break;
    default:
        format.setStyle(QTextListFormat::ListDecimal);
        break;
    }
    if (lvl.format != 23) {
        format.setNumberPrefix(prefix);
        format.setNumberSuffix(suffix);
        if (lvl.start != 1)
            format.setProperty(ListStartProperty, lvl.start);
    }
    ref.id = p.list;
    ref.level = level;
    ref.format = format;
    return ref;
}

TListRef THeaderTables::listRefOfPn(const TPnDef &pn, TLegacyList &legacy) const {
    TListRef ref;
    if (pn.kind == TPnDef::Kind::Continue)
        return ref;
    // Numbered paragraphs in a row are one list.
    if (!legacy.lastWasLegacy || legacy.kind != int(pn.kind) || legacy.level != pn.level) {
        static int next = 0;
        legacy.id = -(++next % 1000000 + 1);
        legacy.kind = int(pn.kind);
        legacy.level = pn.level;
    }
    legacy.lastWasLegacy = true;
    QTextListFormat format;
    format.setIndent(pn.level + 1);
    switch (pn.kind) {
    case TPnDef::Kind::Bullet:
        format.setStyle(QTextListFormat::ListDisc);
        break;
    case TPnDef::Kind::UpperAlpha:
        format.setStyle(QTextListFormat::ListUpperAlpha);
        break;
    case TPnDef::Kind::LowerAlpha:
        format.setStyle(QTextListFormat::ListLowerAlpha);
        break;
    case TPnDef::Kind::UpperRoman:
        format.setStyle(QTextListFormat::ListUpperRoman);
        break;
    case TPnDef::Kind::LowerRoman:
        format.setStyle(QTextListFormat::ListLowerRoman);
        break;
    default:
        format.setStyle(QTextListFormat::ListDecimal);
        break;
    }
    if (pn.kind != TPnDef::Kind::Bullet) {
        format.setNumberPrefix(pn.before);
        format.setNumberSuffix(pn.after);
        if (pn.start != 1)
            format.setProperty(ListStartProperty, pn.start);
    }
    ref.id = legacy.id;
    ref.level = pn.level;
    ref.format = format;
    return ref;
}

} // namespace qv::zirur::rtf
