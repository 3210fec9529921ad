// Which installed families stand in for the fonts a document names. Word
// processors set text in Times New Roman, Arial, Calibri and the like; a
// Debian machine has metric-compatible twins of them (Liberation, Carlito,
// Caladea), which keep every line as wide as the author saw it. A format
// asks Qt for a list, best first: Qt takes the first installed family and
// falls back per character (fontconfig) for what that family lacks.
//
// The editor and the PDF draw a list in the same face, and the same one
// whatever else is installed: the first family of the list installed as
// itself whose outlines a PDF can embed. PostScript's core names (Helvetica,
// Times, Courier and their forms such as Times-Roman or Arial-BoldMT) stand
// for their twins only: fontconfig maps them to whatever is installed (URW's
// Type 1 faces, which cannot be embedded, when Ghostscript's fonts are there).
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QRawFont;
class QTextCharFormat;

namespace qv::zirur {

// The generic family an RTF font table gives (\froman, \fswiss, ...).
enum class TFontKind : unsigned char { Unknown, Roman, Swiss, Modern, Script, Decor };

// Text that names no font: what word processors use.
inline constexpr char cDefaultFamily[] = "Times New Roman";
inline constexpr qreal cDefaultPointSize = 12;

// What a list none of whose families can be drawn and embedded is drawn in
// (fonts-dejavu-core).
inline constexpr char cFallbackFamily[] = "DejaVu Sans";

// The families for a font named `name` with the alternative `alternative`
// (RTF's \falt) and the generic kind: the name, its twin, the alternative
// and its twin, then the twin of the generic kind. Without a name, the
// generic kind's twin, or else the families of the default font. As
// drawableFamilies gives them.
QStringList fontFamilies(const QString &name, const QString &alternative = {},
                         TFontKind kind = TFontKind::Unknown);

// The installed twin of a family (compared without letter case, and for
// PostScript names without spaces and style: "TimesNewRomanPS-BoldMT"), or
// an empty text when the table has none.
QString twinFamily(const QString &family);

// Makes text set in the font named `family` bold or italic as the style
// its PostScript name carries after the hyphen says: "Times-Bold" bold,
// "Courier-Oblique" italic, "TimesNewRomanPS-BoldItalicMT" both. Such a
// name stands for one face, and its twin draws that face only as bold or
// italic text. Other names change nothing; a style the format has stays.
void applyNamedStyle(QTextCharFormat &format, const QString &family);

// Whether a face's outlines and metrics can be embedded in a PDF as they
// are: TrueType or CFF outlines; a Type 1 file cannot.
bool faceEmbeddable(const QRawFont &font);

// The family a list is drawn in, in the editor and the PDF alike: the first
// installed as itself (not a stand-in fontconfig chose) that can be
// embedded, never a PostScript core name; else cFallbackFamily. Empty
// without a running QGuiApplication: there are no fonts to ask then.
QString drawnFamily(const QStringList &families);

// The list as a format carries it, so that Qt, which takes its first
// installed family, draws drawnFamily: installed families before that one
// go (a face that cannot be embedded, a core name installed as a family of
// its own), names not installed stay (Qt passes over them, the writers keep
// them), and the fallback ends a list none of whose families can be drawn.
// Without a running QGuiApplication the list stays as it is; the PDF
// writer, which needs one, resolves it then.
QStringList drawableFamilies(const QStringList &families);

// The default font (families and size) for a document's text.
QFont defaultDocumentFont();

} // namespace qv::zirur
