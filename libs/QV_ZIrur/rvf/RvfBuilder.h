// Builds the document from the lines of an Editor Format file, one line at a
// time as the lexer hands them out (RvfLexer.h): paragraphs, runs and fields,
// pictures, tables and their cells, headers, footers and sections, each
// checked against what the writer writes and against the document's budgets
// (model/Budgets.h). Internal to the reader.
#pragma once

#include "model/ParagraphDecor.h"
#include "model/ZDocument.h"
#include "rvf/RvfLexer.h"

#include <QHash>
#include <QList>
#include <QTextCursor>

#include <memory>

class QTextList;
class QTextTable;

namespace qv::zirur {

class TRvfBuilder : private TRvfValues {
public:
    TRvfBuilder(const QString &fileName, int version);

    void add(const TRvfLine &line);
    // At the "end" line, at `offset`: no table may be open.
    void end(qint64 offset) const;
    // The document, once the file is read to its end.
    std::unique_ptr<TDocument> document();

private:
    // A table being filled, and whether a cell of it is open.
    struct TLevel {
        QTextTable *table = nullptr;
        bool inCell = false;
    };

    // Counts `amount` against a budget of the document (model/Budgets.h).
    void charge(qint64 &used, qint64 amount, qint64 limit, const char *what, qint64 offset) const;

    void readLine(const QString &keyword, const QList<TRvfItem> &items, qint64 offset);
    void readParagraph(const QList<TRvfItem> &items, qint64 offset);
    void readTabs(const TRvfItem &item, QTextBlockFormat &format) const;
    void readParagraphBorder(const TRvfItem &item, TParaBorders &borders) const;
    void readImage(const QList<TRvfItem> &items, qint64 offset);
    void readPicture(const QList<TRvfItem> &items, qint64 offset);
    void readTable(const QList<TRvfItem> &items, qint64 offset);
    void readCell(const QList<TRvfItem> &items, qint64 offset);
    void readInfoLine(int which, const QList<TRvfItem> &items, qint64 offset);
    // "facing-pages" or "no-widen-before-break": a flag of the whole document.
    void readDocumentFlag(const QString &keyword, const QList<TRvfItem> &items, qint64 offset);
    void readPage(const QList<TRvfItem> &items, TSectionSetup &section, bool ofSection);
    void readSectionLine(const QList<TRvfItem> &items, qint64 offset);
    void startSection(const QString &keyword, const QList<TRvfItem> &items, qint64 offset);
    void needParagraph(const QString &keyword, qint64 offset) const;

    bool cellSideValue(QTextTableCellFormat &format, const TRvfItem &item) const;
    QTextCharFormat charFormat(const QList<TRvfItem> &items, int positional) const;

    std::unique_ptr<TDocument> FDocument;
    QTextDocument *FSection = nullptr;
    QTextCursor FCursor;
    int FVersion = 0;
    bool FSawInfo[std::size(cRvfInfoLines)] = {};
    bool FSawPage = false;
    bool FSawHeader = false;
    bool FSawFooter = false;
    // Version 3: the headers and footers of the section being read, by slot
    // (kind * 2 + footer), and the highest section a paragraph starts.
    bool FSawFrame[6] = {};
    int FSectionMark = 0;
    qint64 FSectionMarkOffset = 0;
    // The next "paragraph" line formats the block the cursor is in instead of
    // starting one: true at the start of a section, a cell and after a table.
    bool FFreshBlock = true;
    bool FInParagraph = false;
    bool FAnyParagraph = false;
    // The tables being filled, innermost last.
    QList<TLevel> FLevels;
    QHash<int, QTextList *> FLists;
    QHash<QString, QString> FImageNames; // as in the file -> as in the document
    // What the document claims so far.
    qint64 FTextChars = 0;
    qint64 FTableCells = 0;
    qint64 FPicturePixels = 0;
    qint64 FMergeWork = 0;
};

} // namespace qv::zirur
