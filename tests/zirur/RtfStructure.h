// A compact text form of a document's structure for the RTF reader's tests:
// tables, lists, pictures, links, fields and page breaks in one string.
#pragma once

#include <QString>

class QTextDocument;

namespace zirurtest {

// Paragraphs joined by "\n". In a paragraph: "[Key=text]" a merge field,
// "<a href>text</a>" a link, "<img WxH>" a picture (document pixels), "<pb>"
// a page break before it, "(disc:1)" or "(decimal:2 'pre' 'suf')" its list
// style and indent. A table is "{table RxC|r,c:...|r,c RSxCS:...}" with the
// paragraphs of a cell joined by "/"; nested tables appear inside their cell.
QString describeStructure(const QTextDocument &document);

} // namespace zirurtest
