// Making the formats of the reader's record (see FormatCache.h).
#include "rtf/FormatCache.h"

#include "model/FontFamilies.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/RtfHeaderTables.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <cstdlib>

namespace qv::zirur::rtf {

using units::layoutUnitsFromPixels;
using units::layoutUnitsFromTwips;
using units::pixelsFromTwips;

namespace {
constexpr int cAutoSpacingTwips = 14 * units::cTwipsPerPoint;
} // namespace

int TFormatCache::makeCharFormat(const TCharState &chr) {
    // A field's format names the field, which the state knows only by its
    // place on the stack of open fields: never shared.
    FCharIndex = chr.mergeField >= 0 || chr.linkField >= 0 || chr.computedField >= 0
                     ? FStore.addChar(fieldFormatOf(chr))
                     : plainFormat(chr);
    FCharKey = chr;
    FCharValid = true;
    return FCharIndex;
}

int TFormatCache::plainFormat(const TCharState &chr) {
    // Text switches between a few formats ({\b ...} and back): those are
    // found without hashing.
    for (int i = 0; i < FRecentCount; ++i) {
        if (FRecent[std::size_t(i)].first == chr)
            return FRecent[std::size_t(i)].second;
    }
    const auto found = FCharIndexes.constFind(chr);
    int index = 0;
    if (found != FCharIndexes.cend()) {
        index = *found;
    } else {
        index = FStore.addChar(charFormatOf(chr));
        FCharIndexes.insert(chr, index);
    }
    FRecent[std::size_t(FRecentNext)] = {chr, index};
    FRecentNext = (FRecentNext + 1) % int(FRecent.size());
    FRecentCount = std::min(FRecentCount + 1, int(FRecent.size()));
    return index;
}

QTextCharFormat TFormatCache::fieldFormatOf(const TCharState &c) {
    TCharState plain = c;
    plain.mergeField = plain.linkField = plain.computedField = -1;
    // The field's own properties on top of the shared plain format.
    QTextCharFormat format = FStore.chars[std::size_t(plainFormat(plain))];
    if (c.linkField >= 0 && std::size_t(c.linkField) < FFields.size()) {
        const TField &link = FFields[std::size_t(c.linkField)];
        format.setAnchor(true);
        format.setAnchorHref(link.href);
        format.setFontUnderline(true);
        if (!FTables.hasColor(c.color))
            format.setForeground(QColor(Qt::blue));
    }
    if (c.computedField >= 0 && std::size_t(c.computedField) < FFields.size()) {
        const TField &field = FFields[std::size_t(c.computedField)];
        format.setProperty(FieldCodeProperty, field.instruction.trimmed());
        if (field.lang > 0)
            format.setProperty(FieldLanguageProperty, field.lang);
    }
    if (c.mergeField >= 0 && std::size_t(c.mergeField) < FFields.size()) {
        const TField &field = FFields[std::size_t(c.mergeField)];
        if (!field.broken) {
            format.setProperty(FieldKeyProperty, field.key);
            format.setProperty(FieldIdProperty, fieldIdValue(field.id));
        }
    }
    return format;
}

QTextCharFormat TFormatCache::charFormatOf(const TCharState &c) const {
    QTextCharFormat format;
    if (c.bold)
        format.setFontWeight(QFont::Bold);
    if (c.italic)
        format.setFontItalic(true);
    if (c.underline)
        format.setFontUnderline(true);
    if (c.strike)
        format.setFontStrikeOut(true);
    if (c.caps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (c.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    if (c.vertical == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    format.setFontPointSize(units::pointsFromHalfPoints(c.halfPoints));
    format.setFontFamilies(FTables.fontFamilies(c.font));
    applyNamedStyle(format, FTables.fontName(c.font));
    const QList<QColor> &colors = FTables.colors();
    if (FTables.hasColor(c.color))
        format.setForeground(colors[c.color]);
    if (c.highlight > 0 && FTables.hasColor(c.highlight))
        format.setBackground(colors[c.highlight]);
    return format;
}

int TFormatCache::makePara(const TParaState &p, int listsVersion) {
    FParaVersion = p.version;
    FParaListVersion = listsVersion;
    const int listLevel = FTables.listLevelOf(p);
    // Automatic spacing (\sbauto, \saauto) is that of HTML paragraphs: 14 pt.
    const int before = p.beforeAuto ? cAutoSpacingTwips : p.before;
    const int after = p.afterAuto ? cAutoSpacingTwips : p.after;
    const int styleSpacing = p.contextual ? p.style : -1;
    const TParaKey key{
        p.alignment, p.left,         p.right,       p.first,        before,
        after,       p.line,         listLevel,     p.lineMultiple, p.pageBreakBefore,
        p.keepNext,  p.widowControl, p.tabs,        p.tabLeaders,   p.borders,
        p.shading,   p.shadingBack,  p.shadingFore, styleSpacing};
    const auto found = FParaIndexes.constFind(key);
    if (found != FParaIndexes.cend()) {
        FParaIndex = *found;
        return FParaIndex;
    }
    FParaIndex = int(FStore.paras.size());
    FStore.paras.push_back(TPara{blockFormatOf(key), quint64(FParaIndex) + 1});
    FParaIndexes.insert(key, FParaIndex);
    return FParaIndex;
}

QTextBlockFormat TFormatCache::blockFormatOf(const TParaKey &p) const {
    QTextBlockFormat format;
    format.setAlignment(p.alignment);
    // Indents in layout units (see Units.h).
    qreal left = layoutUnitsFromTwips(p.left);
    qreal first = layoutUnitsFromTwips(p.first);
    const int listLevel = p.listLevel;
    if (listLevel >= 0) {
        format.setProperty(ListIndentsProperty, QPointF(left, first));
        // A list indents by its level itself (Qt's 40 pixels a level, scaled
        // to the device); the paragraph keeps what is beyond.
        left = std::max<qreal>(0, left - layoutUnitsFromPixels(40) * (listLevel + 1));
        first = 0;
    }
    format.setLeftMargin(left);
    format.setRightMargin(layoutUnitsFromTwips(p.right));
    format.setTextIndent(first);
    format.setTopMargin(pixelsFromTwips(p.before));
    format.setBottomMargin(pixelsFromTwips(p.after));
    if (p.line != 0) {
        // \slmult: the line in 240ths of a single line.
        if (p.lineMultiple)
            format.setLineHeight(std::abs(p.line) * 100.0 / 240.0,
                                 QTextBlockFormat::ProportionalHeight);
        else if (p.line > 0)
            format.setLineHeight(pixelsFromTwips(p.line), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(pixelsFromTwips(-p.line), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty())
        format.setTabPositions(p.tabs);
    if (p.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.keepNext)
        format.setProperty(KeepWithNextProperty, true);
    if (p.widowControl)
        format.setProperty(WidowControlProperty, true);
    if (p.styleSpacing >= 0)
        format.setProperty(ContextualSpaceProperty, p.styleSpacing);
    addDecor(format, p);
    return format;
}

void TFormatCache::addDecor(QTextBlockFormat &format, const TParaKey &p) const {
    if (!p.tabs.isEmpty())
        setTabLeaders(format, p.tabLeaders);
    setParaBorders(format, p.borders);
    if (p.shadingBack == 0 && p.shading == 0)
        return;
    // The pattern colour over the background colour, as much as \shading
    // says: white and black when the colours are not named.
    const QList<QColor> &colors = FTables.colors();
    const QColor back = FTables.hasColor(p.shadingBack) ? colors[p.shadingBack] : QColor(Qt::white);
    const QColor fore = FTables.hasColor(p.shadingFore) ? colors[p.shadingFore] : QColor(Qt::black);
    const auto mix = [&](int b, int f) {
        return (b * (10000 - p.shading) + f * p.shading) / 10000;
    };
    format.setBackground(QColor(mix(back.red(), fore.red()), mix(back.green(), fore.green()),
                                mix(back.blue(), fore.blue())));
}

int TFormatCache::list(const TParaState &p, TLegacyList &legacy) {
    if (p.list <= 0 && p.pn < 0) {
        legacy.lastWasLegacy = false;
        return 0;
    }
    const TListRef ref = FTables.listRefOf(p, legacy);
    if (ref.id == 0)
        return 0;
    // A writer uses the format of a list's first paragraph only.
    const quint64 key = (quint64(quint32(ref.id)) << 16) | quint64(quint16(ref.level));
    const auto found = FListIndexes.constFind(key);
    if (found != FListIndexes.cend())
        return *found;
    const int index = FStore.addList(ref);
    FListIndexes.insert(key, index);
    return index;
}

} // namespace qv::zirur::rtf
