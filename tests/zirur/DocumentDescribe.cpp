// Text forms of documents for the tests (see DocumentDescribe.h).
#include "DocumentDescribe.h"

#include "model/DocumentWalk.h"
#include "model/TabStops.h"
#include "model/Units.h"
#include "model/ZDocument.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>

using namespace qv::zirur;

namespace zirurtest {

namespace {

QString num(qreal value) {
    return QString::number(value, 'g', 6);
}

QString alignmentName(Qt::Alignment a) {
    return (a & Qt::AlignHCenter)   ? QStringLiteral("center")
           : (a & Qt::AlignJustify) ? QStringLiteral("justify")
           : (a & Qt::AlignRight)   ? QStringLiteral("right")
                                    : QStringLiteral("left");
}

QString brushName(const QTextFormat &format, int property) {
    const QBrush b = format.brushProperty(property);
    return b.style() == Qt::NoBrush ? QStringLiteral("none") : b.color().name();
}

// The id of the field a fragment belongs to, 0 outside fields.
qint64 fieldId(const QTextCharFormat &format) {
    return isField(format) ? format.property(FieldIdProperty).toLongLong() : 0;
}

QString fieldOpening(const QTextCharFormat &format) {
    return QLatin1Char('[') + format.stringProperty(FieldKeyProperty) + QLatin1Char('=');
}

// A fragment's text without the marker an empty field keeps.
QString visibleText(const QTextFragment &fragment) {
    QString text = fragment.text();
    text.remove(QChar(cEmptyFieldMarker));
    return text;
}

// ---- paragraph texts -------------------------------------------------------

QString paragraphText(const QTextBlock &block) {
    QString line;
    qint64 openId = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const qint64 id = fieldId(fragment.charFormat());
        if (id != openId && openId != 0)
            line += QLatin1Char(']');
        if (id != 0 && id != openId)
            line += fieldOpening(fragment.charFormat());
        openId = id;
        line += visibleText(fragment);
    }
    if (openId != 0)
        line += QLatin1Char(']');
    return line;
}

struct TParagraphTexts : TDocumentVisitor {
    void block(const QTextBlock &block) { lines << paragraphText(block); }
    QStringList lines;
};

// ---- the compact structure -------------------------------------------------

QString listStyleName(QTextListFormat::Style style) {
    switch (style) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("disc");
    case QTextListFormat::ListCircle:
        return QStringLiteral("circle");
    case QTextListFormat::ListSquare:
        return QStringLiteral("square");
    case QTextListFormat::ListDecimal:
        return QStringLiteral("decimal");
    case QTextListFormat::ListLowerAlpha:
        return QStringLiteral("lower-alpha");
    case QTextListFormat::ListUpperAlpha:
        return QStringLiteral("upper-alpha");
    case QTextListFormat::ListLowerRoman:
        return QStringLiteral("lower-roman");
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("upper-roman");
    default:
        return QStringLiteral("none");
    }
}

// "<sect N>", "<pb>" and "(style:indent ...)" before a paragraph's text.
QString paragraphMarks(const QTextBlock &block) {
    QString line;
    if (block.blockFormat().hasProperty(qv::zirur::SectionStartProperty))
        line += QStringLiteral("<sect %1>")
                    .arg(block.blockFormat().intProperty(qv::zirur::SectionStartProperty));
    if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        line += QStringLiteral("<pb>");
    if (const QTextList *list = block.textList()) {
        const QTextListFormat format = list->format();
        line += QStringLiteral("(%1:%2").arg(listStyleName(format.style())).arg(format.indent());
        if (format.style() <= QTextListFormat::ListDecimal &&
            format.style() >= QTextListFormat::ListUpperRoman)
            line += QStringLiteral(" '%1' '%2'").arg(format.numberPrefix(), format.numberSuffix());
        line += QStringLiteral(")");
    }
    return line;
}

