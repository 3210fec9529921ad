// Builds QTextDocuments from the reader's record (see DocumentBuilder.h),
// and TRtfParse::build(), which builds a whole file's record into its
// document.
#include "rtf/DocumentBuilder.h"

#include "model/CellFormat.h"
#include "model/CellSides.h"
#include "model/TabStops.h"
#include "model/Units.h"

#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <map>

namespace qv::zirur::rtf {

// A recorder's replay is defined here, with the builder it drives, so the
// builder's calls inline into its loop over millions of operations.
void TRecorder::replay(TDocumentBuilder &into) {
    const TStore &store = into.store();
    for (const TOp &op : FOps) {
        switch (op.kind) {
        case TOp::Kind::Text:
            // The document copies the text; no copy of our own is needed.
            into.text(QString::fromRawData(store.text.constData() + op.offset, op.length),
                      store.chars[std::size_t(op.format)], store.paras[std::size_t(op.para)]);
            break;
        case TOp::Kind::Image:
            into.image(store.chars[std::size_t(op.format)].toImageFormat(),
                       store.paras[std::size_t(op.para)]);
            break;
        case TOp::Kind::ParagraphEnd:
            into.paragraphEnd(store.paras[std::size_t(op.para)], store.lists[op.offset],
                              store.chars[std::size_t(op.format)]);
            break;
        case TOp::Kind::PageBreak:
            into.pageBreak();
            break;
        case TOp::Kind::SectionStart:
            into.sectionStart(op.format);
            break;
        case TOp::Kind::Table:
            into.table(std::move(FTables[op.offset]));
            break;
        }
    }
    FOps.clear();
    FTables.clear();
}

TDocumentBuilder::TDocumentBuilder(TDocTarget &target, const QTextCursor &cursor, bool blockExists)
    : FTarget(target)
    , FCursor(cursor)
    , FPending(!blockExists) {}

void TDocumentBuilder::beginContent(const TPara &para, const QTextCharFormat &format) {
    if (FPending) {
        QTextBlockFormat block = para.format;
        FPageBreakSet = std::exchange(FPageBreak, false);
        if (FPageBreakSet)
            block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (FSection > 0)
            block.setProperty(SectionStartProperty, std::exchange(FSection, 0));
        FCursor.insertBlock(block, format);
        FPending = false;
        FFormatted = true;
        FVersion = para.version;
    } else if (!FFormatted) {
        setParagraph(para);
    }
}

void TDocumentBuilder::setParagraph(const TPara &para) {
    QTextBlockFormat block = para.format;
    if (FPageBreak) {
        FPageBreak = false;
        FPageBreakSet = true;
    }
    if (FPageBreakSet)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // A section's mark stays on its first block when a later format replaces
    // the one it started with.
    const QVariant section = FCursor.blockFormat().property(SectionStartProperty);
    if (FSection > 0)
        block.setProperty(SectionStartProperty, std::exchange(FSection, 0));
    else if (section.isValid())
        block.setProperty(SectionStartProperty, section);
    FCursor.setBlockFormat(block);
    FFormatted = true;
    FVersion = para.version;
}

void TDocumentBuilder::addToList(const TListRef &list) {
    const quint64 key = (quint64(quint32(list.id)) << 16) | quint64(quint16(list.level));
    if (QTextList *found = FTarget.lists.value(key))
        found->add(FCursor.block());
    else
        FTarget.lists.insert(key, FCursor.createList(list.format));
}

void TDocumentBuilder::text(const QString &text, const QTextCharFormat &format, const TPara &para) {
    beginContent(para, format);
    FCursor.insertText(text, format);
}

void TDocumentBuilder::image(const QTextImageFormat &format, const TPara &para) {
    beginContent(para, format);
    QTextDocument *document = FTarget.document;
    if (FTarget.images && FTarget.images != document) {
        // Headers and footers are documents of their own; they need the
        // picture too to lay it out.
        const QUrl name(format.name());
        if (!document->resource(QTextDocument::ImageResource, name).isValid())
            document->addResource(QTextDocument::ImageResource, name,
                                  FTarget.images->resource(QTextDocument::ImageResource, name));
    }
    FCursor.insertImage(format);
}

void TDocumentBuilder::paragraphEnd(const TPara &para, const TListRef &list,
                                    const QTextCharFormat &format) {
    beginContent(para, format);
    if (FVersion != para.version)
        setParagraph(para);
    if (list.id != 0)
        addToList(list);
    FPending = true;
}

void TDocumentBuilder::pageBreak() {
    FPageBreak = true;
}

void TDocumentBuilder::sectionStart(int section) {
    FSection = section;
}

void TDocumentBuilder::finish(const TPara *para, const TListRef *list) {
    if (FPending || !para)
        return;
    const bool touched = FFormatted || FCursor.block().length() > 1;
    if (!touched)
        return;
    if (!FFormatted || FVersion != para->version)
        setParagraph(*para);
    if (list && list->id != 0)
        addToList(*list);
}

void TDocumentBuilder::table(std::unique_ptr<TTable> table) {
    table->finish();
    if (table->rows.empty())
        return;
    layOut(*table);
}

namespace {

struct TPlaced {
    int row = 0;
    int column = 0;
    int span = 1;
    TRecorder *content = nullptr;
    const TCellDef *def = nullptr;
    bool covered = false; // merged into another cell
    int coverRow = 0, coverColumn = 0;
};

void applyBorder(QTextTableCellFormat &format, int side, const TBorder &border) {
    const qreal width = border.style == QTextFrameFormat::BorderStyle_None ? 0 : border.widthPx;
    const QBrush brush(border.color.isValid() ? border.color : QColor(Qt::black));
    switch (side) {
    case 0:
        format.setTopBorder(width);
        format.setTopBorderStyle(border.style);
        format.setTopBorderBrush(brush);
        break;
    case 1:
        format.setLeftBorder(width);
        format.setLeftBorderStyle(border.style);
        format.setLeftBorderBrush(brush);
        break;
    case 2:
        format.setBottomBorder(width);
        format.setBottomBorderStyle(border.style);
        format.setBottomBorderBrush(brush);
        break;
    default:
        format.setRightBorder(width);
        format.setRightBorderStyle(border.style);
        format.setRightBorderBrush(brush);
        break;
    }
}

// Word's cell padding: \trgaph on the left and right, none above and below,
// unless the row (\trpadd*) or the cell (\clpad*) gives a side its own.
void applyPadding(QTextTableCellFormat &format, const TRowDef &row, const TCellDef &cell) {
    const auto side = [&](int index, int fallback) {
        const int twips = cell.padding[index] >= 0  ? cell.padding[index]
                          : row.padding[index] >= 0 ? row.padding[index]
                                                    : fallback;
        return units::pixelsFromTwips(twips);
    };
    const int gap = std::clamp(row.gapTwips, 0, units::cTwipsPerInch);
    format.setTopPadding(side(0, 0));
    format.setLeftPadding(side(1, gap));
    format.setBottomPadding(side(2, 0));
    format.setRightPadding(side(3, gap));
}

} // namespace

void TDocumentBuilder::layOut(TTable &table) {
    const int rowCount = int(table.rows.size());

    // Each row's cell boundaries; their union is the table's column grid.
    const TTableGrid layout = tableGrid(table);
    const std::vector<std::vector<int>> &rights = layout.rights;
    const std::vector<int> &grid = layout.grid;
    const int left = layout.left;
    bool useGrid = layout.useGrid;
    int columns = layout.columns;
    // Hostile input may ask for more cells than it could ever fill.
    const qint64 allowed = std::max<qint64>(FTarget.cellBudget, rowCount);
    if (qint64(rowCount) * columns > allowed) {
        useGrid = false;
        columns = int(std::max<qint64>(1, allowed / rowCount));
    }
    FTarget.cellBudget = std::max<qint64>(0, FTarget.cellBudget - qint64(rowCount) * columns);
    const qint64 cellCount = qint64(rowCount) * columns;
    QTextTable *built_ = nullptr;
    auto merge = [&](int row, int column, int rows, int cols) {
        if (FTarget.mergeBudget < cellCount)
            return false;
        FTarget.mergeBudget -= cellCount;
        built_->mergeCells(row, column, rows, cols);
        return true;
    };

    const TRowDef &first = table.rows.front().def;
    QTextTableFormat format;
    format.setCellSpacing(0);
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellPadding(
        units::pixelsFromTwips(std::clamp(first.gapTwips, 0, units::cTwipsPerInch)));
    format.setAlignment(first.alignment);
    if (useGrid) {
        QList<QTextLength> widths;
        int previous = std::min(left, grid.front() - 1);
        for (const int right : grid) {
            widths.append(
                QTextLength(QTextLength::FixedLength, units::pixelsFromTwips(right - previous)));
            previous = right;
        }
        format.setColumnWidthConstraints(widths);
        // \trleft: the left edge from the margin, into the margin when negative.
        if (first.alignment == Qt::AlignLeft)
            format.setLeftMargin(units::pixelsFromTwips(std::min(left, grid.front() - 1)));
    }
    int headerRows = 0;
    while (headerRows < rowCount && table.rows[std::size_t(headerRows)].def.header)
        ++headerRows;
    format.setHeaderRowCount(headerRows);

    QTextTable *built = FCursor.insertTable(rowCount, columns, format);
    built_ = built;

    // Place the cells on the grid.
    std::vector<TPlaced> placed;
    std::map<int, std::pair<int, int>> above; // column -> (top row, span) of the cell above
    for (int r = 0; r < rowCount; ++r) {
        TRow &row = table.rows[std::size_t(r)];
        const std::vector<int> &bounds = rights[std::size_t(r)];
        const std::size_t rowStart = placed.size();
        int column = 0;
        for (std::size_t i = 0; i < bounds.size() && column < columns; ++i) {
            int end = column + 1;
            if (useGrid)
                end = int(std::lower_bound(grid.begin(), grid.end(), bounds[i]) - grid.begin()) + 1;
            else if (i + 1 == bounds.size())
                end = columns;
            end = std::clamp(end, column + 1, columns);
            TPlaced cell;
            cell.row = r;
            cell.column = column;
            cell.span = end - column;
            cell.content = i < row.cells.size() ? row.cells[i].get() : nullptr;
            cell.def = qsizetype(i) < row.def.cells.size() ? &row.def.cells[qsizetype(i)] : nullptr;
            // \clmrg: this cell belongs to the one on its left.
            if (cell.def && cell.def->merged && placed.size() > rowStart) {
                TPlaced *owner = &placed.back();
                while (owner->covered && owner > &placed[rowStart])
                    --owner;
                owner->span += cell.span;
                cell.covered = true;
                cell.coverRow = owner->row;
                cell.coverColumn = owner->column;
            }
            placed.push_back(cell);
            column = end;
        }
        // Content beyond the defined cells goes into the last one.
        for (std::size_t i = bounds.size(); i < row.cells.size() && rowStart < placed.size(); ++i) {
            TPlaced cell = placed.back();
            cell.content = row.cells[i].get();
            cell.def = nullptr;
            cell.covered = true;
            cell.coverRow = placed.back().covered ? placed.back().coverRow : placed.back().row;
            cell.coverColumn =
                placed.back().covered ? placed.back().coverColumn : placed.back().column;
            placed.push_back(cell);
        }

        std::map<int, std::pair<int, int>> next;
        for (std::size_t k = rowStart; k < placed.size(); ++k) {
            TPlaced &cell = placed[k];
            if (cell.covered)
                continue;
            const auto top = above.find(cell.column);
            // \clvmrg: this cell continues the one above it, when they line up.
            if (cell.def && cell.def->vMerged && top != above.end() &&
                top->second.second == cell.span &&
                merge(top->second.first, cell.column, r - top->second.first + 1, cell.span)) {
                cell.covered = true;
                cell.coverRow = top->second.first;
                cell.coverColumn = cell.column;
                next[cell.column] = top->second;
                continue;
            }
            if (cell.span > 1 && !merge(r, cell.column, 1, cell.span))
                cell.span = 1;
            next[cell.column] = {r, cell.span};
        }
        above = std::move(next);
    }

    // Cell formats, then content.
    for (const TPlaced &cell : placed) {
        if (cell.covered || !cell.def)
            continue;
        QTextTableCell target = built->cellAt(cell.row, cell.column);
        if (!target.isValid())
            continue;
        const TRowDef &def = table.rows[std::size_t(cell.row)].def;
        QTextTableCellFormat cellFormat = zirur::cellFormat(*built, target);
        const bool firstColumn = cell.column == 0;
        const bool lastColumn = cell.column + cell.span >= columns;
        const bool firstRow = cell.row == 0;
        const bool lastRow = cell.row + 1 >= rowCount;
        for (int side = 0; side < 4; ++side) {
            TBorder border = cell.def->borders[side];
            if (!border.present) {
                // The row's borders: outer ones at the edges, inner ones between cells.
                const bool outer = side == 0   ? firstRow
                                   : side == 1 ? firstColumn
                                   : side == 2 ? lastRow
                                               : lastColumn;
                border = outer ? def.borders[side] : def.borders[side % 2 == 0 ? 4 : 5];
            }
            if (border.present)
                applyBorder(cellFormat, side, border);
        }
        if (cell.def->background.isValid())
            cellFormat.setBackground(cell.def->background);
        if (cell.def->hasVertical)
            cellFormat.setVerticalAlignment(cell.def->vertical);
        applyPadding(cellFormat, def, *cell.def);
        if (def.heightTwips != 0)
            cellFormat.setProperty(RowHeightProperty, units::pixelsFromTwips(def.heightTwips));
        if (def.keep)
            cellFormat.setProperty(RowKeepTogetherProperty, true);
        if (def.keepFollow)
            cellFormat.setProperty(RowKeepWithNextProperty, true);
        target.setFormat(cellFormat);
    }
    for (const TPlaced &cell : placed) {
        if (!cell.content)
            continue;
        if (cell.covered) {
            if (!cell.content->hasContent(store()))
                continue;
            const QTextTableCell target = built->cellAt(cell.coverRow, cell.coverColumn);
            if (!target.isValid())
                continue;
            TDocumentBuilder builder(FTarget, target.lastCursorPosition(), false);
            cell.content->replay(builder);
            continue;
        }
        const QTextTableCell target = built->cellAt(cell.row, cell.column);
        if (!target.isValid())
            continue;
        TDocumentBuilder builder(FTarget, target.firstCursorPosition(), true);
        cell.content->replay(builder);
        builder.finish(nullptr, nullptr);
    }

    FCursor.setPosition(built->lastPosition() + 1);
    FPending = false;
    FFormatted = false;
    FPageBreak = false;
}

} // namespace qv::zirur::rtf

