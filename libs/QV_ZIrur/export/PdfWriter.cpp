#include "export/PdfWriter.h"

#include "ZError.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qv::zirur {

namespace {

// Layout runs at 720 dpi, ten device units per point: fine enough that hinting
// and rounding do not show, small enough for Qt's fixed-point layout.
constexpr int cDpi = 720;
constexpr qreal cUnitsPerPt = cDpi / 72.0;
// What text in a font that cannot be embedded is set in (fonts-dejavu-core).
constexpr char cFallbackFamily[] = "DejaVu Sans";
// Distance of the header's top and the footer's bottom from the page edge.
constexpr qreal cHeaderDistancePt = 36;

// ---- small helpers -----------------------------------------------------------

QByteArray deflate(const QByteArray &data) {
    // qCompress puts a four-byte length before the zlib stream.
    return qCompress(data, 6).mid(4);
}

void appendNumber(QByteArray &out, qreal value) {
    if (std::abs(value) < 0.0005)
        value = 0;
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 0.0005) {
        out += QByteArray::number(static_cast<qint64>(rounded));
        return;
    }
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    out += text;
}

QByteArray num(qreal value) {
    QByteArray out;
    appendNumber(out, value);
    return out;
}

void appendHex16(QByteArray &out, quint32 value) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(value >> 12) & 0xF];
    out += digits[(value >> 8) & 0xF];
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
}

// UTF-16BE with a byte-order mark, as a hex string: safe for any text.
QByteArray pdfTextString(const QString &text) {
    QByteArray out("<FEFF");
    for (const QChar c : text)
        appendHex16(out, c.unicode());
    return out + '>';
}

QByteArray pdfName(const QString &text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F && !std::strchr("#()<>[]{}/%", c))
            out += c;
    }
    return out.isEmpty() ? QByteArray("Font") : out;
}

quint16 be16(const QByteArray &data, qsizetype at) {
    if (at + 2 > data.size())
        return 0;
    return static_cast<quint16>((static_cast<uchar>(data[at]) << 8) |
                                static_cast<uchar>(data[at + 1]));
}

quint32 be32(const QByteArray &data, qsizetype at) {
    return (quint32(be16(data, at)) << 16) | be16(data, at + 2);
}

void putBe16(QByteArray &data, qsizetype at, quint32 value) {
    data[at] = static_cast<char>((value >> 8) & 0xFF);
    data[at + 1] = static_cast<char>(value & 0xFF);
}

void putBe32(QByteArray &data, qsizetype at, quint32 value) {
    putBe16(data, at, value >> 16);
    putBe16(data, at + 2, value & 0xFFFF);
}

void appendBe16(QByteArray &data, quint32 value) {
    data += static_cast<char>((value >> 8) & 0xFF);
    data += static_cast<char>(value & 0xFF);
}

void appendBe32(QByteArray &data, quint32 value) {
    appendBe16(data, value >> 16);
    appendBe16(data, value & 0xFFFF);
}

// ---- font programs -------------------------------------------------------------

// One face of a font as embedded: the font program and the metrics the PDF
// font dictionaries need. Built once per face and process.
struct TFontFace {
    QByteArray key;
    QByteArray baseName;
    bool trueType = true; // glyf outlines (FontFile2); else CFF (FontFile3/OpenType)
    int unitsPerEm = 1000;
    QList<quint16> advances; // per glyph, font units
    int ascent = 800, descent = -200, capHeight = 700;
    int bbox[4] = {0, -200, 1000, 900};
    qreal italicAngle = 0;
    bool fixedPitch = false;
    // Only fonts with OpenType tables (TrueType or CFF outlines) can be embedded
    // from what Qt hands out; Type 1 files (.pfb) cannot.
    bool embeddable = false;
    QHash<QByteArray, QByteArray> tables;
    // Glyphs of the common Latin range: a subset with these stays the same
    // from document to document, so its compressed program is reused.
    QSet<quint32> baseGlyphs;
    // Compressed program per glyph set; keyed by the sorted glyph list.
    QHash<QByteArray, std::pair<QByteArray, int>> programs; // deflated, raw length

    int width1000(quint32 glyph) const {
        if (advances.isEmpty())
            return 0;
        const quint16 advance =
            glyph < quint32(advances.size()) ? advances[glyph] : advances.last();
        return static_cast<int>(std::lround(advance * 1000.0 / unitsPerEm));
    }
};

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

