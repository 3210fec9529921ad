// The document model: a QTextDocument plus the title, author and dates that
// go into saved files. Merge fields live in the text as character-format properties,
// so they move with the text while it is edited.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QTextCursor;

namespace qv::zirur {

enum TFieldProperty : int {
    // The key as written in the template, e.g. "Anrede".
    FieldKeyProperty = QTextFormat::UserProperty + 0x5100,
    // A number unique per field, so two adjacent fields of one key stay apart.
    FieldIdProperty,
    // Set on the one marker character of a field whose value is empty: a
    // field needs at least one character to keep existing.
    FieldEmptyProperty,
    // On the text of a field computed where it is placed (PAGE, NUMPAGES,
    // DATE ...): its instruction. The text is the result stored with it.
    FieldCodeProperty,
    // Beside FieldCodeProperty: the field's language as a Windows language
    // id (1031 German), for month and day names; absent: the system's.
    FieldLanguageProperty,
};

// How a paragraph breaks across pages, beyond what Qt's block format holds.
enum TBlockProperty : int {
    // The paragraph stays on the page of the next one (RTF \keepn).
    KeepWithNextProperty = QTextFormat::UserProperty + 0x5300,
    // Neither the first nor the last line stands alone on a page (\widctlpar).
    WidowControlProperty,
};

// On a paragraph that drops its space before and after next to a paragraph
// of its own style (RTF \contextualspace, Word's "don't add space between
// paragraphs of the same style"): the style's number. Only the print copy
// drops it, as it does the other spacing corrections.
inline constexpr int ContextualSpaceProperty = QTextFormat::UserProperty + 0x5303;

// On a list item read from RTF: its own left and first-line indents in
// layout units (a QPointF: x left, y first line). The editor indents a list by
// level; the PDF sets the marker where these put it, as word processors do.
inline constexpr int ListIndentsProperty = QTextFormat::UserProperty + 0x5302;

// On a numbered list's format: the number of its first item (RTF
// \levelstartat), when not 1. Qt 6.4's lists always count from 1; the
// writers number the items by listItemNumber (model/ListNumbers.h).
inline constexpr int ListStartProperty = QTextFormat::UserProperty + 0x5304;
// Word's highest first number of a list level.
inline constexpr int cMaxListStart = 32767;

// On the first paragraph of each section after the first: the section's
// number (1 for the second section), an index into TDocument::sections + 1.
inline constexpr int SectionStartProperty = QTextFormat::UserProperty + 0x5310;

// The marker of an empty field; writers leave it out.
inline constexpr char16_t cEmptyFieldMarker = u'\u200B';

struct TFieldRange {
    int position = 0;
    int length = 0;
    QString key;
    qint64 id = 0;
    bool empty = false;
    QTextCharFormat format; // of the field's first character
};

// Page size and margins in points (1/72 inch). Without page setup in the
// source, A4 with the margins RTF assumes when it names none.
struct TPageSetup {
    QSizeF sizePt{595.2756, 841.8898};
    QMarginsF marginsPt{90, 72, 90, 72}; // left, top, right, bottom
    // The header's top and the footer's bottom from the page's edge.
    qreal headerPt = 36, footerPt = 36;
    bool operator==(const TPageSetup &) const = default;
};

// Which pages a header or footer serves: all pages (the right-hand ones when
// pages face), the section's first page (when it has a title page), the
// left-hand pages (when pages face).
enum class TPageKind : unsigned char { All, First, Left };

// Where a section's first page comes.
enum class TSectionStart : unsigned char { NewPage, Continuous, EvenPage, OddPage };

// How a section numbers its pages: the format its PAGE fields take (unless
// their own switch names one), and whether it starts again at `start` or
// goes on from the section before. The first section starts at `start` only
// when it restarts, as LibreOffice reads RTF's \pgnstarts.
enum class TPageNumberFormat : unsigned char {
    Decimal,
    UpperRoman,
    LowerRoman,
    UpperLetter,
    LowerLetter
};
// The highest number a section may start its pages at, as word processors allow.
inline constexpr int cMaxPageNumber = 32767;
struct TPageNumbering {
    int start = 1;
    bool restart = false;
    TPageNumberFormat format = TPageNumberFormat::Decimal;
    bool operator==(const TPageNumbering &) const = default;
};

// What a section sets for its pages: their size and margins, and its headers
// and footers by the pages they serve. A section without a header or footer
// of a kind shows the previous section's (pageFrame below).
struct TSectionSetup {
    TPageSetup page;
    std::unique_ptr<QTextDocument> header, footer; // TPageKind::All
    std::unique_ptr<QTextDocument> firstHeader, firstFooter, leftHeader, leftFooter;
    bool titlePage = false; // the first page has headers of its own
    TPageNumbering numbering;

