// One paragraph's lines at a given width, as Word sets them: Qt breaks and
// shapes the text (QTextLayout on each run's font, so scripts, bidi and
// fallback fonts stay Qt's), and this unit places everything around that:
// the indents, tab stops counted from the margin with their leaders, a list's
// marker at its indents, Word's line heights, the space before and after and
// the room of borders. It reads the block and never changes it.
//
// Results are cached by what they depend on (the text, its formats, the
// block's format, the list marker and the width), so laying out again after
// an edit shapes only the paragraphs that changed.
#pragma once

#include "layout/LayoutBoxes.h"
#include "model/ComputedFields.h"

#include <QHash>
#include <QTextBlock>

#include <array>
#include <memory>
#include <vector>

namespace qv::zirur::layout {

// A font of the model (point or pixel sized) at its size in twips, as the
// layout measures it: its pixel size is twips.
QFont twipsFont(const QFont &modelFont);

// A single line of a font as Word sets it: the Windows ascent and descent,
// plus the part of the typographic line gap they do not cover (what Windows
// reports as external leading); fonts without Windows metrics take the
// horizontal header's, and fonts without tables Qt's metrics. In twips, for
// a font made by twipsFont.
struct TLineMetrics {
    TTwips ascent = 0, descent = 0, single = 0;
};
TLineMetrics wordLineMetrics(const QFont &font);

// A line of a paragraph, relative to the paragraph: x from the area's left
// edge, y from the top of its first line.
struct TShapedLine {
    TTwips top = 0, height = 0, baseline = 0;
    int start = 0, length = 0;            // in the paragraph's text (marker included)
    int part = 0, partLine = 0;           // which of TParagraphLines::parts, and its line there
    std::vector<TTextRun> runs;           // positions relative to the block's start
    std::vector<TDecoration> decorations; // leaders, underlines
};

// Everything the layout knows of a paragraph once its lines are made.
struct TParagraphLines {
    // The text shaped in twips, each line placed at its x and its baseline:
    // all of it in the first part, or the first line there and the rest in
    // the second, which starts at partOffset[1] of the paragraph's text.
    std::array<QTextLayout, 2> parts;
    std::array<int, 2> partOffset{0, 0};
    QString shown;        // the paragraph's text as laid out: its marker, its fields' values
    int markerLength = 0; // characters of the list marker before the block's text
    std::vector<TShapedLine> lines;
    TTwips spaceBefore = 0, spaceAfter = 0;
    TTwips roomTop = 0, roomBottom = 0; // borders with their space
    TTwips left = 0, right = 0;         // the indents, right from the area's right edge
    TParaBorders borders;               // widths and spaces in twips
    QColor shading;                     // invalid: none
    bool keepWithNext = false, widowControl = false, pageBreakBefore = false;
    int contextualStyle = -1; // the style whose neighbours drop the spacing; -1 none

    TTwips linesHeight() const {
        return lines.empty() ? 0 : lines.back().top + lines.back().height;
    }
    QTextLine qtLine(const TShapedLine &line) const;
    // A character of the paragraph's text and a line's x, both ways.
    TTwips cursorToX(const TShapedLine &line, int index) const;
    int xToCursor(const TShapedLine &line, TTwips x) const;
    // The block's position of a character of the paragraph's text, relative to the block.
    int blockOffset(int textIndex) const { return std::max(0, textIndex - markerLength); }
};

// What a paragraph's lines depend on.
struct TParagraphKey {
    const QTextDocument *document = nullptr; // whose format numbers these are
    QString text;
    QList<int> formats; // character format index and length, per fragment
    int blockFormat = 0;
    QString marker;
    TTwips width = 0;
    QList<int> fieldPlace; // page, pages, section's pages, number format: with computed fields
    bool operator==(const TParagraphKey &) const = default;
};
size_t qHash(const TParagraphKey &key, size_t seed = 0);

// Lays paragraphs out, each at most once for what it depends on. Bounded:
// it forgets everything when it grows past its limit.
class TParagraphCache {
public:
    // `place`: where the paragraph's computed fields (PAGE, NUMPAGES ...)
    // take their values; without, they show their stored results.
    std::shared_ptr<const TParagraphLines> lines(const QTextBlock &block, TTwips width,
                                                 const TFieldPlace *place = nullptr);
    // How many paragraphs it has laid out (not found) so far.
    qint64 laidOut() const { return FLaidOut; }
    void clear() { FLines.clear(); }

private:
    QHash<TParagraphKey, std::shared_ptr<const TParagraphLines>> FLines;
    qint64 FLaidOut = 0;
};

// The paragraph laid out at `width` (the area's, twips), without the cache.
// With a place, each computed field shows its value there; the paragraph's
// characters then map to the block's only up to the first field whose value
// is not as long as its stored result (headers and footers, not edited in
// place, are laid out so).
std::shared_ptr<const TParagraphLines> layoutParagraph(const QTextBlock &block, TTwips width,
                                                       const TFieldPlace *place = nullptr);

// The text a list item's marker shows; empty for a block in no list.
QString listMarker(const QTextBlock &block);

} // namespace qv::zirur::layout