// A TrueType program with only the given glyphs' outlines; glyph numbers stay
// as they are, so the PDF can address glyphs by their index.
QByteArray trueTypeSubset(const TFontFace &face, QSet<quint32> glyphs) {
    const QByteArray &head = face.tables.value("head");
    const QByteArray &loca = face.tables.value("loca");
    const QByteArray &glyf = face.tables.value("glyf");
    const bool longLoca = be16(head, 50) != 0;
    const qsizetype glyphCount = longLoca ? loca.size() / 4 - 1 : loca.size() / 2 - 1;
    auto location = [&](qsizetype glyph) -> quint32 {
        return longLoca ? be32(loca, glyph * 4) : quint32(be16(loca, glyph * 2)) * 2;
    };
    glyphs.insert(0);
    // Composite glyphs pull in their parts.
    QList<quint32> pending(glyphs.cbegin(), glyphs.cend());
    while (!pending.isEmpty()) {
        const quint32 glyph = pending.takeLast();
        if (glyph >= glyphCount)
            continue;
        const quint32 start = location(glyph), end = location(glyph + 1);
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
    QByteArray newGlyf, newLoca;
    for (qsizetype glyph = 0; glyph < glyphCount; ++glyph) {
        appendBe32(newLoca, quint32(newGlyf.size()));
        if (!glyphs.contains(quint32(glyph)))
            continue;
        const quint32 start = location(glyph), end = location(glyph + 1);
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
    const QByteArray &head = face->tables.value("head");
    const QByteArray &hhea = face->tables.value("hhea");
    const QByteArray &hmtx = face->tables.value("hmtx");
    const QByteArray &maxp = face->tables.value("maxp");
    if (head.size() >= 54) {
        face->unitsPerEm = std::max<int>(16, be16(head, 18));
        for (int i = 0; i < 4; ++i)
            face->bbox[i] = static_cast<qint16>(be16(head, 36 + 2 * i));
    }
    if (hhea.size() >= 36) {
        face->ascent = static_cast<qint16>(be16(hhea, 4));
        face->descent = static_cast<qint16>(be16(hhea, 6));
        const int metrics = be16(hhea, 34);
        const int glyphs = maxp.size() >= 6 ? be16(maxp, 4) : metrics;
        for (int g = 0; g < glyphs; ++g) {
            const int index = std::min(g, metrics - 1);
            face->advances.append(index >= 0 ? be16(hmtx, index * 4) : 0);
        }
    }
    const QByteArray &os2 = face->tables.value("OS/2");
    face->capHeight = os2.size() >= 90 ? static_cast<qint16>(be16(os2, 88)) : face->ascent;
    const QByteArray &post = face->tables.value("post");
    if (post.size() >= 16) {
        face->italicAngle = static_cast<qint32>(be32(post, 4)) / 65536.0;
        face->fixedPitch = be32(post, 12) != 0;
    }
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

// ---- pictures -----------------------------------------------------------------

struct TPicture {
    QByteArray dictionary; // without /Length
    QByteArray data;
    QByteArray maskDictionary; // empty without alpha
    QByteArray maskData;
};

// The JPEG's colour components and size from its frame header.
bool jpegFrame(const QByteArray &bytes, int &components, int &width, int &height) {
    qsizetype at = 2;
    while (at + 9 < bytes.size()) {
        if (static_cast<uchar>(bytes[at]) != 0xFF)
            return false;
        const uchar marker = static_cast<uchar>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = be16(bytes, at + 2);
        if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            height = be16(bytes, at + 5);
            width = be16(bytes, at + 7);
            components = static_cast<uchar>(bytes[at + 9]);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

std::shared_ptr<TPicture> buildPicture(const QByteArray &bytes, const QByteArray &mimeType,
                                       const QImage &decodedFallback) {
    auto picture = std::make_shared<TPicture>();
    int components = 0, width = 0, height = 0;
    if (mimeType == "image/jpeg" && jpegFrame(bytes, components, width, height) &&
        (components == 1 || components == 3)) {
        // The original JPEG data, untouched.
        picture->dictionary = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) +
                              " /Height " + QByteArray::number(height) + " /ColorSpace " +
                              (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                              " /BitsPerComponent 8 /Filter /DCTDecode";
        picture->data = bytes;
        return picture;
    }
    QImage image = decodedFallback;
    if (image.isNull())
        image.loadFromData(bytes);
    if (image.isNull())
        return nullptr;
    // Lossless: the decoded samples, deflated.
    const bool gray = image.isGrayscale() && !image.hasAlphaChannel();
    const QImage samples =
        image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QByteArray raw;
    const int rowBytes = samples.width() * (gray ? 1 : 3);
    raw.reserve(qsizetype(rowBytes) * samples.height());
    for (int y = 0; y < samples.height(); ++y)
        raw.append(reinterpret_cast<const char *>(samples.constScanLine(y)), rowBytes);
    const QByteArray size = " /Width " + QByteArray::number(image.width()) + " /Height " +
                            QByteArray::number(image.height());
    picture->dictionary = "/Type /XObject /Subtype /Image" + size + " /ColorSpace " +
                          (gray ? "/DeviceGray" : "/DeviceRGB") +
                          " /BitsPerComponent 8 /Filter /FlateDecode";
    picture->data = deflate(raw);
    if (image.hasAlphaChannel()) {
        const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
        QByteArray mask;
        mask.reserve(qsizetype(alpha.width()) * alpha.height());
        bool opaque = true;
        for (int y = 0; y < alpha.height(); ++y) {
            const auto *line = reinterpret_cast<const char *>(alpha.constScanLine(y));
            mask.append(line, alpha.width());
            for (int x = 0; x < alpha.width() && opaque; ++x)
                opaque = static_cast<uchar>(line[x]) == 0xFF;
        }
        if (!opaque) {
            picture->maskDictionary = "/Type /XObject /Subtype /Image" + size +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                      "/FlateDecode";
            picture->maskData = deflate(mask);
        }
    }
    return picture;
}

// ---- process-wide caches ------------------------------------------------------

// Text as shaped by Qt: per font run the glyphs, their positions relative to
// the baseline origin and the text each glyph stands for.
struct TShapedRun {
    std::shared_ptr<TFontFace> face;
    qreal pixelSize = 0;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QList<QPair<quint32, QString>> unicode;
};
struct TShaped {
    QList<TShapedRun> runs;
    qreal width = 0;
    QList<int> spaceGlyphs; // indexes (run << 20 | glyph) of spaces, for justification
};

struct TCaches {
    QMutex mutex;
    QHash<QByteArray, std::shared_ptr<TFontFace>> faces;
    QHash<QString, std::shared_ptr<const TShaped>> shaped;
    QHash<QByteArray, std::shared_ptr<TPicture>> pictures;
    QHash<QString, bool> embeddableFamilies;
};

TCaches &caches() {
    static TCaches instance;
    return instance;
}

// Bounds that keep memory flat over any number of documents.
constexpr qsizetype cMaxShaped = 4096;
constexpr qsizetype cMaxPictures = 32;
constexpr qsizetype cMaxFaces = 64;
constexpr qsizetype cMaxProgramsPerFace = 16;

QByteArray faceKey(const QRawFont &font) {
    return font.familyName().toUtf8() + '|' + font.styleName().toUtf8() + '|' +
           QByteArray::number(font.weight()) + '|' + QByteArray::number(int(font.style()));
}

std::shared_ptr<TFontFace> faceFor(const QRawFont &font) {
    TCaches &c = caches();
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
        for (int i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate())
                continue;
            const int length = text[i].isHighSurrogate() ? 2 : 1;
            for (const QGlyphRun &part : line.glyphRuns(i, length))
                for (const quint32 glyph : part.glyphIndexes())
                    if (!map.contains(glyph) || map.value(glyph).size() < 8)
                        if (!map.contains(glyph) || !run.glyphs.contains(glyph) ||
                            font.glyphIndexesForString(map.value(glyph)).value(0) != glyph)
                            map[glyph] += text.mid(i, length);
        }
    }
    QSet<quint32> done;
    for (const quint32 glyph : run.glyphs)
        if (!done.contains(glyph) && map.contains(glyph)) {
            done.insert(glyph);
            run.unicode.append({glyph, map.value(glyph)});
        }
}

std::shared_ptr<const TShaped> shape(const QString &text, const QFont &font,
                                     const QPaintDevice *device) {
    TCaches &c = caches();
    const QString key = font.key() + QChar(0) + text;
    {
        QMutexLocker lock(&c.mutex);
        auto found = c.shaped.constFind(key);
        if (found != c.shaped.cend())
            return *found;
    }
    auto shaped = std::make_shared<TShaped>();
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        shaped->width = line.naturalTextWidth();
        const qreal baseline = line.ascent();
        const QList<QGlyphRun> runs = line.glyphRuns();
        for (const QGlyphRun &glyphRun : runs) {
            const QRawFont raw = glyphRun.rawFont();
            TShapedRun run;
            run.face = faceFor(raw);
            run.pixelSize = raw.pixelSize();
            run.glyphs = glyphRun.glyphIndexes();
            run.positions = glyphRun.positions();
            for (QPointF &p : run.positions)
                p.ry() -= baseline;
            mapUnicode(run, raw, text, line, runs.size() == 1);
            const QList<quint32> spaces = raw.glyphIndexesForString(QStringLiteral(" "));
            if (!spaces.isEmpty())
                for (qsizetype g = 0; g < run.glyphs.size(); ++g)
                    if (run.glyphs[g] == spaces[0])
                        shaped->spaceGlyphs.append(int(shaped->runs.size() << 20) | int(g));
            shaped->runs.append(run);
        }
    }
    bool embeddable = true;
    for (const TShapedRun &run : shaped->runs)
        embeddable = embeddable && run.face->embeddable;
    if (!embeddable && !font.families().contains(QLatin1String(cFallbackFamily))) {
        // A font we cannot embed: the text is set in one we can instead.
        QFont fallback = font;
        fallback.setFamilies({QLatin1String(cFallbackFamily)});
        auto replaced = shape(text, fallback, device);
        QMutexLocker lock(&c.mutex);
        c.shaped.insert(key, replaced);
        return replaced;
    }
    QMutexLocker lock(&c.mutex);
    if (c.shaped.size() >= cMaxShaped)
        c.shaped.clear();
    c.shaped.insert(key, shaped);
    return shaped;
}

std::shared_ptr<TPicture> pictureFor(const TImage &image) {
    TCaches &c = caches();
    const QByteArray key = image.mimeType + '|' + QByteArray::number(qHash(image.bytes)) + '|' +
                           QByteArray::number(image.bytes.size());
    {
        QMutexLocker lock(&c.mutex);
        auto found = c.pictures.constFind(key);
        if (found != c.pictures.cend())
            return *found;
    }
    auto picture = buildPicture(image.bytes, image.mimeType, QImage());
    if (!picture)
        return nullptr;
    QMutexLocker lock(&c.mutex);
    if (c.pictures.size() >= cMaxPictures)
        c.pictures.clear();
    c.pictures.insert(key, picture);
    return picture;
}

std::pair<QByteArray, int> fontProgram(TFontFace &face, const QSet<quint32> &used) {
    if (!face.trueType) {
        // CFF outlines: the whole OpenType program, once per process.
        TCaches &c = caches();
        QMutexLocker lock(&c.mutex);
        auto found = face.programs.constFind(QByteArray());
        if (found != face.programs.cend())
            return *found;
        QList<QPair<QByteArray, QByteArray>> tables;
        for (const char *tag :
             {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"})
            if (face.tables.contains(tag))
                tables.append({tag, face.tables.value(tag)});
        const QByteArray file = sfntFile(tables, false);
        auto program = std::make_pair(deflate(file), int(file.size()));
        face.programs.insert(QByteArray(), program);
        return program;
    }
    // The common set plus whatever this document uses beyond it.
    QList<quint32> extra;
    for (const quint32 glyph : used)
        if (!face.baseGlyphs.contains(glyph))
            extra.append(glyph);
    std::sort(extra.begin(), extra.end());
    QByteArray key;
    for (const quint32 glyph : extra)
        appendBe32(key, glyph);
    TCaches &c = caches();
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

// ---- the PDF file ---------------------------------------------------------------

class TPdfFile {
public:
    int reserve() {
        FObjects.append(QByteArray());
        return int(FObjects.size());
    }
    void set(int object, QByteArray body) { FObjects[object - 1] = std::move(body); }
    int add(QByteArray body) {
        const int object = reserve();
        set(object, std::move(body));
        return object;
    }
    int addStream(const QByteArray &dictionary, const QByteArray &data) {
        return add("<< " + dictionary + " /Length " + QByteArray::number(data.size()) +
                   " >>\nstream\n" + data + "\nendstream");
    }
    QByteArray finish(int root, int info) const {
        QByteArray out("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
        qsizetype total = out.size();
        for (const QByteArray &body : FObjects)
            total += body.size() + 32;
        out.reserve(total + FObjects.size() * 20 + 200);
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < FObjects.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + FObjects[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(FObjects.size() + 1) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(FObjects.size() + 1) + " /Root " +
               QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) +
               " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> FObjects;
};

// What one document uses of a face.
struct TUsedFont {
    std::shared_ptr<TFontFace> face;
    QByteArray resource; // "F1"
    QSet<quint32> glyphs;
    QMap<quint32, QString> unicode;
};

struct TUsedPicture {
    std::shared_ptr<TPicture> picture;
    QByteArray resource; // "Im1"
};

// ---- the paint engine ---------------------------------------------------------------

class TPdfDevice;

class TPdfEngine : public QPaintEngine {
public:
    explicit TPdfEngine(const QPaintDevice *device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , FDevice(device) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &changed) override {
        if (changed.state() & DirtyTransform)
            FTransform = changed.transform();
        if (changed.state() & DirtyPen)
            FPen = changed.pen();
        if (changed.state() & DirtyBrush)
            FBrush = changed.brush();
    }

    void drawPath(const QPainterPath &path) override { paintPath(path, true, true); }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        paintPath(path, mode != PolylineMode, true);
    }

    void drawRects(const QRectF *rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            paintPath(path, true, true);
        }
    }

    void drawLines(const QLineF *lines, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.moveTo(lines[i].p1());
            path.lineTo(lines[i].p2());
            paintPath(path, false, true);
        }
    }

    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &) override {
        const auto known = FPixmapImages.constFind(pixmap.cacheKey());
        if (known != FPixmapImages.cend()) {
            placePicture(r, *known);
            return;
        }
        placeDecoded(r, pixmap.toImage());
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &,
                   Qt::ImageConversionFlags) override {
        placeDecoded(r, image);
    }

    void drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &) override {
        placeDecoded(r, pixmap.toImage());
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override;

    // Per page.
    void startPage(const QRectF &clip) {
        FContent.clear();
        // Device units, y down: points come out on the page, y up.
        FContent += "q " + num(1 / cUnitsPerPt) + " 0 0 " + num(-1 / cUnitsPerPt) + " 0 " +
                    num(FPageHeightPt) + " cm\n";
        FContent += num(clip.x()) + ' ' + num(clip.y()) + ' ' + num(clip.width()) + ' ' +
                    num(clip.height()) + " re W n\n";
    }
    QByteArray finishPage() {
        FContent += "Q\n";
        return FContent;
    }

    qreal FPageHeightPt = 0;
    QHash<qint64, QString> FPixmapImages; // pixmap cache key -> image name
    const TDocument *FDocument = nullptr;
    QMap<QByteArray, TUsedFont> FFonts; // by face key
    QList<TUsedPicture> FPictures;
    QHash<QString, int> FPictureByName; // image name -> index in FPictures

private:
    void setFill(const QColor &color) {
        const QByteArray op =
            num(color.redF()) + ' ' + num(color.greenF()) + ' ' + num(color.blueF()) + " rg\n";
        if (op != FFill) {
            FContent += op;
            FFill = op;
        }
    }
    void setStroke(const QColor &color, qreal width, Qt::PenStyle style) {
        const QByteArray op = num(color.redF()) + ' ' + num(color.greenF()) + ' ' +
                              num(color.blueF()) + " RG " + num(width) + " w\n";
        if (op != FStroke) {
            FContent += op;
            FStroke = op;
        }
        QByteArray dash = "[] 0 d\n";
        if (style == Qt::DashLine)
            dash = "[" + num(width * 4) + ' ' + num(width * 2) + "] 0 d\n";
        else if (style == Qt::DotLine)
            dash = "[" + num(width) + ' ' + num(width * 2) + "] 0 d\n";
        else if (style == Qt::DashDotLine)
            dash = "[" + num(width * 4) + ' ' + num(width * 2) + ' ' + num(width) + ' ' +
                   num(width * 2) + "] 0 d\n";
        if (dash != FDash) {
            FContent += dash;
            FDash = dash;
        }
    }

    void paintPath(const QPainterPath &source, bool fill, bool stroke) {
        const QPainterPath path = FTransform.map(source);
        const bool doFill = fill && FBrush.style() != Qt::NoBrush && FBrush.color().alpha() > 0;
        const bool doStroke = stroke && FPen.style() != Qt::NoPen && FPen.color().alpha() > 0 &&
                              FPen.brush().style() != Qt::NoBrush;
        if (!doFill && !doStroke)
            return;
        if (doFill)
            setFill(FBrush.color());
        if (doStroke) {
            // A cosmetic pen is one device pixel wide; here that is a hairline.
            qreal width = FPen.widthF();
            if (width <= 0)
                width = cUnitsPerPt / 2;
            setStroke(FPen.color(), width, FPen.style());
        }
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                appendNumber(FContent, e.x);
                FContent += ' ';
                appendNumber(FContent, e.y);
                FContent += " m\n";
            } else if (e.isLineTo()) {
                appendNumber(FContent, e.x);
                FContent += ' ';
                appendNumber(FContent, e.y);
                FContent += " l\n";
            } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                FContent += num(e.x) + ' ' + num(e.y) + ' ' + num(c2.x) + ' ' + num(c2.y) + ' ' +
                            num(end.x) + ' ' + num(end.y) + " c\n";
                i += 2;
            }
        }
        const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
        if (doFill && doStroke)
            FContent += evenOdd ? "B*\n" : "B\n";
        else if (doFill)
            FContent += evenOdd ? "f*\n" : "f\n";
        else
            FContent += "S\n";
    }

    void placePicture(const QRectF &r, const QString &name) {
        auto index = FPictureByName.constFind(name);
        int at = -1;
        if (index == FPictureByName.cend()) {
            const auto image = FDocument->images.constFind(name);
            if (image == FDocument->images.cend())
                return;
            auto picture = pictureFor(*image);
            if (!picture)
                return;
            at = int(FPictures.size());
            FPictures.append({picture, "Im" + QByteArray::number(at + 1)});
            FPictureByName.insert(name, at);
        } else {
            at = *index;
        }
        placeResource(r, FPictures[at].resource);
    }

    void placeDecoded(const QRectF &r, const QImage &image) {
        auto picture = buildPicture(QByteArray(), QByteArray(), image);
        if (!picture)
            return;
        const int at = int(FPictures.size());
        FPictures.append({picture, "Im" + QByteArray::number(at + 1)});
        placeResource(r, FPictures[at].resource);
    }

    void placeResource(const QRectF &logical, const QByteArray &resource) {
        const QRectF r = FTransform.mapRect(logical);
        FContent += "q " + num(r.width()) + " 0 0 " + num(-r.height()) + ' ' + num(r.x()) + ' ' +
                    num(r.y() + r.height()) + " cm /" + resource + " Do Q\n";
    }

    const QPaintDevice *FDevice;
    QByteArray FContent;
    QByteArray FFill, FStroke, FDash;
    QTransform FTransform;
    QPen FPen;
    QBrush FBrush;
};

