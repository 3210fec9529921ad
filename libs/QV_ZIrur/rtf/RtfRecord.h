// The record the RTF reader fills: where paragraphs, runs, pictures and
// tables go while a file is read. Internal to the reader.
//
// Reading records: every flow (the body, a header, a table cell) is a list of
// small operations that refer to one shared store of text and formats. Only
// when the whole file has been read is the record built into QTextDocuments,
// so a file that turns out broken builds nothing, and a table's shape (its
// column grid, merged cells), which is only known at its end, is laid out in
// one go.
#pragma once

#include "model/Budgets.h"
#include "rtf/RtfReader.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFrameFormat>
#include <QTextImageFormat>
#include <QTextListFormat>

#include <array>
#include <memory>
#include <vector>

namespace qv::zirur::rtf {

// Word allows 63 columns; a row of more cells is refused, and a table whose
// rows' cell boundaries make a grid of more columns is laid out cell by cell.
inline constexpr int cMaxTableColumns = 128;

// Which list a paragraph belongs to: the same id and level in one document
// means the same QTextList.
struct TListRef {
    int id = 0; // 0: no list
    int level = 0;
    QTextListFormat format;
};

// A paragraph's format. Every distinct format is stored once, so writers
// compare `version` (unique per format) instead of two formats.
struct TPara {
    QTextBlockFormat format;
    quint64 version = 0;
};

struct TBorder {
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    qreal widthPx = 0;
    QColor color;
    bool present = false;
};

struct TCellDef {
    int rightTwips = 0;
    bool mergeFirst = false, merged = false;   // \clmgf, \clmrg
    bool vMergeFirst = false, vMerged = false; // \clvmgf, \clvmrg
    TBorder borders[4];                        // top, left, bottom, right
    QColor background;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignTop;
    bool hasVertical = false;
    // \clpad*, twips, top left bottom right (Word's sides: \clpadl is the top); -1: the row's
    int padding[4] = {-1, -1, -1, -1};
};

struct TRowDef {
    QList<TCellDef> cells;
    int leftTwips = 0;
    int gapTwips = 0;
    int heightTwips = 0; // \trrh: at least, exactly when negative; 0: as the content needs
    Qt::Alignment alignment = Qt::AlignLeft;
    bool header = false;
    bool keep = false;                 // \trkeep: not split by a page break
    bool keepFollow = false;           // \trkeepfollow: on the page of the next row
    TBorder borders[6];                // \trbrdrt l b r h v: fallbacks for the cells
    int padding[4] = {-1, -1, -1, -1}; // \trpadd*, twips, top left bottom right; -1: none
};

struct TTable;
class TDocumentBuilder;

// What the records refer to: the text of every run in one buffer and each
// distinct format once, so recording a run costs a few integers.
struct TStore {
    TStore();

    QString text;
    std::vector<QTextCharFormat> chars; // character and picture formats
    std::vector<TPara> paras;
    std::vector<TListRef> lists; // [0]: no list

    int addChar(const QTextCharFormat &format);
    int addList(const TListRef &list);
};

// A flow of content in reading order, recorded for building later.
class TRecorder {
public:
    TRecorder();
    ~TRecorder();
    TRecorder(TRecorder &&) noexcept;
    TRecorder &operator=(TRecorder &&) noexcept;

    // The run store.text[offset, offset + length) in a character format and
    // a paragraph format (indexes into the store).
    void text(qsizetype offset, qsizetype length, int format, int para);
    void image(int format, int para);
    // Ends the current paragraph; the next content starts a new one. `format`
    // is the paragraph mark's character format.
    void paragraphEnd(int para, int list, int format);
    // The next paragraph starts on a new page.
    void pageBreak();
    // The next paragraph starts section `section` (from 1).
    void sectionStart(int section);
    void table(std::unique_ptr<TTable> table);
    void reserve(std::size_t operations) { FOps.reserve(operations); }

    // Builds what was recorded at the builder's cursor, from the builder's
    // store; tables are handed over. (Defined in DocumentBuilder.cpp.)
    void replay(TDocumentBuilder &into);
    bool isEmpty() const { return FOps.empty(); }
    // Whether the last thing recorded ended a paragraph.
    bool endsWithParagraph() const {
        return !FOps.empty() && FOps.back().kind == TOp::Kind::ParagraphEnd;
    }
    // Whether it holds anything a reader would see: text, a picture, a table.
    bool hasContent(const TStore &store) const;

private:
    // Small, as a large file records millions: 20 bytes.
    struct TOp {
        enum class Kind : unsigned char {
            Text,
            Image,
            ParagraphEnd,
            PageBreak,
            SectionStart,
            Table
        } kind;
        int format = 0; // SectionStart: the section
        int para = -1;
        // Text: where its run starts in the store (which holds less than 4 G
        // characters), and its length. ParagraphEnd: the list. Table: the
        // index into FTables.
        quint32 offset = 0;
        quint32 length = 0;
    };
    std::vector<TOp> FOps;
    std::vector<std::unique_ptr<TTable>> FTables;
};

struct TRow {
    TRowDef def;
    std::vector<std::unique_ptr<TRecorder>> cells;
};

// A table read to its end; TDocumentBuilder lays it out.
struct TTable {
    std::vector<TRow> rows;
    // The row being read, and its cell.
    std::vector<std::unique_ptr<TRecorder>> cells;
    std::unique_ptr<TRecorder> cell = std::make_unique<TRecorder>();
    TRowDef def; // the definition in force for the next row
    bool hasDef = false;
    qint64 charged = 0; // cells counted against the document's budget so far

    TRecorder &current() { return *cell; }
    void endCell();
    void endRow(const TRowDef &definition);
    // At the table's end: a row left open still counts.
    void finish();
};

// A table's column grid: each row's cell boundaries (twips), their union,
// and the columns the table is laid out with (the grid's, or the widest
// row's cell by cell when the grid has too many columns).
struct TTableGrid {
    std::vector<std::vector<int>> rights;
    std::vector<int> grid;
    int left = 0;
    bool useGrid = false;
    int columns = 1;
};
TTableGrid tableGrid(const TTable &table);

// One flow read to its end: the body, a header or a footer.
struct TFlowRecord {
    TRecorder content;
    // The format a last paragraph without a mark gets.
    int lastPara = -1;
    int lastList = 0;
    qint64 cellBudget = 0;
    qint64 mergeBudget = 0;
};

} // namespace qv::zirur::rtf

namespace qv::zirur {

// What parseRtf hands to TRtfParse: the record of the whole file.
struct TRtfParse::TData {
    std::unique_ptr<TDocument> document;
    rtf::TStore store;
    rtf::TFlowRecord body;
    // Per section, its headers and footers, slot = kind * 2 + (footer ? 1 : 0).
    std::vector<std::array<std::unique_ptr<rtf::TFlowRecord>, 6>> frames;
    // Footnotes and endnotes, one after the other: they follow the body.
    rtf::TFlowRecord notes;
};

} // namespace qv::zirur
