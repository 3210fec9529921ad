// What the page layout produces: pages, each a tree of boxes, as plain data
// a painter walks (the PDF engine, a QPainter for the screen). Every position
// and length is in twips (1/1440 inch) from the page's top left corner, so
// neither painter needs to know the device the text was measured on.
//
// The boxes hold no painter state. A line refers to its paragraph's shaped
// text (TParagraphLines, shared and immutable) for its glyphs; the rest of
// what is drawn (leaders, underlines, borders, shading) is spelled out here.
#pragma once

#include "model/ParagraphDecor.h"
#include "model/ZDocument.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <variant>
#include <vector>

namespace qv::zirur::layout {

// Lengths of the layout, in twips; fractions are kept so that summing many
// lines does not drift.
using TTwips = qreal;

struct TParagraphLines;

// A run of text on one line in one font: what a painter needs to draw it
// without the shaped text (PDF text runs, a search), and where it stands.
struct TTextRun {
    int position = 0; // in the document
    int length = 0;
    QFont font; // at its size in twips (pixel size = twips)
    QColor color;
    TTwips x = 0, width = 0; // on the page
};

// Something drawn beside the text of a line or a paragraph.
enum class TDecorKind : unsigned char { Leader, Underline, Border, Shading };

struct TDecoration {
    TDecorKind kind = TDecorKind::Leader;
    QRectF rect;                          // for a line: its height is the line's
    TTabLeader leader = TTabLeader::None; // Leader
    QColor color;                         // Underline, Border, Shading
    TBorderSide side = BorderTop;         // Border
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid; // Border
};

struct TLineBox {
    QRectF rect; // the line's whole height, from the text's left to its width
    TTwips baseline = 0;
    int position = 0; // in the document; a list marker before it has none
    int length = 0;
    int index = 0; // among its paragraph's lines
    std::vector<TTextRun> runs;
    std::vector<TDecoration> decorations; // leaders and underlines
};

// The part of one paragraph on one page.
struct TParagraphFragment {
    int blockNumber = 0;
    int position = 0, length = 0; // the block's text in the document
    QRectF rect;                  // from the top of its space before to the end of its space after
    std::vector<TLineBox> lines;
    std::vector<TDecoration> decorations; // borders and shading
    bool continued = false;               // a part before it stands on an earlier page
    bool continues = false;               // its last line is not the paragraph's
    std::shared_ptr<const TParagraphLines> shaped;
    QPointF origin; // where the shaped text's origin stands on the page

    // The glyphs of a line, placed on the page.
    QList<QGlyphRun> glyphRuns(const TLineBox &line) const;
};

struct TPictureBox {
    QRectF rect;
    QString imageName; // a key of TDocument::images
    int position = 0;
};

struct TCellBox;

struct TRowBox {
    QRectF rect;
    std::vector<TCellBox> cells;
    bool repeatedHeader = false;
};

struct TTableFragment {
    QRectF rect;
    std::vector<TRowBox> rows;
    int firstRow = 0; // the table's row the fragment starts with
};

// A block of an area or a cell: a paragraph's part, a table's part or a picture.
struct TBlockBox {
    std::variant<TParagraphFragment, TTableFragment, TPictureBox> box;
};

struct TCellBox {
    QRectF rect;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    TTwips paddingTop = 0, paddingBottom = 0;
    std::vector<TBlockBox> blocks;
    std::vector<TDecoration> decorations;
};

enum class TAreaKind : unsigned char { Header, Body, Footnotes, Footer };

struct TArea {
    TAreaKind kind = TAreaKind::Body;
    QRectF rect;
    std::vector<TBlockBox> blocks;
};

struct TPage {
    int index = 0;
    int section = 0, sectionPage = 0; // its section (0 the first) and its place there
    int number = 1;                   // the number its PAGE fields show
    TPageKind kind = TPageKind::All;
    QSizeF size;
    std::vector<TArea> areas;

    const TArea *area(TAreaKind which) const;
};

} // namespace qv::zirur::layout
