// Text as Qt shapes it, kept for PDF: see PdfShaping.h.
#include "export/PdfShaping.h"

#include "export/BoundedCache.h"

#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <utility>

namespace qv::zirur::pdf {

namespace {

// A text in a font. The font is compared and hashed as it is: making its key
// string for each lookup cost more than most hits saved.
struct TShapeKey {
    QFont font;
    QString text;
    bool operator==(const TShapeKey &other) const {
        return text == other.text && font == other.font;
    }
};

size_t qHash(const TShapeKey &key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.font, key.text);
}

using TShapeCache = TBoundedCache<TShapeKey, std::shared_ptr<const TShaped>>;

TShapeCache &cache() {
    static TShapeCache instance(cShapeCacheBytes);
    return instance;
}

// What a kept shaping holds, its key's text included (the font is shared).
qsizetype shapedBytes(const TShaped &shaped, const QString &text) {
    qsizetype bytes = qsizetype(sizeof(TShaped) + sizeof(TShapeKey)) + 2 * text.size() +
                      shaped.spaceGlyphs.size() * qsizetype(sizeof(int));
    for (const TShapedRun &run : shaped.runs) {
        bytes += qsizetype(sizeof(TShapedRun)) + run.glyphs.size() * qsizetype(sizeof(quint32)) +
                 run.positions.size() * qsizetype(sizeof(QPointF));
        for (const auto &[glyph, unicode] : run.unicode)
            bytes += qsizetype(sizeof(glyph) + sizeof(QString)) + 2 * unicode.size();
        for (const QString &notdef : run.notdefText)
            bytes += qsizetype(sizeof(QString)) + 2 * notdef.size();
    }
    return bytes;
}

// The most characters one glyph is read back as.
constexpr qsizetype cMaxLigatureLength = 8;

// The glyphs standing for each character of a shaped item: direct cmap hits
// first, then position when glyphs and characters pair up, then per-character
// shaping for ligatures.
void mapUnicode(TShapedRun &run, const QRawFont &font, const QString &text, QTextLine &line,
                bool singleRun) {
    QHash<quint32, QString> map;
    const QList<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        const QList<quint32> g = font.glyphIndexesForString(one);
        if (g.size() == 1 && g[0] != 0 && !map.contains(g[0]))
            map.insert(g[0], one);
    }
    bool complete = true;
    for (const quint32 glyph : run.glyphs)
        complete = complete && map.contains(glyph);
    if (!complete && singleRun && run.glyphs.size() == codes.size()) {
        for (qsizetype i = 0; i < codes.size(); ++i)
            if (!map.contains(run.glyphs[i]))
                map.insert(run.glyphs[i],
                           QString::fromUcs4(reinterpret_cast<const char32_t *>(&codes[i]), 1));
    } else if (!complete) {
        // A ligature takes the characters of the first place it stands, in
        // turn; where it stands again, even right after, it adds nothing.
        // Glyphs the cmap gave a character keep it.
        QHash<quint32, std::pair<int, int>> taken; // glyph -> its characters' start, end
        const auto onePlace = [&line](quint32 glyph, int start, int end) {
            int count = 0;
            for (const QGlyphRun &part : line.glyphRuns(start, end - start))
                count += int(part.glyphIndexes().count(glyph));
            return count == 1;
        };
        for (int i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate())
                continue;
            const int length = text[i].isHighSurrogate() ? 2 : 1;
            for (const QGlyphRun &part : line.glyphRuns(i, length))
                for (const quint32 glyph : part.glyphIndexes()) {
                    if (!map.contains(glyph)) {
                        map.insert(glyph, text.mid(i, length));
                        taken.insert(glyph, {i, i + length});
                        continue;
                    }
                    const auto found = taken.constFind(glyph);
                    if (found == taken.cend() || found->second != i ||
                        map.value(glyph).size() >= cMaxLigatureLength ||
                        !onePlace(glyph, found->first, i + length))
                        continue;
                    map[glyph] += text.mid(i, length);
                    taken[glyph].second = i + length;
                }
        }
    }
    QSet<quint32> done;
    for (const quint32 glyph : run.glyphs)
        if (!done.contains(glyph) && map.contains(glyph)) {
            done.insert(glyph);
            run.unicode.append({glyph, map.value(glyph)});
        }
}