QString paragraphStructure(const QTextBlock &block) {
    QString line = paragraphMarks(block);
    qint64 openField = 0;
    QString openLink;
    auto closeAll = [&] {
        if (openField)
            line += QLatin1Char(']');
        if (!openLink.isNull())
            line += QStringLiteral("</a>");
        openField = 0;
        openLink = QString();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const qint64 field = fieldId(format);
        const QString link = format.isAnchor() ? format.anchorHref() : QString();
        if (field != openField || link != openLink)
            closeAll();
        if (!link.isNull() && openLink.isNull()) {
            line += QStringLiteral("<a %1>").arg(link);
            openLink = link;
        }
        if (field && !openField) {
            line += fieldOpening(format);
            openField = field;
        }
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            for (qsizetype i = 0; i < fragment.length(); ++i)
                line += QStringLiteral("<img %1x%2>").arg(image.width()).arg(image.height());
            continue;
        }
        line += visibleText(fragment);
    }
    closeAll();
    return line;
}

// Joins the parts of a frame or a cell. Qt puts an empty paragraph before a
// table at a cell's start; it is left out.
QString joinParts(QStringList parts, QChar separator) {
    if (parts.size() > 1 && parts.first().isEmpty() && parts[1].startsWith("{table"))
        parts.removeFirst();
    return parts.join(separator);
}

// Only tables and paragraphs: other frames are left out.
class TStructureDescriber : public TDocumentVisitor {
public:
    bool enterFrame(QTextFrame *) { return false; }
    void block(const QTextBlock &block) { FParts.last() << paragraphStructure(block); }
    void enterTable(QTextTable *table) {
        FTables << QStringLiteral("{table %1x%2").arg(table->rows()).arg(table->columns());
    }
    void enterCell(const QTextTableCell &cell) {
        QString &out = FTables.last();
        out += QStringLiteral("|%1,%2").arg(cell.row()).arg(cell.column());
        if (cell.rowSpan() != 1 || cell.columnSpan() != 1)
            out += QStringLiteral(" %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
        out += QLatin1Char(':');
        FParts.append(QStringList());
    }
    void leaveCell(const QTextTableCell &) {
        FTables.last() += joinParts(FParts.takeLast(), QLatin1Char('/'));
    }
    void leaveTable(QTextTable *) { FParts.last() << FTables.takeLast() + QLatin1Char('}'); }

    QString result() const { return joinParts(FParts.first(), QLatin1Char('\n')); }

private:
    QList<QStringList> FParts{QStringList()}; // of the frame, then of each open cell
    QStringList FTables;                      // the open tables' text so far
};

// ---- everything, in detail ------------------------------------------------

// One line per item; a table's cells and what they hold are indented by three
// more spaces per level of nesting.
class TDetailDescriber : public TDocumentVisitor {
public:
    TDetailDescriber(const TDocument &document, TDetail detail)
        : FDocument(document)
        , FDetail(detail) {}

    QString run() {
        FOut << QStringLiteral("title=") + FDocument.title;
        FOut << QStringLiteral("author=") + FDocument.author;
        const TPageSetup &p = FDocument.page;
        // RTF measures the page in twips, 1/20 point.
        auto pt = [this](qreal v) {
            return num(FDetail == TDetail::Rtf ? std::round(v * 20) / 20 : v);
        };
        FOut << QStringLiteral("page %1x%2 margins %3 %4 %5 %6")
                    .arg(pt(p.sizePt.width()), pt(p.sizePt.height()), pt(p.marginsPt.left()),
                         pt(p.marginsPt.top()), pt(p.marginsPt.right()), pt(p.marginsPt.bottom()));
        if (!FDocument.justifyBeforeLineBreaks)
            FOut << QStringLiteral("lines before manual breaks not widened");
        section(QStringLiteral("body"), FDocument.text());
        section(QStringLiteral("header"), FDocument.header.get());
        section(QStringLiteral("footer"), FDocument.footer.get());
        return FOut.join(QLatin1Char('\n'));
    }

