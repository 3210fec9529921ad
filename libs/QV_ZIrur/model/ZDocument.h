// The document model: a QTextDocument plus the title and author that go into
// saved files. Merge fields live in the text as character-format properties,
// so they move with the text while it is edited.
#pragma once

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
};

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
    bool operator==(const TPageSetup &) const = default;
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
class TDocument {
public:
    TDocument();
    ~TDocument();
    TDocument(const TDocument &) = delete;
    TDocument &operator=(const TDocument &) = delete;

    QTextDocument *text() const { return FText.get(); }

    QString title;
    QString author;
    TPageSetup page;
    // Keyed by the image format's name, e.g. "qvimg:1".
    QHash<QString, TImage> images;
    std::unique_ptr<QTextDocument> header;
    std::unique_ptr<QTextDocument> footer;

    // Registers the picture as a resource of the text (so it lays out and
    // shows) and returns the name an image format refers to it by. Pictures
    // of the same bytes share one decoded image.
    QString addImage(const TImage &image);
    // The name of a picture added before that equals this one; empty if none.
    QString imageNameOf(const TImage &image) const;

private:
    std::unique_ptr<QTextDocument> FText;
    // By their bytes: the last name added, and the decoded image.
    QHash<QByteArray, QString> FImageNames;
    QHash<QByteArray, QImage> FDecoded;
};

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

// The text a field shows, without the empty marker.
QString fieldText(const QTextDocument &document, const TFieldRange &field);

// Sets the text of every field whose key the values hold (keys compared with
// letter case ignored); other fields keep what they show. Returns how many
// fields were filled.
int fillFields(QTextDocument &document, const QList<QPair<QString, QString>> &values);

// Parses key=value lines (CR LF, lone CR, lone LF); the first "=" splits, a
// line without one is ignored, nothing is trimmed; the first line of a key wins.
QList<QPair<QString, QString>> parseFieldValues(const QString &text);

} // namespace qv::zirur
