// Font programs for PDF: a face's tables and metrics read once from what Qt
// hands out, TrueType subsets and whole CFF programs packed as sfnt files,
// and the process-wide caches of both, so later documents reuse them.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>

#include <cmath>
#include <memory>
#include <utility>

namespace qv::zirur::pdf {

// What text in a font that cannot be embedded is set in (fonts-dejavu-core).
inline constexpr char cFallbackFamily[] = "DejaVu Sans";

// Big-endian fields of font tables (and of JPEG headers). Reads past the end
// give 0, so a damaged table cannot read beyond its data.
inline quint16 be16(const QByteArray &data, qsizetype at) {
    if (at + 2 > data.size())
        return 0;
    return static_cast<quint16>((static_cast<uchar>(data[at]) << 8) |
                                static_cast<uchar>(data[at + 1]));
}

inline quint32 be32(const QByteArray &data, qsizetype at) {
    return (quint32(be16(data, at)) << 16) | be16(data, at + 2);
}

inline void putBe16(QByteArray &data, qsizetype at, quint32 value) {
    data[at] = static_cast<char>((value >> 8) & 0xFF);
    data[at + 1] = static_cast<char>(value & 0xFF);
}

inline void putBe32(QByteArray &data, qsizetype at, quint32 value) {
    putBe16(data, at, value >> 16);
    putBe16(data, at + 2, value & 0xFFFF);
}

inline void appendBe16(QByteArray &data, quint32 value) {
    data += static_cast<char>((value >> 8) & 0xFF);
    data += static_cast<char>(value & 0xFF);
}

inline void appendBe32(QByteArray &data, quint32 value) {
    appendBe16(data, value >> 16);
    appendBe16(data, value & 0xFFFF);
}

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

// The face of a raw font, built on first use.
std::shared_ptr<TFontFace> faceFor(const QRawFont &font);

// The face's program for a document using the given glyphs: deflated, and
// its length before deflating.
std::pair<QByteArray, int> fontProgram(TFontFace &face, const QSet<quint32> &used);

// Whether text in the family can be embedded as it is.
bool familyEmbeddable(const QString &family);

// Forgets the faces and their programs.
void clearFaceCache();

} // namespace qv::zirur::pdf
