// Compact text forms of a document, so reader tests compare one string.
#pragma once

#include <QString>

class QTextDocument;
class QTextCharFormat;
class QTextBlockFormat;

namespace zirurtest {

// Paragraphs joined by "\n"; a field shows as "[Key=text]".
QString describeText(const QTextDocument &document);
// "font=Arial size=12 bold italic underline strike color=#rrggbb".
QString describeChar(const QTextCharFormat &format);
// "align=center left=48 right=0 first=0 before=0 after=13.3333".
QString describeBlock(const QTextBlockFormat &format);
// The character format at the first occurrence of probe.
QTextCharFormat formatAt(const QTextDocument &document, const QString &probe);

} // namespace zirurtest
