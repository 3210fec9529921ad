// One walk over a document's frames, tables, cells and paragraphs, in document
// order, for everything that writes or describes a document. The walk is a
// template over the visitor: every callback is a plain inline call, nothing is
// allocated per paragraph.
//
// A visitor derives from TDocumentVisitor and hides the callbacks it needs:
//   block(const QTextBlock &)            a paragraph
//   enterFrame(QTextFrame *) -> bool     a frame that is not a table; false skips it
//   leaveFrame(QTextFrame *)
//   enterTable(QTextTable *) / leaveTable(QTextTable *)
//   enterRow(QTextTable *, int row) / leaveRow(QTextTable *, int row)
//   enterCell(const QTextTableCell &) / leaveCell(const QTextTableCell &)
//                                        a cell where it starts (row and column)
//   coveredCell(QTextTable *, int row, int column)
//                                        a place a merged cell covers
// Inside a table, rows come in order and the cells of a row left to right.
//
// walkRuns goes through one paragraph's runs for the writers of formats that
// keep a field as one item:
//   picture(const QTextImageFormat &)    once per picture character
//   field(const TFieldRange &, const QTextCharFormat &)
//                                        once per field, with the format of
//                                        its first character
//   text(const QTextFragment &, const QTextCharFormat &)
//                                        any other fragment
#pragma once

#include "model/ZDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace qv::zirur {

struct TDocumentVisitor {
    void block(const QTextBlock &) {}
    bool enterFrame(QTextFrame *) { return true; }
    void leaveFrame(QTextFrame *) {}
    void enterTable(QTextTable *) {}
    void leaveTable(QTextTable *) {}
    void enterRow(QTextTable *, int) {}
    void leaveRow(QTextTable *, int) {}
    void enterCell(const QTextTableCell &) {}
    void leaveCell(const QTextTableCell &) {}
    void coveredCell(QTextTable *, int, int) {}
};

template <class TVisitor> void walkFrame(QTextFrame *frame, TVisitor &visitor);

template <class TVisitor> void walkTable(QTextTable *table, TVisitor &visitor);

// The item an iterator of a frame or a cell stands at.
template <class TVisitor> void walkItem(const QTextFrame::iterator &it, TVisitor &visitor) {
    if (QTextFrame *child = it.currentFrame()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            walkTable(table, visitor);
        } else if (visitor.enterFrame(child)) {
            walkFrame(child, visitor);
            visitor.leaveFrame(child);
        }
    } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
        visitor.block(block);
    }
}

template <class TVisitor> void walkFrame(QTextFrame *frame, TVisitor &visitor) {
    for (auto it = frame->begin(); !it.atEnd(); ++it)
        walkItem(it, visitor);
}

template <class TVisitor> void walkTable(QTextTable *table, TVisitor &visitor) {
    visitor.enterTable(table);
    for (int r = 0; r < table->rows(); ++r) {
        visitor.enterRow(table, r);
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                visitor.coveredCell(table, r, c);
                continue;
            }
            visitor.enterCell(cell);
            for (auto it = cell.begin(); !it.atEnd(); ++it)
                walkItem(it, visitor);
            visitor.leaveCell(cell);
        }
        visitor.leaveRow(table, r);
    }
    visitor.leaveTable(table);
}

// The whole of a text document: its root frame.
template <class TVisitor> void walkDocument(const QTextDocument &document, TVisitor &visitor) {
    walkFrame(document.rootFrame(), visitor);
}

// A paragraph's runs, fields grouped (see the top of this file).
template <class TVisitor> void walkRuns(const QTextBlock &block, TVisitor &visitor) {
    qint64 openField = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            // Neighbouring pictures may share a fragment.
            const QTextImageFormat image = format.toImageFormat();
            for (int k = 0; k < fragment.length(); ++k)
                visitor.picture(image);
            openField = 0;
        } else if (isField(format)) {
            // The rest of a field belongs to the item its start made.
            const qint64 id = format.property(FieldIdProperty).toLongLong();
            if (id != openField)
                visitor.field(fieldStartingAt(it), format);
            openField = id;
        } else {
            visitor.text(fragment, format);
            openField = 0;
        }
    }
}

} // namespace qv::zirur