void TPdfEngine::drawTextItem(const QPointF &p, const QTextItem &item) {
    QString text = item.text();
    text.remove(QChar(cEmptyFieldMarker));
    if (text.isEmpty() || FPen.style() == Qt::NoPen || FPen.color().alpha() == 0)
        return;
    const std::shared_ptr<const TShaped> shaped = shape(text, item.font(), FDevice);
    const QPointF origin = FTransform.map(p);
    // Justified lines are wider than the shaped text: their spaces take the rest.
    qreal extraPerSpace = 0;
    if (!shaped->spaceGlyphs.isEmpty() && item.width() > shaped->width + 0.5)
        extraPerSpace = (item.width() - shaped->width) / qreal(shaped->spaceGlyphs.size());
    int spaceIndex = 0;
    qreal shift = 0;

    setFill(FPen.color());
    FContent += "BT\n";
    for (qsizetype r = 0; r < shaped->runs.size(); ++r) {
        const TShapedRun &run = shaped->runs[r];
        if (run.glyphs.isEmpty() || run.pixelSize <= 0 || !run.face->embeddable)
            continue;
        TUsedFont &used = FFonts[run.face->key];
        if (!used.face) {
            used.face = run.face;
            used.resource = "F" + QByteArray::number(FFonts.size());
        }
        for (const auto &[glyph, unicode] : run.unicode)
            if (!used.unicode.contains(glyph))
                used.unicode.insert(glyph, unicode);
        const qreal size = run.pixelSize;
        FContent += '/' + used.resource + ' ' + num(size) + " Tf\n";
        qreal penX = 0, lineY = 0;
        bool open = false;
        for (qsizetype g = 0; g < run.glyphs.size(); ++g) {
            const quint32 glyph = run.glyphs[g];
            used.glyphs.insert(glyph);
            const QPointF at = run.positions[g] + QPointF(shift, 0) + origin;
            if (!open || std::abs(at.y() - lineY) > 0.01) {
                if (open)
                    FContent += "] TJ\n";
                FContent += "1 0 0 -1 " + num(at.x()) + ' ' + num(at.y()) + " Tm [<";
                penX = at.x();
                lineY = at.y();
                open = true;
            } else if (std::abs(at.x() - penX) > 0.01) {
                FContent += "> " + num(-(at.x() - penX) * 1000 / size) + " <";
                penX = at.x();
            }
            appendHex16(FContent, glyph);
            penX += run.face->width1000(glyph) * size / 1000;
            if (spaceIndex < shaped->spaceGlyphs.size() &&
                shaped->spaceGlyphs[spaceIndex] == (int(r << 20) | int(g))) {
                shift += extraPerSpace;
                ++spaceIndex;
            }
        }
        if (open)
            FContent += ">] TJ\n";
    }
    FContent += "ET\n";
}

