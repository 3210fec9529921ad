// The structure the RTF reader records: paragraph and page marks, tables
// opened and closed by the level of their paragraphs, cells and rows,
// headers, footers and notes as flows of their own, pictures, and fields
// when their group ends.
#include "rtf/RtfReaderImpl.h"

#include <QColor>
#include <QTextImageFormat>

#include <algorithm>

namespace qv::zirur::rtf {

void TRtfReader::syncTables(int level, bool openAll) {
    TFlow &f = flow();
    level = std::clamp(level, 0, cMaxTableDepth);
    while (int(f.tables.size()) > level) {
        // Text in the middle of a row belongs to it, \intbl or not; a table
        // ends between rows.
        const TTable &open = *f.tables.back();
        if (!openAll && (!open.cells.empty() || !open.cell->isEmpty()))
            break;
        closeTable();
    }
    // Inside a table, a level skipped by \itap opens one table, not several.
    if (!openAll && !f.tables.empty())
        level = std::min(level, int(f.tables.size()) + 1);
    while (int(f.tables.size()) < level)
        f.tables.push_back(std::make_unique<TTable>());
}

void TRtfReader::closeTable() {
    TFlow &f = flow();
    auto table = std::move(f.tables.back());
    f.tables.pop_back();
    table->finish();
    // The table is laid out on its grid: what it costs is known now.
    if (!table->rows.empty()) {
        const qint64 rows = qint64(table->rows.size());
        chargeCells(*table, rows * tableGrid(*table).columns - table->charged);
    }
    if (f.tables.empty())
        f.record.content.table(std::move(table));
    else
        f.tables.back()->current().table(std::move(table));
}

void TRtfReader::paragraphEnd() {
    const TDest dest = state().dest;
    if (dest != TDest::Body)
        return;
    endSurrogate();
    flushRun();
    prepareContent();
    // A merge field's result ends with its paragraph.
    const int merge = state().chr.mergeField;
    if (merge >= 0 && std::size_t(merge) < FFields.size() && !FFields[std::size_t(merge)].broken) {
        FFields[std::size_t(merge)].broken = true;
        FFormats.forgetLast();
    }
    endParagraphIn(sink());
    FParagraphEmpty = true;
}

void TRtfReader::pageBreak() {
    // A break inside a paragraph splits it; at a paragraph's start it
    // only moves that paragraph to the next page.
    flushRun();
    if (!FParagraphEmpty)
        paragraphEnd();
    if (state().dest == TDest::Body) {
        prepareContent();
        sink().pageBreak();
    }
}

int TRtfReader::nestedLevel() const {
    const int depth = int(flow().tables.size());
    return std::clamp(paragraphLevel(), 2, std::max(2, depth));
}

void TRtfReader::cellEnd(bool nested) {
    if (state().dest != TDest::Body)
        return;
    flushRun();
    syncTables(nested ? nestedLevel() : 1, true);
    TTable &table = *flow().tables.back();
    // \cell ends a paragraph of its own: after "text\par" that is an empty
    // last line, which Word and LibreOffice show too.
    endParagraphIn(table.current());
    // Cells beyond the grid would all pile into its last one, which Qt then
    // draws over again for every page it spans.
    charge(qint64(table.cells.size()) + 1, cMaxTableColumns, "cells in a table row");
    chargeCells(table, 1);
    table.endCell();
    FParagraphEmpty = true;
}

void TRtfReader::rowEnd(bool nested) {
    if (state().dest != TDest::Body)
        return;
    flushRun();
    const int level = nested ? nestedLevel() : 1;
    syncTables(level, true);
    const int defLevel = nested ? std::min(FTableDefs.level(), level) : 1;
    if (!nested)
        FTableDefs.endRow();
    TTable &table = *flow().tables.back();
    table.def = FTableDefs.row(nested ? std::max(defLevel, 2) : 1);
    // A row takes at least its defined cells, and one.
    const qsizetype defined = std::max<qsizetype>(1, table.def.cells.size());
    chargeCells(table, std::max<qsizetype>(0, defined - qsizetype(table.cells.size())));
    table.endRow(table.def);
}

void TRtfReader::chargeCells(TTable &table, qint64 cells) {
    table.charged += cells;
    FTableCells += cells;
    charge(FTableCells, cMaxTableCells, "table cells");
}

void TRtfReader::emitPlaceholder(const QString &text) {
    QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
    format.setForeground(QColor(Qt::gray));
    prepareContent();
    addRun(text, FStore.addChar(format));
}

void TRtfReader::finishPicture() {
    FPicture.open = false;
    FPicture.depth = -1;
    // The picture shows where its group stood: in the parent's destination.
    const std::optional<TPlacedImage> placed = makeImage(FPicture.picture);
    FPicture.picture = TPicture{};
    flushRun();
    if (!placed) {
        emitPlaceholder(QStringLiteral("[picture]"));
        return;
    }
    const QString name = pictureName(placed->image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(placed->displayPx.width());
    format.setHeight(placed->displayPx.height());
    prepareContent();
    sink().image(FStore.addChar(format), para());
    FParagraphEmpty = false;
}

QString TRtfReader::pictureName(const TImage &image) {
    // A picture placed again is decoded and counted once.
    QString name = FDocument->imageNameOf(image);
    if (name.isEmpty()) {
        FPicturePixels += qint64(image.pixelSize.width()) * image.pixelSize.height();
        charge(FPicturePixels, cMaxPicturePixels, "picture pixels");
        name = FDocument->addImage(image);
    }
    return name;
}

void TRtfReader::openFlow(TFlowKind kind) {
    flushRun();
    auto f = std::make_unique<TFlow>();
    f->depth = int(FStack.size());
    f->kind = kind;
    f->outerParagraphEmpty = FParagraphEmpty;
    if (kind == TFlowKind::Notes) {
        // Every note goes on recording where the one before stopped.
        f->record = std::move(FParse->notes);
    } else {
        f->record.cellBudget = 10000 + FBytes.size() / 16;
        f->record.mergeBudget = 5'000'000 + qint64(FBytes.size()) * 8;
    }
    FFlows.push_back(std::move(f));
    FParagraphEmpty = true;
    state().flow = int(FFlows.size() - 1);
    // Tables of the body stay open around a header; the header starts plain.
    state().para = TParaState{};
    state().para.version = ++FVersion;
    state().paraBorderSides = 0;
}

void TRtfReader::closeFlow() {
    flushRun();
    TFlow &f = flow();
    while (!f.tables.empty())
        closeTable();
    f.record.lastPara = para();
    f.record.lastList = listOf(state().para);
    switch (f.kind) {
    case TFlowKind::Header:
    case TFlowKind::Footer:
        FParse->frames[std::size_t(f.frameSection)][std::size_t(f.frameSlot)] =
            std::make_unique<TFlowRecord>(std::move(f.record));
        break;
    default:
        // A note's last paragraph ends with the note.
        if (!f.record.content.isEmpty() && !f.record.content.endsWithParagraph())
            endParagraphIn(f.record.content);
        FParse->notes = std::move(f.record);
        break;
    }
    FParagraphEmpty = f.outerParagraphEmpty;
    FFlows.pop_back();
}

void TRtfReader::addNoteMark() {
    // \chftn: in the text, the number of the note that follows; in a note,
    // its own number. Raised, unless the text already is.
    const int number =
        flow().kind == TFlowKind::Notes ? FSections.noteCount : FSections.noteCount + 1;
    const signed char vertical = state().chr.vertical;
    if (vertical == 0)
        state().chr.vertical = 1;
    for (const QChar digit : QString::number(number))
        addUnit(digit.unicode());
    state().chr.vertical = vertical;
}

void TRtfReader::finishField() {
    const TField field = FFields.back();
    const int index = int(FFields.size() - 1);
    if (field.kind == TFieldKind::Merge && !field.emitted) {
        // An empty result shows the key, so the field can be seen and filled.
        TCharState chr = field.hasResult ? field.resultChr : state().chr;
        chr.mergeField = index;
        const TCharState current = state().chr;
        state().chr = chr;
        FFormats.forgetLast();
        QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
        format.setProperty(FieldKeyProperty, field.key);
        format.setProperty(FieldIdProperty, fieldIdValue(field.id));
        state().chr = current;
        FFormats.forgetLast();
        prepareContent();
        addRun(fieldPlaceholder(field.key), FStore.addChar(format));
    } else if (field.kind == TFieldKind::Other && !field.hasResult) {
        // A form field or a merge field without a result part at all.
        const TFieldTarget target = recognizeField(field.instruction);
        if (!showFormField(field) && target.kind == TFieldKind::Merge) {
            QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
            format.setProperty(FieldKeyProperty, target.key);
            format.setProperty(FieldIdProperty, fieldIdValue(newFieldId()));
            prepareContent();
            addRun(fieldPlaceholder(target.key), FStore.addChar(format));
        }
    }
    FFields.pop_back();
    FFormats.forgetLast();
}

} // namespace qv::zirur::rtf