    // Frames inside cells are left out, as RTF leaves them out.
    bool enterFrame(QTextFrame *frame) { return !qobject_cast<QTextTable *>(frame->parentFrame()); }
    void enterTable(QTextTable *table);
    void leaveTable(QTextTable *) { --FDepth; }
    void enterCell(const QTextTableCell &cell) {
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        FOut << indent(FDepth - 1) + QStringLiteral(" cell %1,%2 span %3x%4 bg=%5")
                                         .arg(cell.row())
                                         .arg(cell.column())
                                         .arg(cell.rowSpan())
                                         .arg(cell.columnSpan())
                                         .arg(brushName(cf, QTextFormat::BackgroundBrush));
    }
    void block(const QTextBlock &b);

private:
    static QString indent(int depth) { return QStringLiteral("  ") + QString(3 * depth, u' '); }
    void section(const QString &name, const QTextDocument *text) {
        if (!text || text->isEmpty()) {
            FOut << name + QStringLiteral(": none");
            return;
        }
        FOut << name + QLatin1Char(':');
        FLists.clear();
        walkDocument(*text, *this);
    }
    QString paragraphLine(const QTextBlock &b);
    void describeFragments(const QTextBlock &b, const QString &at);
    QString pictureLine(const QTextImageFormat &image) const;

    const TDocument &FDocument;
    TDetail FDetail;
    QStringList FOut;
    QHash<QTextList *, int> FLists;
    int FDepth = 0; // the tables the walk is inside
};

void TDetailDescriber::enterTable(QTextTable *table) {
    const QTextTableFormat f = table->format();
    QString line =
        indent(FDepth) + QStringLiteral("table %1x%2").arg(table->rows()).arg(table->columns());
    // RTF has cell borders only, no table border.
    if (FDetail == TDetail::Full) {
        line += QStringLiteral(" border=%1").arg(num(f.border()));
        line += QStringLiteral(" padding=%1 spacing=%2 collapse=%3 widths=")
                    .arg(num(f.cellPadding()), num(f.cellSpacing()))
                    .arg(f.borderCollapse());
        for (const QTextLength &l : f.columnWidthConstraints())
            line += QStringLiteral("%1:%2,").arg(l.type()).arg(num(l.rawValue()));
    }
    FOut << line;
    ++FDepth;
}

QString TDetailDescriber::paragraphLine(const QTextBlock &b) {
    const QTextBlockFormat f = b.blockFormat();
    QString line = QStringLiteral("p ") + describeBlockFormat(f);
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        line += QStringLiteral(" break-before");
    if (f.boolProperty(KeepWithNextProperty))
        line += QStringLiteral(" keep-next");
    if (f.boolProperty(WidowControlProperty))
        line += QStringLiteral(" widow-control");
    if (f.hasProperty(ContextualSpaceProperty))
        line += QStringLiteral(" contextual-space=%1").arg(f.intProperty(ContextualSpaceProperty));
    for (const QTextOption::Tab &tab : fileTabStops(f))
        line += QStringLiteral(" tab=%1:%2").arg(num(tab.position)).arg(tab.type);
    if (QTextList *list = b.textList()) {
        if (!FLists.contains(list))
            FLists.insert(list, int(FLists.size()) + 1);
        line += QStringLiteral(" list#%1 style=%2 item=%3")
                    .arg(FLists.value(list))
                    .arg(list->format().style())
                    .arg(list->itemNumber(b));
        // RTF gives every item its own indents.
        if (FDetail == TDetail::Full && f.hasProperty(ListIndentsProperty)) {
            const QPointF own = f.property(ListIndentsProperty).toPointF();
            line += QStringLiteral(" own-indents=%1,%2").arg(num(own.x()), num(own.y()));
        }
        if (list->format().hasProperty(ListStartProperty))
            line += QStringLiteral(" from=%1").arg(list->format().intProperty(ListStartProperty));
    }
    return line;
}

QString TDetailDescriber::pictureLine(const QTextImageFormat &image) const {
    const TImage picture = FDocument.images.value(image.name());
    return QStringLiteral(" picture %1 %2x%3 bytes=%4 shown %5x%6")
        .arg(QString::fromLatin1(picture.mimeType))
        .arg(picture.pixelSize.width())
        .arg(picture.pixelSize.height())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(picture.bytes, QCryptographicHash::Md5).toHex().left(12)))
        .arg(num(image.width()), num(image.height()));
}