class TPdfDevice : public QPaintDevice {
public:
    explicit TPdfDevice(const QSizeF &pagePt)
        : FPagePt(pagePt)
        , FEngine(this) {}
    ~TPdfDevice() override = default;
    QPaintEngine *paintEngine() const override { return const_cast<TPdfEngine *>(&FEngine); }
    TPdfEngine &engine() { return FEngine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return int(FPagePt.width() * cUnitsPerPt);
        case PdmHeight:
            return int(FPagePt.height() * cUnitsPerPt);
        case PdmWidthMM:
            return int(FPagePt.width() * 25.4 / 72);
        case PdmHeightMM:
            return int(FPagePt.height() * 25.4 / 72);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return cDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSizeF FPagePt;
    TPdfEngine FEngine;
};

bool familyEmbeddable(const QString &family) {
    TCaches &c = caches();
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

// Text in fonts we cannot embed (Type 1 files) is laid out in one we can, so
// what is measured is what is drawn.
void replaceUnembeddableFonts(QTextDocument &copy) {
    QList<std::pair<int, int>> ranges;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
            if (!families.isEmpty() && !familyEmbeddable(families.first()))
                ranges.append({it.fragment().position(), it.fragment().length()});
        }
    if (ranges.isEmpty())
        return;
    QTextCursor cursor(&copy);
    QTextCharFormat replacement;
    replacement.setFontFamilies(QStringList{QLatin1String(cFallbackFamily)});
    cursor.beginEditBlock();
    for (const auto &[position, length] : ranges) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(replacement);
    }
    cursor.endEditBlock();
}

