// Which installed families stand in for the fonts a document names. Word
// processors set text in Times New Roman, Arial, Calibri and the like; a
// Debian machine has metric-compatible twins of them (Liberation, Carlito,
// Caladea), which keep every line as wide as the author saw it. A format
// asks Qt for a list, best first: Qt takes the first installed family and
// falls back per character (fontconfig) for what that family lacks.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qv::zirur {

// The generic family an RTF font table gives (\froman, \fswiss, ...).
enum class TFontKind : unsigned char { Unknown, Roman, Swiss, Modern, Script, Decor };

// Text that names no font: what word processors use.
inline constexpr char cDefaultFamily[] = "Times New Roman";
inline constexpr qreal cDefaultPointSize = 12;

// The families for a font named `name` with the alternative `alternative`
// (RTF's \falt) and the generic kind: the name, its twin, the alternative
// and its twin, then the twin of the generic kind. Without a name, the
// generic kind's twin, or else the families of the default font.
QStringList fontFamilies(const QString &name, const QString &alternative = {},
                         TFontKind kind = TFontKind::Unknown);

// The installed twin of a family (compared without letter case), or an
// empty text when the table has none.
QString twinFamily(const QString &family);

// The default font (families and size) for a document's text.
QFont defaultDocumentFont();

} // namespace qv::zirur