// The characters each .notdef glyph of the run is drawn for: those the face
// has no glyph for, taken in turn (any left over go with the last one).
void mapNotdef(TShapedRun &run, const QRawFont &font, const QString &text) {
    if (!run.glyphs.contains(0))
        return;
    QStringList missing;
    for (const uint code : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        if (font.glyphIndexesForString(one).value(0) == 0)
            missing.append(one);
    }
    run.notdefText.resize(run.glyphs.size());
    qsizetype next = 0, last = -1;
    for (qsizetype g = 0; g < run.glyphs.size(); ++g)
        if (run.glyphs[g] == 0) {
            run.notdefText[g] = missing.value(next++);
            last = g;
        }
    for (; next < missing.size(); ++next)
        run.notdefText[last] += missing[next];
}

// The characters Qt draws for the text: a font in capitals (RTF's \caps
// and \scaps) shows upper-case glyphs, and the text layer reads them as
// such, as a word processor's PDF does. One character each, so places in
// the text stay where Qt's layout has them.
QString shownText(const QString &text, const QFont &font) {
    const QFont::Capitalization caps = font.capitalization();
    if (caps != QFont::AllUppercase && caps != QFont::SmallCaps && caps != QFont::AllLowercase)
        return text;
    QString shown = text;
    for (QChar &c : shown)
        c = caps == QFont::AllLowercase ? c.toLower() : c.toUpper();
    return shown;
}

// Qt's shaping of the text on one unwrapped line.
std::shared_ptr<TShaped> shapeLine(const QString &text, const QFont &font,
                                   const QPaintDevice *device) {
    auto shaped = std::make_shared<TShaped>();
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return shaped;
    shaped->width = line.naturalTextWidth();
    const qreal baseline = line.ascent();
    const QList<QGlyphRun> runs = line.glyphRuns();
    const QString shown = shownText(text, font);
    for (const QGlyphRun &glyphRun : runs) {
        const QRawFont raw = glyphRun.rawFont();
        TShapedRun run;
        run.face = faceFor(raw);
        run.pixelSize = raw.pixelSize();
        run.glyphs = glyphRun.glyphIndexes();
        run.positions = glyphRun.positions();
        for (QPointF &p : run.positions)
            p.ry() -= baseline;
        mapUnicode(run, raw, shown, line, runs.size() == 1);
        mapNotdef(run, raw, shown);
        const QList<quint32> spaces = raw.glyphIndexesForString(QStringLiteral(" "));
        if (!spaces.isEmpty())
            for (qsizetype g = 0; g < run.glyphs.size(); ++g)
                if (run.glyphs[g] == spaces[0])
                    shaped->spaceGlyphs.append(int(shaped->runs.size() << 20) | int(g));
        shaped->runs.append(run);
    }
    return shaped;
}

} // namespace

std::shared_ptr<const TShaped> shape(const QString &text, const QFont &font,
                                     const QPaintDevice *device) {
    TShapeCache &c = cache();
    const TShapeKey key{font, text};
    if (auto found = c.find(key))
        return *found;
    std::shared_ptr<const TShaped> shaped = shapeLine(text, font, device);
    bool embeddable = true;
    for (const TShapedRun &run : shaped->runs)
        embeddable = embeddable && run.face->embeddable;
    if (!embeddable && !font.families().contains(QLatin1String(cFallbackFamily))) {
        // A font we cannot embed: the text is set in one we can instead.
        QFont fallback = font;
        fallback.setFamilies({QLatin1String(cFallbackFamily)});
        auto replaced = shape(text, fallback, device);
        c.insert(key, replaced, shapedBytes(*replaced, text));
        return replaced;
    }
    c.insert(key, shaped, shapedBytes(*shaped, text));
    return shaped;
}

void clearShapeCache() {
    cache().clear();
}

qsizetype shapeCacheBytes() {
    return cache().bytes();
}

void setShapeCacheBytes(qsizetype maxBytes) {
    cache().setMaxBytes(maxBytes);
}

} // namespace qv::zirur::pdf
