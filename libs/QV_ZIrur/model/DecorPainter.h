// Draws what ParagraphDecor keeps beside the text, over a document Qt has
// laid out and drawn: the leaders of tab stops and paragraph borders. The PDF
// writer calls it for each page, the editor for each repaint, so both show
// the same. Coordinates are the document layout's; shading is Qt's own.
#pragma once

#include <QRectF>

class QPainter;
class QTextDocument;

namespace qv::zirur {

// Paints the decorations of every paragraph that reaches into clip (the whole
// document when clip is not valid).
void paintParagraphDecor(QPainter &painter, const QTextDocument &document, const QRectF &clip);

// Word processors set a bordered paragraph's lines apart from its
// neighbours: a copy made for layout gets that room in its paragraph margins
// (the model keeps the margins the source gave).
void makeRoomForBorders(QTextDocument &document);

} // namespace qv::zirur
