// Paragraph borders, shading and tab stops in HTML that mail clients show:
// a bordered run of paragraphs becomes one <div> with CSS borders, padding
// and background; a paragraph whose tabs jump to right, centred or decimal
// stops, or to stops with leaders, becomes a one-row table of fixed-width
// cells (nested tables where a cell holds text, a leader and text), the
// leader drawn as the bottom border of the cell between. Tables and borders
// are what Outlook, Gmail and Apple Mail all lay out; flex boxes and
// positioned elements are not.
#pragma once

#include "model/ParagraphDecor.h"

#include <QFont>
#include <QString>
#include <QTextBlock>

#include <functional>

namespace qv::zirur {

// The width (px) the text takes in the font, as the PDF sets it.
qreal textAdvance(const QString &text, QFont font);

// A length as a share of another, in CSS: lengths written so shrink with
// what holds them.
QString percentCss(qreal part, qreal whole);

// The CSS name of a Qt border style (QTextFrameFormat::BorderStyle), for
// paragraph and table borders alike.
const char *borderStyleCss(int style);

// The CSS of the <div> around a box of paragraphs with these borders.
QString boxStyle(const QTextBlockFormat &format);

// Whether the paragraph is written as a table of its tab stops.
bool wantsTabTable(const QTextBlock &block);

// The table of the paragraph; `runs` writes the block's text between two
// positions (relative to the block), `paragraphCss` is the paragraph's style,
// `textWidth` the width (px) its margins are inside (the text's, or a
// cell's content's), or 0 where it is not known: columns are then pixels,
// not shares of the line.
// `boxed`: a bordered box around it holds its indents.
QString tabTable(const QTextBlock &block, const QString &paragraphCss, qreal textWidth, bool boxed,
                 const std::function<QString(int from, int to)> &runs);

} // namespace qv::zirur
