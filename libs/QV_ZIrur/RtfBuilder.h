// The output side of the RTF reader: where paragraphs, runs, pictures and
// tables go. Internal to the reader.
//
// Text flows into a sink. The document writer puts it straight into a
// QTextDocument; a table cell records it, because a table's shape (its column
// grid, merged cells) is only known when the whole table has been read. A
// finished table is laid out in one go and the recorded cells are replayed
// into it.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFrameFormat>
#include <QTextImageFormat>
#include <QTextListFormat>

#include <memory>
#include <vector>

class QTextDocument;
class QTextList;

namespace qv::zirur::rtf {

// Word allows 63 columns; more than this is refused as a grid and laid out
// cell by cell.
inline constexpr int cMaxTableColumns = 128;
// \itap beyond this is clamped: deeper tables would only strain the layout.
inline constexpr int cMaxTableDepth = 16;

// Which list a paragraph belongs to: the same id and level in one document
// means the same QTextList.
struct TListRef {
    int id = 0; // 0: no list
    int level = 0;
    QTextListFormat format;
};

// A paragraph's properties as the sinks need them. `version` changes whenever
// the format does, so sinks compare one number instead of two formats.
struct TPara {
    QTextBlockFormat format;
    quint64 version = 0;
    TListRef list;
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
};

struct TRowDef {
    QList<TCellDef> cells;
    int leftTwips = 0;
    int gapTwips = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool header = false;
    TBorder borders[6]; // \trbrdrt l b r h v: fallbacks for the cells
};

class TSink;
class TRecorder;
struct TTable;

// Receives a flow of text in reading order.
class TSink {
public:
    virtual ~TSink() = default;
    virtual void text(const QString &text, const QTextCharFormat &format, const TPara &para) = 0;
    virtual void image(const QTextImageFormat &format, const TPara &para) = 0;
    // Ends the current paragraph; the next content starts a new one.
    virtual void paragraphEnd(const TPara &para, const QTextCharFormat &format) = 0;
    // The next paragraph starts on a new page.
    virtual void pageBreak() = 0;
    virtual void table(std::unique_ptr<TTable> table) = 0;
};

// A table cell being read: its content, recorded for replay.
class TRecorder final : public TSink {
public:
    void text(const QString &text, const QTextCharFormat &format, const TPara &para) override;
    void image(const QTextImageFormat &format, const TPara &para) override;
    void paragraphEnd(const TPara &para, const QTextCharFormat &format) override;
    void pageBreak() override;
    void table(std::unique_ptr<TTable> table) override;

    void replay(TSink &into);
    bool isEmpty() const { return FOps.empty(); }
    // Whether the last thing recorded ended a paragraph.
    bool endsWithParagraph() const {
        return !FOps.empty() && FOps.back().kind == TOp::Kind::ParagraphEnd;
    }
    // Whether it holds anything a reader would see: text, a picture, a table.
    bool hasContent() const;

private:
    struct TOp {
        enum class Kind { Text, Image, ParagraphEnd, PageBreak, Table } kind;
        QString text;
        QTextCharFormat format;
        TPara para;
        std::unique_ptr<TTable> table;
    };
    std::vector<TOp> FOps;
};

struct TRow {
    TRowDef def;
    std::vector<std::unique_ptr<TRecorder>> cells;
};

// A table read to its end; TDocWriter lays it out.
struct TTable {
    std::vector<TRow> rows;
    // The row being read, and its cell.
    std::vector<std::unique_ptr<TRecorder>> cells;
    std::unique_ptr<TRecorder> cell = std::make_unique<TRecorder>();
    TRowDef def; // the definition in force for the next row
    bool hasDef = false;

    TRecorder &current() { return *cell; }
    void endCell();
    void endRow(const TRowDef &definition);
    // At the table's end: a row left open still counts.
    void finish();
};

// What the writers of one QTextDocument share: its lists, and where picture
// resources come from.
struct TDocTarget {
    QTextDocument *document = nullptr;
    QTextDocument *images = nullptr; // holds the picture resources
    QHash<quint64, QTextList *> lists;
    // Table cells still allowed, and merges (each costs Qt a pass over its
    // table): bounds that keep hostile input from building giant tables.
    qint64 cellBudget = 0;
    qint64 mergeBudget = 0;
};

// Writes into a QTextDocument at a cursor.
class TDocWriter final : public TSink {
public:
    // `blockExists`: the cursor stands in an empty block that the first
    // paragraph may take (a new document, a table cell).
    TDocWriter(TDocTarget &target, const QTextCursor &cursor, bool blockExists);

    void text(const QString &text, const QTextCharFormat &format, const TPara &para) override;
    void image(const QTextImageFormat &format, const TPara &para) override;
    void paragraphEnd(const TPara &para, const QTextCharFormat &format) override;
    void pageBreak() override;
    void table(std::unique_ptr<TTable> table) override;

    // Ends the flow. A last paragraph without a mark gets `para` (when
    // given); a last mark opens nothing.
    void finish(const TPara *para);

    QTextCursor &cursor() { return FCursor; }

private:
    void beginContent(const TPara &para, const QTextCharFormat &format);
    void setParagraph(const TPara &para);
    void addToList(const TListRef &list);
    void layOut(TTable &table);

    TDocTarget &FTarget;
    QTextCursor FCursor;
    bool FPending = false;   // a paragraph ended; the next content opens a block
    bool FFormatted = false; // the current block has its paragraph format
    quint64 FVersion = 0;    // of the format the current block has
    bool FPageBreak = false; // the next block starts a page
    bool FPageBreakSet = false;
};

} // namespace qv::zirur::rtf