// Copies the text into a document set up for the page before any content
// arrives, so it is laid out once (cloning and then changing the device, the
// margins and the page size would lay it out again each time). Pictures are
// registered as pixmaps whose cache keys lead back to the original bytes.
std::unique_ptr<QTextDocument> printCopy(const QTextDocument &source, const TDocument &document,
                                         TPdfEngine &engine, TPdfDevice &device,
                                         const QSizeF &page) {
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    copy->documentLayout()->setPaintDevice(&device);
    QFont defaultFont = source.defaultFont();
    if (!familyEmbeddable(defaultFont.family()))
        defaultFont.setFamilies({QLatin1String(cFallbackFamily)});
    copy->setDefaultFont(defaultFont);
    copy->setDefaultTextOption(source.defaultTextOption());
    copy->setIndentWidth(source.indentWidth());
    QTextFrameFormat root = source.rootFrame()->frameFormat();
    root.setMargin(0);
    copy->rootFrame()->setFrameFormat(root);
    copy->setPageSize(page);
    for (auto it = document.images.cbegin(); it != document.images.cend(); ++it) {
        const QSize size =
            it->pixelSize.isValid() && !it->pixelSize.isEmpty() ? it->pixelSize : QSize(1, 1);
        QPixmap stand(size);
        engine.FPixmapImages.insert(stand.cacheKey(), it.key());
        copy->addResource(QTextDocument::ImageResource, QUrl(it.key()), stand);
    }
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(&source));
    replaceUnembeddableFonts(*copy);
    return copy;
}

} // namespace

