// Builds the document from the RTF reader's record: paragraphs, runs,
// pictures, lists and tables go into QTextDocuments at a cursor, tables laid
// out on their column grid once they are read to their end. Internal to the
// reader.
#pragma once

#include "rtf/RtfRecord.h"

#include <QHash>
#include <QTextCursor>

class QTextDocument;
class QTextList;

namespace qv::zirur::rtf {

// What the builders of one QTextDocument share: its lists, and where picture
// resources come from.
struct TDocTarget {
    QTextDocument *document = nullptr;
    QTextDocument *images = nullptr; // holds the picture resources
    const TStore *store = nullptr;
    QHash<quint64, QTextList *> lists;
    // Table cells still allowed, and merges (each costs Qt a pass over its
    // table): bounds that keep hostile input from building giant tables.
    qint64 cellBudget = 0;
    qint64 mergeBudget = 0;
};

// Builds into a QTextDocument at a cursor.
class TDocumentBuilder final {
public:
    // `blockExists`: the cursor stands in an empty block that the first
    // paragraph may take (a new document, a table cell).
    TDocumentBuilder(TDocTarget &target, const QTextCursor &cursor, bool blockExists);

    const TStore &store() const { return *FTarget.store; }

    void text(const QString &text, const QTextCharFormat &format, const TPara &para);
    void image(const QTextImageFormat &format, const TPara &para);
    void paragraphEnd(const TPara &para, const TListRef &list, const QTextCharFormat &format);
    void pageBreak();
    void sectionStart(int section);
    void table(std::unique_ptr<TTable> table);

    // Ends the flow. A last paragraph without a mark gets `para` and `list`
    // (when given); a last mark opens nothing.
    void finish(const TPara *para, const TListRef *list);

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
    int FSection = 0; // the next block starts this section (0: none)
};

} // namespace qv::zirur::rtf
