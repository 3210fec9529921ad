// Font programs for PDF: a face's metrics read once from what Qt hands out,
// and subsets of its program holding only the glyphs a document uses,
// renumbered, with only the tables a PDF viewer reads (HarfBuzz's subsetter,
// TrueType and CFF outlines alike). Faces and subsets are cached for the
// process, so later documents using the same glyphs reuse them.
#pragma once

#include "model/FontFamilies.h" // cFallbackFamily

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRawFont>
#include <QSet>
#include <QString>

#include <cmath>
#include <memory>
#include <utility>

struct hb_face_t;

namespace qv::zirur::pdf {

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

inline void appendBe16(QByteArray &data, quint32 value) {
    data += static_cast<char>((value >> 8) & 0xFF);
    data += static_cast<char>(value & 0xFF);
}

inline void appendBe32(QByteArray &data, quint32 value) {
    appendBe16(data, value >> 16);
    appendBe16(data, value & 0xFFFF);
}

struct THbFaceRelease {
    void operator()(hb_face_t *face) const;
};

// One face of a font as embedded: the metrics the PDF font dictionaries
// need and the source the subsets are cut from. Built once per face and process.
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
    // The outline and metric tables as one sfnt file, for the subsetter.
    std::unique_ptr<hb_face_t, THbFaceRelease> source;

    int width1000(quint32 glyph) const {
        if (advances.isEmpty())
            return 0;
        const quint16 advance =
            glyph < quint32(advances.size()) ? advances[glyph] : advances.last();
        return static_cast<int>(std::lround(advance * 1000.0 / unitsPerEm));
    }
};

// A subset of a face for one set of glyphs: the program, deflated, its length
// before deflating, the subset's number of each glyph, and the widths array
// of the CIDFont (indexed by the subset's numbers).
struct TFontProgram {
    QByteArray deflated;
    int rawLength = 0;
    QHash<quint32, quint16> newGlyph;
    QByteArray widths;
    // The deflated ToUnicode map last made for this subset, and what it maps.
    mutable QMutex toUnicodeMutex;
    mutable QMap<quint32, QString> toUnicodeSource;
    mutable QByteArray toUnicode;
};

// The face of a raw font, built on first use.
std::shared_ptr<TFontFace> faceFor(const QRawFont &font);

// The subset of the face with the given glyphs (and .notdef), made once per
// face and glyph set. Throws EZirurError when the subsetter refuses the face.
std::shared_ptr<const TFontProgram> fontProgram(const TFontFace &face, const QSet<quint32> &used);

// The deflated ToUnicode CMap of the subset: for each glyph of the face (by
// its original number) the text it stands for. Glyphs missing from the map,
// and .notdef, map to nothing.
QByteArray toUnicodeStream(const TFontProgram &program, const QMap<quint32, QString> &unicode);

// Forgets the faces and their programs.
void clearFaceCache();

} // namespace qv::zirur::pdf