void clearPdfCaches() {
    TCaches &c = caches();
    QMutexLocker lock(&c.mutex);
    c.faces.clear();
    c.shaped.clear();
    c.pictures.clear();
}

QByteArray writePdf(const TDocument &document) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw EZirurError(QStringLiteral("saving PDF needs a running QGuiApplication (fonts and "
                                         "layout come from it)"));
    const TPageSetup &setup = document.page;
    QSizeF pagePt = setup.sizePt;
    if (!(pagePt.width() >= 36 && pagePt.height() >= 36 && pagePt.width() <= 14400 &&
          pagePt.height() <= 14400))
        pagePt = TPageSetup().sizePt;
    QMarginsF margins = setup.marginsPt;
    if (margins.left() < 0 || margins.right() < 0 || margins.top() < 0 || margins.bottom() < 0 ||
        margins.left() + margins.right() > pagePt.width() - 18 ||
        margins.top() + margins.bottom() > pagePt.height() - 18)
        margins = TPageSetup().marginsPt;

    TPdfDevice device(pagePt);
    TPdfEngine &engine = device.engine();
    engine.FDocument = &document;
    engine.FPageHeightPt = pagePt.height();

    const QRectF body((margins.left()) * cUnitsPerPt, margins.top() * cUnitsPerPt,
                      (pagePt.width() - margins.left() - margins.right()) * cUnitsPerPt,
                      (pagePt.height() - margins.top() - margins.bottom()) * cUnitsPerPt);
    auto text = printCopy(*document.text(), document, engine, device, body.size());
    // Headers and footers are not paginated: as wide as the body, as high as they are.
    const QSizeF unpaged(body.width(), -1);
    std::unique_ptr<QTextDocument> header, footer;
    if (document.header && !document.header->isEmpty())
        header = printCopy(*document.header, document, engine, device, unpaged);
    if (document.footer && !document.footer->isEmpty())
        footer = printCopy(*document.footer, document, engine, device, unpaged);

    TPdfFile file;
    const int catalog = file.reserve();
    const int pages = file.reserve();
    const int resources = file.reserve();
    QList<int> pageObjects;

    const int pageCount = std::max(1, text->pageCount());
    QPainter painter;
    if (!painter.begin(&device))
        throw EZirurError(QStringLiteral("the PDF writer could not start a page"));
    const QRectF pageRect(0, 0, pagePt.width() * cUnitsPerPt, pagePt.height() * cUnitsPerPt);
    for (int i = 0; i < pageCount; ++i) {
        engine.startPage(pageRect);
        QAbstractTextDocumentLayout::PaintContext context;
        painter.save();
        painter.translate(body.x(), body.y() - body.height() * i);
        context.clip = QRectF(0, body.height() * i, body.width(), body.height());
        text->documentLayout()->draw(&painter, context);
        painter.restore();
        if (header) {
            painter.save();
            painter.translate(body.x(), cHeaderDistancePt * cUnitsPerPt);
            header->documentLayout()->draw(&painter, {});
            painter.restore();
        }
        if (footer) {
            painter.save();
            const qreal height = footer->documentLayout()->documentSize().height();
            painter.translate(body.x(),
                              pageRect.height() - cHeaderDistancePt * cUnitsPerPt - height);
            footer->documentLayout()->draw(&painter, {});
            painter.restore();
        }
        const QByteArray content = deflate(engine.finishPage());
        const int contentObject = file.addStream("/Filter /FlateDecode", content);
        pageObjects.append(file.add("<< /Type /Page /Parent " + QByteArray::number(pages) +
                                    " 0 R /Resources " + QByteArray::number(resources) +
                                    " 0 R /Contents " + QByteArray::number(contentObject) +
                                    " 0 R >>"));
    }
    painter.end();

    // Fonts: a composite font per face, addressed by glyph index.
    QByteArray fontResources;
    for (auto it = engine.FFonts.begin(); it != engine.FFonts.end(); ++it) {
        TUsedFont &used = *it;
        TFontFace &face = *used.face;
        const auto [program, rawLength] = fontProgram(face, used.glyphs);
        const qreal scale = 1000.0 / face.unitsPerEm;
        const int fontFile = file.addStream(
            face.trueType ? "/Filter /FlateDecode /Length1 " + QByteArray::number(rawLength)
                          : QByteArray("/Filter /FlateDecode /Subtype /OpenType"),
            program);
        int flags = 32; // nonsymbolic
        if (face.fixedPitch)
            flags |= 1;
        if (face.italicAngle != 0)
            flags |= 64;
        const QByteArray baseName = "QVZIRR+" + face.baseName;
        const int descriptor =
            file.add("<< /Type /FontDescriptor /FontName /" + baseName + " /Flags " +
                     QByteArray::number(flags) + " /FontBBox [" + num(face.bbox[0] * scale) + ' ' +
                     num(face.bbox[1] * scale) + ' ' + num(face.bbox[2] * scale) + ' ' +
                     num(face.bbox[3] * scale) + "] /ItalicAngle " + num(face.italicAngle) +
                     " /Ascent " + num(face.ascent * scale) + " /Descent " +
                     num(face.descent * scale) + " /CapHeight " + num(face.capHeight * scale) +
                     " /StemV 80 " + (face.trueType ? "/FontFile2 " : "/FontFile3 ") +
                     QByteArray::number(fontFile) + " 0 R >>");
        QList<quint32> glyphs(used.glyphs.cbegin(), used.glyphs.cend());
        std::sort(glyphs.begin(), glyphs.end());
        QByteArray widths = "[";
        for (const quint32 glyph : glyphs)
            widths +=
                QByteArray::number(glyph) + " [" + QByteArray::number(face.width1000(glyph)) + "] ";
        widths += ']';
        const int cidFont = file.add(
            QByteArray("<< /Type /Font /Subtype ") +
            (face.trueType ? "/CIDFontType2" : "/CIDFontType0") + " /BaseFont /" + baseName +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            "/FontDescriptor " +
            QByteArray::number(descriptor) + " 0 R /DW 0 /W " + widths +
            (face.trueType ? " /CIDToGIDMap /Identity" : "") + " >>");
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> "
                          "def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        QList<QPair<quint32, QString>> entries;
        for (auto u = used.unicode.cbegin(); u != used.unicode.cend(); ++u)
            if (used.glyphs.contains(u.key()))
                entries.append({u.key(), u.value()});
        for (qsizetype start = 0; start < entries.size(); start += 100) {
            const qsizetype count = std::min<qsizetype>(100, entries.size() - start);
            cmap += QByteArray::number(count) + " beginbfchar\n";
            for (qsizetype k = start; k < start + count; ++k) {
                cmap += '<';
                appendHex16(cmap, entries[k].first);
                cmap += "> <";
                for (const QChar c : entries[k].second)
                    appendHex16(cmap, c.unicode());
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const int toUnicode = file.addStream("/Filter /FlateDecode", deflate(cmap));
        const int type0 =
            file.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName +
                     " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                     " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
        fontResources += '/' + used.resource + ' ' + QByteArray::number(type0) + " 0 R ";
    }

    QByteArray pictureResources;
    for (const TUsedPicture &used : engine.FPictures) {
        QByteArray dictionary = used.picture->dictionary;
        if (!used.picture->maskData.isEmpty()) {
            const int mask = file.addStream(used.picture->maskDictionary, used.picture->maskData);
            dictionary += " /SMask " + QByteArray::number(mask) + " 0 R";
        }
        const int object = file.addStream(dictionary, used.picture->data);
        pictureResources += '/' + used.resource + ' ' + QByteArray::number(object) + " 0 R ";
    }

    file.set(resources, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fontResources +
                            ">> /XObject << " + pictureResources + ">> >>");
    QByteArray kids;
    for (const int page : pageObjects)
        kids += QByteArray::number(page) + " 0 R ";
    file.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                        QByteArray::number(pageObjects.size()) + " /MediaBox [0 0 " +
                        num(pagePt.width()) + ' ' + num(pagePt.height()) + "] >>");
    file.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    QByteArray info = "<<";
    if (!document.title.isEmpty())
        info += " /Title " + pdfTextString(document.title);
    if (!document.author.isEmpty())
        info += " /Author " + pdfTextString(document.author);
    info += " /Creator " + pdfTextString(QStringLiteral("QV_ZIrur")) + " /Producer " +
            pdfTextString(QStringLiteral("QV_ZIrur (Qt %1)").arg(QLatin1String(qVersion()))) +
            " >>";
    const int infoObject = file.add(info);
    return file.finish(catalog, infoObject);
}

} // namespace qv::zirur