void TDetailDescriber::block(const QTextBlock &b) {
    const QString at = indent(FDepth);
    FOut << at + paragraphLine(b);
    describeFragments(b, at);
}

void TDetailDescriber::describeFragments(const QTextBlock &b, const QString &at) {
    qint64 openField = 0;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat cf = fragment.charFormat();
        if (cf.isImageFormat()) {
            FOut << at + pictureLine(cf.toImageFormat());
            openField = 0;
            continue;
        }
        if (isField(cf)) {
            const qint64 id = cf.property(FieldIdProperty).toLongLong();
            const QString text = visibleText(fragment);
            if (id == openField) {
                FOut.last() += text;
                continue;
            }
            openField = id;
            FOut << at +
                        QStringLiteral(" field %1 [%2] ")
                            .arg(cf.stringProperty(FieldKeyProperty),
                                 describeCharFormat(withoutField(cf), FDetail)) +
                        text;
            continue;
        }
        openField = 0;
        FOut << at + QStringLiteral(" text [%1] ").arg(describeCharFormat(cf, FDetail)) +
                    fragment.text();
    }
}

} // namespace

QString describeParagraphTexts(const QTextDocument &document) {
    TParagraphTexts texts;
    walkDocument(document, texts);
    return texts.lines.join(QLatin1Char('\n'));
}

QString describeCharFormat(const QTextCharFormat &f, TDetail detail) {
    QStringList parts;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        parts << QStringLiteral("font=") + families.first();
    if (f.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("size=") + num(f.fontPointSize());
    if (f.fontWeight() > QFont::Normal)
        parts << QStringLiteral("bold");
    if (f.fontItalic())
        parts << QStringLiteral("italic");
    if (f.fontUnderline())
        parts << QStringLiteral("underline");
    if (f.fontStrikeOut())
        parts << QStringLiteral("strike");
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        parts << QStringLiteral("color=") + f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        parts << QStringLiteral("bg=") + f.background().color().name();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << QStringLiteral("super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        parts << QStringLiteral("sub");
    if (f.isAnchor() && !f.anchorHref().isEmpty()) {
        // A quote cannot stand inside a field instruction; RTF keeps it as %22.
        QString href = f.anchorHref();
        if (detail == TDetail::Rtf)
            href.replace(QLatin1Char('"'), QStringLiteral("%22"));
        parts << QStringLiteral("href=") + href;
    }
    return parts.join(QLatin1Char(' '));
}

// Indents in pixels, as the files count them (the model keeps layout units).
QString describeBlockFormat(const QTextBlockFormat &format) {
    using units::pixelsFromLayoutUnits;
    return QStringLiteral("align=%1 left=%2 right=%3 first=%4 before=%5 after=%6")
        .arg(alignmentName(format.alignment()), num(pixelsFromLayoutUnits(format.leftMargin())),
             num(pixelsFromLayoutUnits(format.rightMargin())),
             num(pixelsFromLayoutUnits(format.textIndent())), num(format.topMargin()),
             num(format.bottomMargin()));
}

QTextCharFormat charFormatAt(const QTextDocument &document, const QString &probe) {
    const QTextCursor found = document.find(probe);
    if (found.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument *>(&document));
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QString describeStructure(const QTextDocument &document) {
    TStructureDescriber describer;
    walkDocument(document, describer);
    return describer.result();
}

QString describeDocumentInDetail(const TDocument &document, TDetail detail) {
    return TDetailDescriber(document, detail).run();
}

} // namespace zirurtest
