// Text as Qt shapes it, kept for PDF: per font run the glyphs, where they go
// and which text each stands for. Shaping is the costly part of writing text,
// and mail-merge letters repeat most of theirs, so results are cached per
// font and text for the process.
#pragma once

#include "export/PdfFonts.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

#include <memory>

class QPaintDevice;

namespace qv::zirur::pdf {

// One run of glyphs in one face, positions relative to the baseline origin.
struct TShapedRun {
    std::shared_ptr<TFontFace> face;
    qreal pixelSize = 0;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QList<QPair<quint32, QString>> unicode;
    // A character no font has is drawn as .notdef (glyph 0), which stands
    // for no one text: here the text of each such glyph, by glyph index
    // (empty when the run has none).
    QList<QString> notdefText;
};

struct TShaped {
    QList<TShapedRun> runs;
    qreal width = 0;
    QList<int> spaceGlyphs; // indexes (run << 20 | glyph) of spaces, for justification
};

// The text shaped in the font on the device. Text in a font that cannot be
// embedded comes back shaped in cFallbackFamily.
std::shared_ptr<const TShaped> shape(const QString &text, const QFont &font,
                                     const QPaintDevice *device);

// The shaped text kept for the process holds at most this many bytes: some
// ten thousand lines of a letter.
inline constexpr qsizetype cShapeCacheBytes = qsizetype(16) * 1024 * 1024;

void clearShapeCache();
// What the kept shaped text holds now, and a bound other than
// cShapeCacheBytes (for hosts that want a tighter one, and for tests).
qsizetype shapeCacheBytes();
void setShapeCacheBytes(qsizetype maxBytes);

} // namespace qv::zirur::pdf
