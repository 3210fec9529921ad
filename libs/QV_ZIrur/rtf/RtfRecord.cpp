// The reader's record: the shared store of text and formats, the flows of
// operations that refer to it, and tables while their rows are read.
// (TRecorder::replay() lives with the builder it drives, DocumentBuilder.cpp.)
#include "rtf/RtfRecord.h"

#include "model/Units.h"

#include <algorithm>

namespace qv::zirur::rtf {

// --- the store -------------------------------------------------------------

TStore::TStore() {
    lists.emplace_back();
}

int TStore::addChar(const QTextCharFormat &format) {
    chars.push_back(format);
    return int(chars.size() - 1);
}

int TStore::addList(const TListRef &list) {
    lists.push_back(list);
    return int(lists.size() - 1);
}

// --- recording --------------------------------------------------------------

TRecorder::TRecorder() = default;
TRecorder::~TRecorder() = default;
TRecorder::TRecorder(TRecorder &&) noexcept = default;
TRecorder &TRecorder::operator=(TRecorder &&) noexcept = default;

void TRecorder::text(qsizetype offset, qsizetype length, int format, int para) {
    // Runs of one format that follow each other in the store become one.
    if (!FOps.empty()) {
        TOp &last = FOps.back();
        if (last.kind == TOp::Kind::Text && last.para == para && last.format == format &&
            qsizetype(last.offset) + last.length == offset) {
            last.length += quint32(length);
            return;
        }
    }
    FOps.push_back(TOp{TOp::Kind::Text, format, para, quint32(offset), quint32(length)});
}

void TRecorder::image(int format, int para) {
    FOps.push_back(TOp{TOp::Kind::Image, format, para, 0, 0});
}

void TRecorder::paragraphEnd(int para, int list, int format) {
    FOps.push_back(TOp{TOp::Kind::ParagraphEnd, format, para, quint32(list), 0});
}

void TRecorder::pageBreak() {
    FOps.push_back(TOp{TOp::Kind::PageBreak, 0, -1, 0, 0});
}

void TRecorder::sectionStart(int section) {
    FOps.push_back(TOp{TOp::Kind::SectionStart, section, -1, 0, 0});
}

void TRecorder::table(std::unique_ptr<TTable> table) {
    FOps.push_back(TOp{TOp::Kind::Table, 0, -1, quint32(FTables.size()), 0});
    FTables.push_back(std::move(table));
}

bool TRecorder::hasContent(const TStore &store) const {
    for (const TOp &op : FOps) {
        if (op.kind == TOp::Kind::Image || op.kind == TOp::Kind::Table)
            return true;
        if (op.kind == TOp::Kind::Text &&
            !QStringView(store.text).sliced(op.offset, op.length).trimmed().isEmpty())
            return true;
    }
    return false;
}

// --- a table being read -----------------------------------------------------

void TTable::endCell() {
    cells.push_back(std::move(cell));
    cell = std::make_unique<TRecorder>();
}

void TTable::endRow(const TRowDef &definition) {
    if (!cell->isEmpty())
        endCell();
    if (cells.empty())
        return; // a row mark without cells makes no row
    TRow row;
    row.def = definition;
    row.cells = std::move(cells);
    cells.clear();
    rows.push_back(std::move(row));
}

void TTable::finish() {
    if (!cell->isEmpty())
        endCell();
    if (!cells.empty())
        endRow(def);
}

TTableGrid tableGrid(const TTable &table) {
    TTableGrid g;
    const std::size_t rowCount = table.rows.size();
    g.rights.resize(rowCount);
    int widest = 0;
    for (std::size_t r = 0; r < rowCount; ++r) {
        const TRow &row = table.rows[r];
        const int count = std::min<int>(
            cMaxTableColumns,
            int(std::max<qsizetype>(qsizetype(row.cells.size()), row.def.cells.size())));
        int previous = row.def.leftTwips;
        if (r == 0)
            g.left = previous;
        for (int i = 0; i < count; ++i) {
            int right = i < row.def.cells.size() ? row.def.cells[i].rightTwips
                                                 : previous + units::cTwipsPerInch;
            right = std::max(right, previous + 1);
            g.rights[r].push_back(right);
            g.grid.push_back(right);
            previous = right;
        }
        widest = std::max(widest, count);
    }
    std::sort(g.grid.begin(), g.grid.end());
    g.grid.erase(std::unique(g.grid.begin(), g.grid.end()), g.grid.end());
    g.useGrid = !g.grid.empty() && int(g.grid.size()) <= cMaxTableColumns;
    g.columns = std::max(1, g.useGrid ? int(g.grid.size()) : widest);
    return g;
}

} // namespace qv::zirur::rtf
