// Text forms of documents for the editor library's tests: a test compares
// one string, and a failure shows where the document differs. All of them
// walk the document with model/DocumentWalk.h, as the writers do.
#pragma once

#include <QString>

class QTextDocument;
class QTextCharFormat;
class QTextBlockFormat;

namespace qv::zirur {
class TDocument;
}

namespace zirurtest {

// How much of a format a description holds.
enum class TDetail {
    // Everything the native format keeps.
    Full,
    // What RTF carries: no table border, cell padding or spacing, no exact
    // column widths; page sizes in twips; quotes in links as %22.
    Rtf,
};

// The text of each paragraph, joined by "\n"; a field shows as "[Key=text]".
QString describeParagraphTexts(const QTextDocument &document);

// "font=Arial size=12 bold italic underline strike color=#rrggbb bg=#rrggbb
// super href=..." (what the format sets, in this order).
QString describeCharFormat(const QTextCharFormat &format, TDetail detail = TDetail::Full);

// "align=center left=48 right=0 first=0 before=0 after=13.3333".
QString describeBlockFormat(const QTextBlockFormat &format);

// The character format at the first occurrence of probe.
QTextCharFormat charFormatAt(const QTextDocument &document, const QString &probe);

// The structure in one compact string: paragraphs joined by "\n". In a
// paragraph: "[Key=text]" a merge field, "<a href>text</a>" a link, "<img
// WxH>" a picture (document pixels), "<pb>" a page break before it,
// "(disc:1)" or "(decimal:2 'pre' 'suf')" its list style and indent. A table
// is "{table RxC|r,c:...|r,c RSxCS:...}" with the paragraphs of a cell joined
// by "/"; nested tables appear inside their cell.
QString describeStructure(const QTextDocument &document);

// Everything a document holds, one line per item with all its formats:
// title, author, page, then the body, header and footer with their
// paragraphs, runs, fields, pictures, tables and cells, nesting indented.
QString describeDocumentInDetail(const qv::zirur::TDocument &document,
                                 TDetail detail = TDetail::Full);

} // namespace zirurtest
