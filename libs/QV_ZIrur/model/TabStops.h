// Tab stops in the model as Qt counts them, with the stops the file set kept
// beside them for the writers.
//
// A file (RTF, RVF) counts a paragraph's stops from the page's margin, with
// the hanging indent as one more stop and default stops beyond the last one
// it sets. Qt counts a block's tabPositions() from where the line starts and
// knows neither of the others. The readers therefore place each indented
// paragraph's stops once, the way the PDF and the editor must both lay them
// out, and keep the file's own stops (and leaders) in FileTabStopsProperty;
// a block without it counts its stops from the margin and is placed by the
// PDF writer on its print copy (list items, documents built in code).
// Whatever changes a placed block's indents must place its stops again: set
// fileTabStops() and fileTabLeaders() back, drop the two properties, place.
#pragma once

#include "model/ParagraphDecor.h"

#include <QList>
#include <QStringView>
#include <QTextFormat>
#include <QTextOption>

class QTextDocument;

namespace qv::zirur {

class TDocument;

enum TTabStopProperty : int {
    // The stops the file set, counted from the margin (QTextOption::Tab
    // values as tabPositions() holds them); present: the block's
    // tabPositions() are placed.
    FileTabStopsProperty = QTextFormat::UserProperty + 0x5201,
    // Their leaders, coded as TabLeadersProperty codes them.
    FileTabLeadersProperty = QTextFormat::UserProperty + 0x5202,
};

// Every paragraph that holds no list item and starts its first line off the
// margin gets its stops counted from that start: the stops it sets, the
// hanging indent, then default stops every tabStopDistance(); stops behind
// the start are dropped. Placed blocks are left as they are. `inModel`: all
// such blocks, keeping the file's stops (see above); without, only those
// holding a tab, as the print copy needs them.
void placeTabStops(QTextDocument &document, bool inModel);
// The same in the model's text and in all its headers and footers, for the
// readers once a document is built.
void placeTabStops(TDocument &document);

// The stops (and their leaders) as the file set them, counted from the margin.
QList<QTextOption::Tab> fileTabStops(const QTextBlockFormat &format);
QList<TTabLeader> fileTabLeaders(const QTextBlockFormat &format);
// Some stop the file set has a leader.
bool hasFileTabLeaders(const QTextBlockFormat &format);

// Text after a decimal stop that holds no point aligns as Word and
// LibreOffice align it: its leading number ends at the stop, the character
// after the number serving as the point. Where that character is, or -1
// when the text has no leading number, the number is all of it, or the
// character comes inside it too (the text then ends at the stop).
qsizetype numberEnd(QStringView after);

} // namespace qv::zirur