namespace qv::zirur {

using namespace rtf;

namespace {

// Space above the notes that follow a body, in pixels (1/96 inch).
constexpr qreal cNotesGap = 24;

void buildFlow(TFlowRecord &flow, TFlowRecord *notes, QTextDocument &into, QTextDocument &images,
               const TStore &store) {
    // Building is not an edit the user can undo; one edit block keeps Qt
    // from laying out after every insertion.
    into.setUndoRedoEnabled(false);
    TDocTarget target;
    target.document = &into;
    target.images = &images;
    target.store = &store;
    target.cellBudget = flow.cellBudget;
    target.mergeBudget = flow.mergeBudget;
    QTextCursor cursor(&into);
    cursor.beginEditBlock();
    TDocumentBuilder builder(target, cursor, true);
    flow.content.replay(builder);
    builder.finish(flow.lastPara >= 0 ? &store.paras[std::size_t(flow.lastPara)] : nullptr,
                   &store.lists[std::size_t(flow.lastList)]);
    if (notes && !notes->content.isEmpty()) {
        const int first = into.blockCount();
        TDocumentBuilder after(target, builder.cursor(), false);
        notes->content.replay(after);
        after.finish(nullptr, nullptr);
        QTextCursor start(into.findBlockByNumber(first));
        QTextBlockFormat format = start.blockFormat();
        format.setTopMargin(std::max(format.topMargin(), cNotesGap));
        start.setBlockFormat(format);
    }
    cursor.endEditBlock();
    into.setUndoRedoEnabled(true);
}

} // namespace

std::unique_ptr<TDocument> TRtfParse::build() && {
    TData &data = *FData;
    QTextDocument &text = *data.document->text();
    buildFlow(data.body, &data.notes, text, text, data.store);
    for (std::size_t section = 0; section < data.frames.size(); ++section)
        for (std::size_t slot = 0; slot < data.frames[section].size(); ++slot) {
            TFlowRecord *flow = data.frames[section][slot].get();
            if (!flow)
                continue;
            auto &frame = sectionSetup(*data.document, int(section))
                              .frame(TPageKind(slot / 2), slot % 2 == 1);
            frame = std::make_unique<QTextDocument>();
            frame->setDefaultFont(text.defaultFont());
            buildFlow(*flow, nullptr, *frame, text, data.store);
        }
    auto document = std::move(data.document);
    FData.reset();
    placeTabStops(*document);
    return document;
}

} // namespace qv::zirur
