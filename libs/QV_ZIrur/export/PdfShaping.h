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

void clearShapeCache();

} // namespace qv::zirur::pdf
