#include "model/ZDocument.h"
#include "ZError.h"
#include "model/FontFamilies.h"
#include "model/PlainText.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <atomic>

namespace qv::zirur {

namespace {
QString messageAt(const QString &fileName, qint64 offset, const QString &what) {
    const QString where = QStringLiteral("%1 at byte %2").arg(what).arg(offset);
    return fileName.isEmpty() ? where : QStringLiteral("%1: %2").arg(fileName, where);
}
} // namespace

EZirurError::EZirurError(const QString &message)
    : std::runtime_error(message.toStdString())
    , FReason(message) {}

EZirurError::EZirurError(const QString &fileName, const QString &what)
    : std::runtime_error(QStringLiteral("%1: %2").arg(fileName, what).toStdString())
    , FFileName(fileName)
    , FReason(what) {}

EZirurError::EZirurError(const QString &fileName, qint64 offset, const QString &what)
    : std::runtime_error(messageAt(fileName, offset, what).toStdString())
    , FFileName(fileName)
    , FOffset(offset)
    , FReason(what) {}

TDocument::TDocument()
    : FText(std::make_unique<QTextDocument>()) {
    FText->setUndoRedoEnabled(true);
    FText->setDefaultFont(defaultDocumentFont());
    provideImages();
}

TDocument::~TDocument() = default;

QString TDocument::addImage(const TImage &image) {
    const QString name = QStringLiteral("qvimg:%1").arg(images.size() + 1);
    images.insert(name, image);
    FImageNames.insert(image.bytes, name); // the last one: its TImage is compared
    return name;
}

void TDocument::provideImages() {
    // Pictures are decoded when the text first asks for one (to lay it out
    // or show it), not when they are added: the writers embed the bytes and
    // never need the pixels. The text keeps what it was given, so each
    // picture is decoded once; an undecodable one stays a null image.
    QTextDocument *text = FText.get();
    text->setResourceProvider([this, text](const QUrl &url) -> QVariant {
        const auto found = images.constFind(url.toString());
        if (found == images.cend())
            return {};
        auto decoded = FDecoded.find(found->bytes);
        if (decoded == FDecoded.end()) {
            QImage fresh;
            fresh.loadFromData(found->bytes);
            decoded = FDecoded.insert(found->bytes, fresh);
        }
        text->addResource(QTextDocument::ImageResource, url, *decoded);
        return *decoded;
    });
}

namespace {

// Qt's copy of a text, with nothing on its undo stack.
std::unique_ptr<QTextDocument> cloneText(const QTextDocument *text) {
    if (!text)
        return {};
    std::unique_ptr<QTextDocument> copy(text->clone());
    const bool undo = text->isUndoRedoEnabled();
    copy->setUndoRedoEnabled(false); // drops the copying from the stack
    copy->setUndoRedoEnabled(undo);
    return copy;
}

void copySetup(const TSectionSetup &from, TSectionSetup &to) {
    to.page = from.page;
    to.titlePage = from.titlePage;
    for (const TPageKind kind : {TPageKind::All, TPageKind::First, TPageKind::Left})
        for (const bool isFooter : {false, true})
            to.frame(kind, isFooter) = cloneText(from.frame(kind, isFooter));
}

} // namespace

std::unique_ptr<TDocument> TDocument::clone() const {
    auto copy = std::make_unique<TDocument>();
    copy->FText = cloneText(FText.get());
    copySetup(*this, *copy);
    copy->title = title;
    copy->author = author;
    copy->images = images;
    copy->facingPages = facingPages;
    copy->justifyBeforeLineBreaks = justifyBeforeLineBreaks;
    copy->sections.resize(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        copySetup(sections[i], copy->sections[i]);
        copy->sections[i].start = sections[i].start;
    }
    copy->FImageNames = FImageNames;
    copy->FDecoded = FDecoded;
    copy->provideImages(); // the copied text must not ask this document
    return copy;
}

std::unique_ptr<QTextDocument> &TSectionSetup::frame(TPageKind kind, bool isFooter) {
    switch (kind) {
    case TPageKind::First:
        return isFooter ? firstFooter : firstHeader;
    case TPageKind::Left:
        return isFooter ? leftFooter : leftHeader;
    default:
        return isFooter ? footer : header;
    }
}

const QTextDocument *TSectionSetup::frame(TPageKind kind, bool isFooter) const {
    return const_cast<TSectionSetup *>(this)->frame(kind, isFooter).get();
}

const TSectionSetup &sectionSetup(const TDocument &document, int index) {
    if (index <= 0)
        return document;
    return document.sections.at(std::size_t(index - 1));
}

TSectionSetup &sectionSetup(TDocument &document, int index) {
    if (index <= 0)
        return document;
    return document.sections.at(std::size_t(index - 1));
}

namespace {

// The nearest header (or footer) of the kind from section `index` back.
const QTextDocument *inherited(const TDocument &document, int index, TPageKind kind,
                               bool isFooter) {
    for (int i = index; i >= 0; --i)
        if (const QTextDocument *own = sectionSetup(document, i).frame(kind, isFooter))
            return own;
    return nullptr;
}

} // namespace

const QTextDocument *pageFrame(const TDocument &document, int index, bool isFooter, bool firstPage,
                               bool leftPage) {
    const QTextDocument *shown = nullptr;
    if (firstPage && sectionSetup(document, index).titlePage)
        shown = inherited(document, index, TPageKind::First, isFooter);
    else if (leftPage && document.facingPages)
        shown = inherited(document, index, TPageKind::Left, isFooter);
    if (!shown && !(firstPage && sectionSetup(document, index).titlePage))
        shown = inherited(document, index, TPageKind::All, isFooter);
    return shown && !shown->isEmpty() ? shown : nullptr;
}

std::vector<QTextDocument *> allFrames(TDocument &document) {
    std::vector<QTextDocument *> frames;
    for (int index = 0; index <= int(document.sections.size()); ++index)
        for (const TPageKind kind : {TPageKind::All, TPageKind::First, TPageKind::Left})
            for (const bool isFooter : {false, true})
                if (const auto &frame = sectionSetup(document, index).frame(kind, isFooter))
                    frames.push_back(frame.get());
    return frames;
}

QString TDocument::imageNameOf(const TImage &image) const {
    const QString name = FImageNames.value(image.bytes);
    return !name.isEmpty() && images.value(name) == image ? name : QString();
}

QSize imagePixelSize(const QByteArray &bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

bool isField(const QTextCharFormat &format) {
    return format.hasProperty(FieldKeyProperty);
}

QString fieldPlaceholder(const QString &key) {
    return QString(QChar(0x00AB)) + key + QChar(0x00BB);
}

qint64 newFieldId() {
    // Wraps only after 2^32 fields; ids need to differ between neighbours.
    static std::atomic<std::int32_t> next{1};
    return next.fetch_add(1);
}

QVariant fieldIdValue(qint64 id) {
    return QVariant(static_cast<int>(id));
}

QTextCharFormat withoutField(QTextCharFormat format) {
    format.clearProperty(FieldKeyProperty);
    format.clearProperty(FieldIdProperty);
    format.clearProperty(FieldEmptyProperty);
    return format;
}

void insertField(QTextCursor &cursor, const QString &key, const QString &text,
                 QTextCharFormat format) {
    format = withoutField(format);
    format.setProperty(FieldKeyProperty, key);
    format.setProperty(FieldIdProperty, fieldIdValue(newFieldId()));
    if (text.isEmpty()) {
        format.setProperty(FieldEmptyProperty, true);
        cursor.insertText(QString(QChar(cEmptyFieldMarker)), format);
    } else {
        cursor.insertText(text, format);
    }
}

QList<TFieldRange> collectFields(const QTextDocument &document) {
    QList<TFieldRange> fields;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A field never spans a paragraph break: a new block starts a new range.
        TFieldRange *open = nullptr;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isField(format)) {
                open = nullptr;
                continue;
            }
            const qint64 id = format.property(FieldIdProperty).toLongLong();
            if (open && open->id == id && open->position + open->length == fragment.position()) {
                open->length += fragment.length();
                open->empty = open->empty && format.boolProperty(FieldEmptyProperty);
                continue;
            }
            TFieldRange range;
            range.position = fragment.position();
            range.length = fragment.length();
            range.key = format.stringProperty(FieldKeyProperty);
            range.id = id;
            range.empty = format.boolProperty(FieldEmptyProperty);
            range.format = format;
            fields.append(range);
            open = &fields.last();
        }
    }
    return fields;
}

