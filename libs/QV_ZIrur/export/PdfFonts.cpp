// Font programs for PDF: see PdfFonts.h.
#include "export/PdfFonts.h"

#include "export/PdfObjects.h"

#include <QFont>
#include <QMutex>

#include <algorithm>

namespace qv::zirur::pdf {

namespace {

// Bounds that keep memory flat over any number of documents.
constexpr qsizetype cMaxFaces = 64;
constexpr qsizetype cMaxProgramsPerFace = 16;

struct TFontCaches {
    QMutex mutex; // also guards each face's programs
    QHash<QByteArray, std::shared_ptr<TFontFace>> faces;
    QHash<QString, bool> embeddableFamilies;
};

TFontCaches &caches() {
    static TFontCaches instance;
    return instance;
}

QByteArray sfntFile(const QList<QPair<QByteArray, QByteArray>> &tables, bool trueType) {
    const int count = static_cast<int>(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    appendBe32(out, trueType ? 0x00010000u : 0x4F54544Fu);
    appendBe16(out, count);
    appendBe16(out, power * 16);
    appendBe16(out, log2);
    appendBe16(out, count * 16 - power * 16);
    quint32 offset = 12 + 16 * count;
    QByteArray body;
    for (const auto &[tag, data] : tables) {
        QByteArray padded = data;
        while (padded.size() % 4)
            padded += '\0';
        quint32 sum = 0;
        for (qsizetype i = 0; i < padded.size(); i += 4)
            sum += be32(padded, i);
        out += tag;
        appendBe32(out, sum);
        appendBe32(out, offset + quint32(body.size()));
        appendBe32(out, quint32(data.size()));
        body += padded;
    }
    return out + body;
}

// Where a glyph's outline starts in glyf, per the loca table.
class TGlyphLocations {
public:
    explicit TGlyphLocations(const TFontFace &face)
        : FLoca(face.tables.value("loca"))
        , FLong(be16(face.tables.value("head"), 50) != 0) {}
    qsizetype count() const { return FLong ? FLoca.size() / 4 - 1 : FLoca.size() / 2 - 1; }
    quint32 operator[](qsizetype glyph) const {
        return FLong ? be32(FLoca, glyph * 4) : quint32(be16(FLoca, glyph * 2)) * 2;
    }

private:
    QByteArray FLoca;
    bool FLong;
};

// Composite glyphs pull in their parts.
void addCompositeParts(QSet<quint32> &glyphs, const QByteArray &glyf,
                       const TGlyphLocations &location) {
    QList<quint32> pending(glyphs.cbegin(), glyphs.cend());
    while (!pending.isEmpty()) {
        const quint32 glyph = pending.takeLast();
        if (glyph >= location.count())
            continue;
        const quint32 start = location[glyph], end = location[glyph + 1];
        if (end <= start + 10 || end > quint32(glyf.size()) ||
            static_cast<qint16>(be16(glyf, start)) >= 0)
            continue;
        qsizetype at = start + 10;
        for (;;) {
            if (at + 4 > end)
                break;
            const quint16 flags = be16(glyf, at);
            const quint32 part = be16(glyf, at + 2);
            if (!glyphs.contains(part)) {
                glyphs.insert(part);
                pending.append(part);
            }
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020))
                break;
        }
    }
}

// A TrueType program with only the given glyphs' outlines; glyph numbers stay
// as they are, so the PDF can address glyphs by their index.
QByteArray trueTypeSubset(const TFontFace &face, QSet<quint32> glyphs) {
    const QByteArray &head = face.tables.value("head");
    const QByteArray &glyf = face.tables.value("glyf");
    const TGlyphLocations location(face);
    glyphs.insert(0);
    addCompositeParts(glyphs, glyf, location);
    QByteArray newGlyf, newLoca;
    for (qsizetype glyph = 0; glyph < location.count(); ++glyph) {
        appendBe32(newLoca, quint32(newGlyf.size()));
        if (!glyphs.contains(quint32(glyph)))
            continue;
        const quint32 start = location[glyph], end = location[glyph + 1];
        if (end > start && end <= quint32(glyf.size())) {
            newGlyf += glyf.mid(start, end - start);
            while (newGlyf.size() % 4)
                newGlyf += '\0';
        }
    }
    appendBe32(newLoca, quint32(newGlyf.size()));
    QByteArray newHead = head;
    if (newHead.size() >= 54) {
        putBe32(newHead, 8, 0);  // checksum adjustment is not kept up to date
        putBe16(newHead, 50, 1); // long offsets
    }
    QList<QPair<QByteArray, QByteArray>> tables;
    for (const char *tag : {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca",
                            "maxp", "name", "post", "prep"}) {
        const QByteArray name(tag);
        if (name == "glyf")
            tables.append({name, newGlyf});
        else if (name == "loca")
            tables.append({name, newLoca});
        else if (name == "head")
            tables.append({name, newHead});
        else if (face.tables.contains(name) && !face.tables.value(name).isEmpty())
            tables.append({name, face.tables.value(name)});
    }
    return sfntFile(tables, true);
}

// Units per em, bounding box, ascent and descent, advances, cap height,
// italic angle and pitch, from the face's tables.
void readMetrics(TFontFace &face) {
    const QByteArray &head = face.tables.value("head");
    const QByteArray &hhea = face.tables.value("hhea");
    const QByteArray &hmtx = face.tables.value("hmtx");
    const QByteArray &maxp = face.tables.value("maxp");
    if (head.size() >= 54) {
        face.unitsPerEm = std::max<int>(16, be16(head, 18));
        for (int i = 0; i < 4; ++i)
            face.bbox[i] = static_cast<qint16>(be16(head, 36 + 2 * i));
    }
    if (hhea.size() >= 36) {
        face.ascent = static_cast<qint16>(be16(hhea, 4));
        face.descent = static_cast<qint16>(be16(hhea, 6));
        const int metrics = be16(hhea, 34);
        const int glyphs = maxp.size() >= 6 ? be16(maxp, 4) : metrics;
        for (int g = 0; g < glyphs; ++g) {
            const int index = std::min(g, metrics - 1);
            face.advances.append(index >= 0 ? be16(hmtx, index * 4) : 0);
        }
    }
    const QByteArray &os2 = face.tables.value("OS/2");
    face.capHeight = os2.size() >= 90 ? static_cast<qint16>(be16(os2, 88)) : face.ascent;
    const QByteArray &post = face.tables.value("post");
    if (post.size() >= 16) {
        face.italicAngle = static_cast<qint32>(be32(post, 4)) / 65536.0;
        face.fixedPitch = be32(post, 12) != 0;
    }
}

std::shared_ptr<TFontFace> buildFace(const QRawFont &font, const QByteArray &key) {
    auto face = std::make_shared<TFontFace>();
    face->key = key;
    for (const char *tag : {"head", "hhea", "maxp", "loca", "glyf", "hmtx", "cvt ", "fpgm", "prep",
                            "cmap", "OS/2", "post", "name", "CFF "}) {
        const QByteArray data = font.fontTable(tag);
        if (!data.isEmpty())
            face->tables.insert(tag, data);
    }
    face->trueType = face->tables.contains("glyf") && face->tables.contains("loca");
    face->embeddable = face->tables.contains("head") && face->tables.contains("hhea") &&
                       face->tables.contains("hmtx") &&
                       (face->trueType || face->tables.contains("CFF "));
    readMetrics(*face);
    const QString style =
        font.styleName().isEmpty() ? QString() : QLatin1Char('-') + font.styleName();
    face->baseName = pdfName(font.familyName() + style);

    QString common;
    for (char16_t c = 0x20; c < 0x250; ++c)
        common += QChar(c);
    for (char16_t c = 0x2010; c < 0x2040; ++c)
        common += QChar(c);
    common += QChar(0x20AC);
    for (const quint32 glyph : font.glyphIndexesForString(common))
        if (glyph)
            face->baseGlyphs.insert(glyph);
    return face;
}

QByteArray faceKey(const QRawFont &font) {
    return font.familyName().toUtf8() + '|' + font.styleName().toUtf8() + '|' +
           QByteArray::number(font.weight()) + '|' + QByteArray::number(int(font.style()));
}

// CFF outlines: the whole OpenType program, once per process.
std::pair<QByteArray, int> wholeCffProgram(TFontFace &face) {
    QMutexLocker lock(&caches().mutex);
    auto found = face.programs.constFind(QByteArray());
    if (found != face.programs.cend())
        return *found;
    QList<QPair<QByteArray, QByteArray>> tables;
    for (const char *tag : {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"})
        if (face.tables.contains(tag))
            tables.append({tag, face.tables.value(tag)});
    const QByteArray file = sfntFile(tables, false);
    auto program = std::make_pair(deflate(file), int(file.size()));
    face.programs.insert(QByteArray(), program);
    return program;
}

} // namespace

std::shared_ptr<TFontFace> faceFor(const QRawFont &font) {
    TFontCaches &c = caches();
    const QByteArray key = faceKey(font);
    QMutexLocker lock(&c.mutex);
    auto found = c.faces.constFind(key);
    if (found != c.faces.cend())
        return *found;
    lock.unlock();
    auto face = buildFace(font, key);
    lock.relock();
    if (c.faces.size() >= cMaxFaces)
        c.faces.clear();
    c.faces.insert(key, face);
    return face;
}

std::pair<QByteArray, int> fontProgram(TFontFace &face, const QSet<quint32> &used) {
    if (!face.trueType)
        return wholeCffProgram(face);
    // The common set plus whatever this document uses beyond it.
    QList<quint32> extra;
    for (const quint32 glyph : used)
        if (!face.baseGlyphs.contains(glyph))
            extra.append(glyph);
    std::sort(extra.begin(), extra.end());
    QByteArray key;
    for (const quint32 glyph : extra)
        appendBe32(key, glyph);
    TFontCaches &c = caches();
    {
        QMutexLocker lock(&c.mutex);
        auto found = face.programs.constFind(key);
        if (found != face.programs.cend())
            return *found;
    }
    QSet<quint32> glyphs = face.baseGlyphs;
    for (const quint32 glyph : extra)
        glyphs.insert(glyph);
    const QByteArray file = trueTypeSubset(face, glyphs);
    auto program = std::make_pair(deflate(file), int(file.size()));
    QMutexLocker lock(&c.mutex);
    if (face.programs.size() >= cMaxProgramsPerFace)
        face.programs.clear();
    face.programs.insert(key, program);
    return program;
}

bool familyEmbeddable(const QString &family) {
    TFontCaches &c = caches();
    {
        QMutexLocker lock(&c.mutex);
        auto found = c.embeddableFamilies.constFind(family);
        if (found != c.embeddableFamilies.cend())
            return *found;
    }
    QFont font(family);
    font.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(font);
    const bool embeddable = raw.isValid() && !raw.fontTable("head").isEmpty() &&
                            (!raw.fontTable("glyf").isEmpty() || !raw.fontTable("CFF ").isEmpty());
    QMutexLocker lock(&c.mutex);
    if (c.embeddableFamilies.size() > cMaxFaces)
        c.embeddableFamilies.clear();
    c.embeddableFamilies.insert(family, embeddable);
    return embeddable;
}

void clearFaceCache() {
    TFontCaches &c = caches();
    QMutexLocker lock(&c.mutex);
    c.faces.clear();
}

} // namespace qv::zirur::pdf
