// The print copy's lines and pages as word processors set them, on top of
// Qt's layout. Qt's single line is the font's ascent, descent and line gap
// as it reads them; Word's is the Windows metrics (OS/2 winAscent and
// winDescent) plus only the part of the line gap they do not already cover,
// which for fonts such as Calibri (Carlito) is 2.4 pt less per 11 pt line.
// Between two paragraphs Qt keeps the larger of the space after and the
// space before; Word adds them. And Qt breaks pages anywhere; Word keeps a paragraph marked
// keep-with-next on the page of the next one, and does not leave the first
// or last line of a paragraph alone on a page.
#pragma once

#include <QtGlobal>

class QFont;
class QPaintDevice;
class QTextDocument;

namespace qv::zirur::pdf {

// Word's single line of the font on the device, in device units: the
// Windows ascent and descent and the part of the line gap they leave over.
qreal wordSingleLine(const QFont &font, const QPaintDevice *device);

// Joins the print copy's words around a slash; the paint engine leaves it
// out, so it is neither drawn nor in the PDF's text.
inline constexpr char16_t cPrintWordJoiner = u'\u2060';

// Qt may break a line after a slash inside a word ("F7/M5", "and/or"); Word
// and LibreOffice keep such a word whole unless it alone is longer than the
// line. Puts a word joiner after each slash between a letter or digit and a
// letter. Before anything that counts positions in the copy.
void keepSlashedWordsWhole(QTextDocument &document);

// Sets each paragraph's line height so that its lines are as high as Word
// makes them (single, multiple and at-least spacing; exact spacing stays;
// paragraphs holding pictures keep Qt's heights), and the space between
// paragraphs to the sum of the space after and the space before. Indents
// need nothing: the model keeps them in the device's units (model/Units.h).
void applyWordSpacing(QTextDocument &document, const QPaintDevice *device);

// Lays the whole text out now. Qt lays a document out lazily, as far as
// someone asks; a format changed while it is unfinished can leave the blocks
// after the change without lines, and so out of the PDF. Every change made
// after the print copy's layout is switched on waits for this first.
void layOutFully(const QTextDocument &document);

// After pagination: moves to the next page each paragraph that must not be
// parted from the next one (keep-with-next) and each paragraph whose first
// line, or of a short one the last line, would stand alone (widow and orphan
// control); a paragraph of four lines or more whose last line would stand
// alone is parted one line earlier (the print copy gets two paragraphs).
// A paragraph that starts a page because the one before is full loses its
// space above there, as in Word and LibreOffice (an explicit break keeps
// it). Then lets Qt lay out again. A few passes at most, so a chain of such
// paragraphs longer than a page ends as Qt breaks it.
void keepParagraphsTogether(QTextDocument &document);

// After the layout: widens each justified line that ends in a manual line
// break to the line's width, as Word does (Qt leaves such a line as it is,
// as it leaves a paragraph's last line), by the spacing of its words. Line
// breaks and heights stay.
void justifyLinesBeforeBreaks(QTextDocument &document);

} // namespace qv::zirur::pdf
