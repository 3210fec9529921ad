// List markers and tab stops on the print copy, set as word processors set
// them. Qt draws a list's marker in the margin beside the text, and counts
// tab stops from where each line starts; Word and LibreOffice write the
// marker as text at the paragraph's first-line indent followed by a tab, and
// count stops from the margin, with the hanging indent as one more stop and
// the default stops only beyond the last stop the paragraph sets.
#pragma once

#include <QString>

class QTextBlock;
class QTextDocument;
class QTextList;

namespace qv::zirur::pdf {

// The text of an item's marker, as word processors write it.
QString markerText(const QTextList &list, const QTextBlock &block);

// Each list item that keeps its source's indents (ListIndentsProperty)
// leaves its list: its marker becomes text and a tab at its start, and the
// paragraph takes those indents. Items without them keep Qt's marker.
void setListMarkers(QTextDocument &document);

// Each paragraph holding a tab whose stops are not placed yet (model/TabStops.h)
// gets them counted from where its first line starts, as Qt counts them: the
// stops it sets, the hanging indent, then default stops. Tabs on later lines
// of a paragraph with a first-line indent stay that indent off. A decimal
// stop whose text has no point gets that text's number ending at it; text
// at a stop that would pass the right margin passes it, as in Word.
void placeTabStops(QTextDocument &document);

} // namespace qv::zirur::pdf