    std::unique_ptr<QTextDocument> &frame(TPageKind kind, bool isFooter);
    const QTextDocument *frame(TPageKind kind, bool isFooter) const;
};

// A section after the first; it starts at the body's paragraph marked with
// SectionStartProperty.
struct TSection : TSectionSetup {
    TSectionStart start = TSectionStart::NewPage;
};

// A picture as the source held it: writers embed these bytes unchanged, so a
// PNG stays lossless and a JPEG is never re-encoded.
struct TImage {
    QByteArray bytes;
    QByteArray mimeType; // "image/png" or "image/jpeg"
    QSize pixelSize;
    QSizeF displaySizePt; // the size it is shown at
    bool operator==(const TImage &) const = default;
};

// Document structure on top of QTextDocument: tables are QTextTable (nested
// tables inside cells), lists are QTextList, pictures are QTextImageFormat
// objects named by addImage; headers and footers are documents of their own.
// The document itself is set up as its first section (page, header, footer
// and the other kinds); further sections follow in `sections`.
class TDocument : public TSectionSetup {
public:
    TDocument();
    ~TDocument();
    TDocument(const TDocument &) = delete;
    TDocument &operator=(const TDocument &) = delete;

    QTextDocument *text() const { return FText.get(); }

    QString title;
    QString author;
    // When the document was made and last saved, as its file tells (local
    // time; CREATEDATE and SAVEDATE show them); invalid when it does not.
    QDateTime created, saved;
    // Keyed by the image format's name, e.g. "qvimg:1".
    QHash<QString, TImage> images;
    // Left and right pages have headers and footers of their own.
    bool facingPages = false;
    // A justified line that ends in a manual line break is widened to the
    // margin, as Word sets it unless told not to (RTF \expshrtn).
    bool justifyBeforeLineBreaks = true;
    std::vector<TSection> sections;

    // Registers the picture as a resource of the text (so it lays out and
    // shows, decoded when the text first needs it) and returns the name an
    // image format refers to it by. Pictures of the same bytes share one
    // decoded image.
    QString addImage(const TImage &image);
    // The name of a picture added before that equals this one; empty if none.
    QString imageNameOf(const TImage &image) const;

    // A copy that shares nothing that can change with this one: text,
    // headers and footers copied, pictures and settings taken over, nothing
    // to undo. Cheaper than reading the file again.
    std::unique_ptr<TDocument> clone() const;

private:
    // Lets the text decode a picture of `images` when it needs it.
    void provideImages();

    std::unique_ptr<QTextDocument> FText;
    // By their bytes: the last name added, and the decoded image.
    QHash<QByteArray, QString> FImageNames;
    QHash<QByteArray, QImage> FDecoded;
};

// Section `index` (0: the document's own setup).
const TSectionSetup &sectionSetup(const TDocument &document, int index);
TSectionSetup &sectionSetup(TDocument &document, int index);

// The header (or footer) a page of section `index` shows: the first page's
// when the section has a title page, the left pages' on a left page of
// facing pages (or, lacking one, that for all pages), else that for all
// pages; each of them, where the section lacks it, from the nearest section
// before that has one. Null: the page shows none.
const QTextDocument *pageFrame(const TDocument &document, int index, bool isFooter, bool firstPage,
                               bool leftPage);

// Every header and footer of every section, of every page kind, in section
// order; each once.
std::vector<QTextDocument *> allFrames(TDocument &document);

// The size in pixels a picture's bytes decode to, read from its header;
// invalid when they are no picture.
QSize imagePixelSize(const QByteArray &bytes);

bool isField(const QTextCharFormat &format);
QString fieldPlaceholder(const QString &key);
qint64 newFieldId();
// A field id as the format property holds it: an int, since Qt hashes text
// formats by the value of int properties but only by the type of 64-bit ones;
// 64-bit ids made every field format collide and loading quadratic.
QVariant fieldIdValue(qint64 id);
// The format with the field properties removed: what text typed next to a
// field gets.
QTextCharFormat withoutField(QTextCharFormat format);

// Inserts a field at the cursor: its text, or the marker when text is empty.
void insertField(QTextCursor &cursor, const QString &key, const QString &text,
                 QTextCharFormat format);

// All fields in document order.
QList<TFieldRange> collectFields(const QTextDocument &document);

// The field that starts at the fragment `it` points to, over every following
// fragment of the same field in its paragraph. `it` must point to a field.
TFieldRange fieldStartingAt(QTextBlock::iterator it);

// The field the character at `position` belongs to; none when it is no
// field's.
std::optional<TFieldRange> fieldHolding(const QTextDocument &document, int position);

// The text a field shows, without the empty marker.
QString fieldText(const QTextDocument &document, const TFieldRange &field);

// Sets the text of every field whose key the values hold (keys compared with
// letter case ignored); other fields keep what they show. Returns how many
// fields were filled.
int fillFields(QTextDocument &document, const QList<QPair<QString, QString>> &values);
// The same for a whole document: its text and every header and footer of
// every section and page kind, so a record's values reach every page. Only
// the text's filling is an undo step; headers and footers are not edited by
// hand and keep no history, so filling record after record holds no memory.
int fillFields(TDocument &document, const QList<QPair<QString, QString>> &values);

// Parses key=value lines (CR LF, lone CR, lone LF); the first "=" splits, a
// line without one is ignored, nothing is trimmed; the first line of a key wins.
QList<QPair<QString, QString>> parseFieldValues(const QString &text);

} // namespace qv::zirur