TFieldRange fieldStartingAt(QTextBlock::iterator it) {
    const QTextFragment first = it.fragment();
    TFieldRange range;
    range.position = first.position();
    range.length = first.length();
    range.format = first.charFormat();
    range.key = range.format.stringProperty(FieldKeyProperty);
    range.id = range.format.property(FieldIdProperty).toLongLong();
    range.empty = range.format.boolProperty(FieldEmptyProperty);
    for (++it; !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (!isField(format) || format.property(FieldIdProperty).toLongLong() != range.id)
            break;
        range.length += it.fragment().length();
        range.empty = range.empty && format.boolProperty(FieldEmptyProperty);
    }
    return range;
}

std::optional<TFieldRange> fieldHolding(const QTextDocument &document, int position) {
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().position() > position)
            break;
        if (!isField(it.fragment().charFormat()))
            continue;
        const TFieldRange field = fieldStartingAt(it);
        const int end = field.position + field.length;
        if (position < end)
            return field;
        // On past the field's other fragments.
        for (auto next = it; !(++next).atEnd() && next.fragment().position() < end;)
            it = next;
    }
    return std::nullopt;
}

QString fieldText(const QTextDocument &document, const TFieldRange &field) {
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(field.position);
    cursor.setPosition(field.position + field.length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.remove(QChar(cEmptyFieldMarker));
    return text;
}

int fillFields(QTextDocument &document, const QList<QPair<QString, QString>> &values) {
    QHash<QString, QString> byKey;
    for (const auto &[key, value] : values)
        if (!byKey.contains(key.toCaseFolded()))
            byKey.insert(key.toCaseFolded(), value);

    const QList<TFieldRange> fields = collectFields(document);
    int filled = 0;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Back to front, so the positions of the fields still to do stay valid.
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        const auto found = byKey.constFind(it->key.toCaseFolded());
        if (found == byKey.cend())
            continue;
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QTextCharFormat format = withoutField(it->format);
        format.setProperty(FieldKeyProperty, it->key);
        format.setProperty(FieldIdProperty, fieldIdValue(it->id));
        if (found->isEmpty()) {
            format.setProperty(FieldEmptyProperty, true);
            cursor.insertText(QString(QChar(cEmptyFieldMarker)), format);
        } else {
            // Values are plain text, never markup, and never structure: a
            // paragraph or frame mark would split the field.
            QString value = *found;
            makePlainText(value);
            cursor.insertText(value, format);
        }
        ++filled;
    }
    cursor.endEditBlock();
    return filled;
}

int fillFields(TDocument &document, const QList<QPair<QString, QString>> &values) {
    int filled = fillFields(*document.text(), values);
    for (QTextDocument *frame : allFrames(document)) {
        const bool undo = frame->isUndoRedoEnabled();
        frame->setUndoRedoEnabled(false);
        filled += fillFields(*frame, values);
        frame->setUndoRedoEnabled(undo);
    }
    return filled;
}

QList<QPair<QString, QString>> parseFieldValues(const QString &text) {
    QList<QPair<QString, QString>> values;
    QHash<QString, bool> seen;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = text.mid(start, end - start);
        if (end < size && text[end] == QLatin1Char('\r') && end + 1 < size &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        if (seen.contains(key.toCaseFolded()))
            continue;
        seen.insert(key.toCaseFolded(), true);
        values.append({key, line.mid(eq + 1)});
    }
    return values;
}

} // namespace qv::zirur
