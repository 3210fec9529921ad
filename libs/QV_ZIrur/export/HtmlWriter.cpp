// Writes a document as standalone HTML (see HtmlWriter.h).
#include "export/HtmlWriter.h"

#include "export/HtmlParagraphDecor.h"
#include "model/CellSides.h"
#include "model/DocumentWalk.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::zirur {

namespace {

// One character of text or of an attribute value, escaped.
inline void appendEscaped(QString &out, QChar c) {
    switch (c.unicode()) {
    case u'&':
        out += QLatin1String("&amp;");
        break;
    case u'<':
        out += QLatin1String("&lt;");
        break;
    case u'>':
        out += QLatin1String("&gt;");
        break;
    case u'"':
        out += QLatin1String("&quot;");
        break;
    case u'\'':
        out += QLatin1String("&#39;");
        break;
    default:
        // Control characters other than tab have no place in HTML text.
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            break;
        out += c;
    }
}

QString px(qreal value) {
    return QString::number(value, 'g', 6) + QStringLiteral("px");
}

// A font family as a CSS string; the attribute escaping comes on top.
QString cssString(const QString &text) {
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c.unicode() < 0x20)
            continue;
        out += c;
    }
    return out + QLatin1Char('\'');
}

QString paragraphStyle(const QTextBlockFormat &format) {
    QStringList style;
    const Qt::Alignment a = format.alignment();
    if (a & Qt::AlignHCenter)
        style << QStringLiteral("text-align:center");
    else if (a & Qt::AlignJustify)
        style << QStringLiteral("text-align:justify");
    else if (a & (Qt::AlignRight | Qt::AlignTrailing))
        style << QStringLiteral("text-align:right");
    else
        style << QStringLiteral("text-align:left");
    style << QStringLiteral("margin:%1 %2 %3 %4")
                 .arg(px(format.topMargin()), px(format.rightMargin()), px(format.bottomMargin()),
                      px(format.leftMargin()));
    if (format.textIndent() != 0)
        style << QStringLiteral("text-indent:") + px(format.textIndent());
    // Tabs and runs of spaces are kept as typed; only paragraphs get this, so
    // the line breaks between elements stay invisible.
    style << QStringLiteral("white-space:pre-wrap");
    return style.join(QLatin1Char(';'));
}

QString charStyle(const QTextCharFormat &format) {
    QStringList style;
    const QStringList families = format.fontFamilies().toStringList();
    // The whole list: a reader without the first family takes its twin.
    QStringList css;
    for (const QString &family : families)
        if (!family.isEmpty())
            css << cssString(family);
    if (!css.isEmpty())
        style << QStringLiteral("font-family:") + css.join(QLatin1Char(','));
    if (format.hasProperty(QTextFormat::FontPointSize))
        style << QStringLiteral("font-size:%1pt").arg(format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Normal)
        style << QStringLiteral("font-weight:bold");
    if (format.fontItalic())
        style << QStringLiteral("font-style:italic");
    QStringList lines;
    if (format.fontUnderline())
        lines << QStringLiteral("underline");
    if (format.fontStrikeOut())
        lines << QStringLiteral("line-through");
    if (!lines.isEmpty())
        style << QStringLiteral("text-decoration:") + lines.join(QLatin1Char(' '));
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush)
        style << QStringLiteral("color:") + format.foreground().color().name(QColor::HexRgb);
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush)
        style << QStringLiteral("background-color:") +
                     format.background().color().name(QColor::HexRgb);
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        style << QStringLiteral("vertical-align:super");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        style << QStringLiteral("vertical-align:sub");
    return style.join(QLatin1Char(';'));
}

QString textHtml(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QChar::LineSeparator)
            out += QStringLiteral("<br>");
        else if (c.unicode() != cEmptyFieldMarker)
            appendEscaped(out, c);
    }
    return out;
}

// Only links a mail reader may follow safely.
bool safeHref(const QString &href) {
    const QUrl url(href.trimmed());
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
}

QString colorCss(const QBrush &brush) {
    return brush.color().name(QColor::HexRgb);
}

// What the cells of a table take from the table's own format.
struct THtmlTable {
    QTextTableFormat format;
    QList<QTextLength> widths;
    QString borderColor;
    QString cellBorder; // "1px solid #000000", or empty for none
};

// The walk's visitor: appends the elements of each item to the output.
class THtmlWriter : public TDocumentVisitor {
public:
    THtmlWriter(const TDocument &document, QString &out)
        : FDocument(document)
        , FOut(out) {}

    void writeSection(const QTextDocument &text) {
        // Format numbers belong to one text: header, body and footer each have theirs.
        FCharCss.clear();
        FParagraphCss.clear();
        walkDocument(text, *this);
        closeList();
        closeBox();
    }

    bool enterFrame(QTextFrame *frame) {
        // A frame ends an open list, except one standing directly in a cell.
        if (!qobject_cast<QTextTable *>(frame->parentFrame()))
            closeList();
        return true;
    }
    void enterTable(QTextTable *table);
    void leaveTable(QTextTable *) {
        closeBox();
        FTables.removeLast();
        FCellCss.clear(); // they were the inner table's
        FOut += QStringLiteral("</table>\n");
    }
    void enterRow(QTextTable *table, int row);
    void leaveRow(QTextTable *, int) { FOut += QStringLiteral("</tr>\n"); }
    void enterCell(const QTextTableCell &cell);
    void leaveCell(const QTextTableCell &cell) {
        closeList();
        closeBox();
        if (clipsContent(cell))
            FOut += QStringLiteral("</div>");
        FOut += isHeaderCell(cell) ? QStringLiteral("</th>") : QStringLiteral("</td>");
    }
    void block(const QTextBlock &block);

private:
    bool isHeaderCell(const QTextTableCell &cell) const {
        return cell.row() < FTables.last().format.headerRowCount();
    }
    QString cellStyle(const QTextTableCell &cell) const;
    qreal cellPadding(const QTextTableCellFormat &format, const TCellSide &side) const {
        return format.hasProperty(side.padding) ? format.doubleProperty(side.padding)
                                                : FTables.last().format.cellPadding();
    }
    // A cell of a row of exact height holds its content in a box that high.
    static bool clipsContent(const QTextTableCell &cell) {
        return cell.rowSpan() == 1 && cell.format().doubleProperty(RowHeightProperty) < 0;
    }
    void openList(QTextList *list, const QTextBlock &block);
    void closeList() {
        if (!FList)
            return;
        FOut += FOrdered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        FList = nullptr;
    }
    void writeRuns(const QTextBlock &block);
    // The runs between two positions of the block; empty text writes nothing.
    QString runsHtml(const QTextBlock &block, int from, int to) const;
    // A run of bordered paragraphs shares one <div>.
    void openBox(const QTextBlockFormat &format);
    void closeBox() {
        if (!FBox)
            return;
        FOut += QStringLiteral("</div>\n");
        FBox.reset();
    }
    QString imageHtml(const QTextImageFormat &format) const;
    // The CSS of a format, made once per format of the text: a letter's
    // fragments share a handful of formats. A character format's comes
    // escaped for the attribute, as it goes there as it is.
    const QString &charCss(const QTextFragment &fragment) const;
    const QString &paragraphCss(const QTextBlock &block) const;

    const TDocument &FDocument;
    QString &FOut;
    QList<THtmlTable> FTables; // the tables the walk is inside, innermost last
    QTextList *FList = nullptr;
    bool FOrdered = false;
    std::optional<QTextBlockFormat> FBox;                // of the box's first paragraph
    mutable QHash<int, QString> FCharCss, FParagraphCss; // by format index (the first escaped)
    QHash<std::pair<int, int>, QString> FCellCss;        // of the innermost table, escaped
};

const QString &THtmlWriter::charCss(const QTextFragment &fragment) const {
    auto found = FCharCss.find(fragment.charFormatIndex());
    if (found == FCharCss.end())
        found = FCharCss.insert(fragment.charFormatIndex(),
                                htmlEscape(charStyle(fragment.charFormat())));
    return *found;
}

const QString &THtmlWriter::paragraphCss(const QTextBlock &block) const {
    auto found = FParagraphCss.find(block.blockFormatIndex());
    if (found == FParagraphCss.end())
        found = FParagraphCss.insert(block.blockFormatIndex(), paragraphStyle(block.blockFormat()));
    return *found;
}

void THtmlWriter::enterTable(QTextTable *table) {
    closeList();
    closeBox();
    THtmlTable t;
    t.format = table->format();
    const QTextTableFormat &f = t.format;
    t.widths = f.columnWidthConstraints();
    QStringList style;
    style << (f.borderCollapse() ? QStringLiteral("border-collapse:collapse")
                                 : QStringLiteral("border-collapse:separate;border-spacing:") +
                                       px(f.cellSpacing()));
    t.borderColor = f.hasProperty(QTextFormat::FrameBorderBrush) ? colorCss(f.borderBrush())
                                                                 : QStringLiteral("#000000");
    if (f.border() > 0 && f.borderStyle() != QTextFrameFormat::BorderStyle_None)
        t.cellBorder = px(f.border()) + QLatin1Char(' ') +
                       QLatin1String(borderStyleCss(f.borderStyle())) + QLatin1Char(' ') +
                       t.borderColor;
    if (!t.cellBorder.isEmpty())
        style << QStringLiteral("border:") + t.cellBorder;
    if (f.width().type() == QTextLength::FixedLength)
        style << QStringLiteral("width:") + px(f.width().rawValue());
    else if (f.width().type() == QTextLength::PercentageLength)
        style << QStringLiteral("width:%1%").arg(f.width().rawValue());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        style << QStringLiteral("background-color:") + colorCss(f.background());
    if (f.alignment() & Qt::AlignHCenter)
        style << QStringLiteral("margin-left:auto;margin-right:auto");
    else if (f.leftMargin() != 0) // \trleft
        style << QStringLiteral("margin-left:") + px(f.leftMargin());
    FOut += QStringLiteral("<table style=\"") + htmlEscape(style.join(QLatin1Char(';'))) +
            QStringLiteral("\">\n");
    FTables.append(t);
    FCellCss.clear();
}

QString THtmlWriter::cellStyle(const QTextTableCell &cell) const {
    const THtmlTable &t = FTables.last();
    const QTextTableFormat &f = t.format;
    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
    QStringList style;
    if (!t.cellBorder.isEmpty())
        style << QStringLiteral("border:") + t.cellBorder;
    QStringList padding;
    for (const TCellSide *side : cCssCellSides) {
        const TCellSide &s = *side;
        if (cf.hasProperty(s.width) || cf.hasProperty(s.brush) || cf.hasProperty(s.style)) {
            const qreal w = cf.hasProperty(s.width) ? cf.doubleProperty(s.width) : f.border();
            const int st = cf.hasProperty(s.style) ? cf.intProperty(s.style) : f.borderStyle();
            const QString color =
                cf.hasProperty(s.brush) ? colorCss(cf.brushProperty(s.brush)) : t.borderColor;
            style << QStringLiteral("border-%1:%2 %3 %4")
                         .arg(QLatin1String(s.name), px(w), QLatin1String(borderStyleCss(st)),
                              color);
        }
        padding << px(cellPadding(cf, s));
    }
    style << QStringLiteral("padding:") + padding.join(QLatin1Char(' '));
    if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
        style << QStringLiteral("background-color:") + colorCss(cf.background());
    if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
        style << QStringLiteral("vertical-align:middle");
    else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
        style << QStringLiteral("vertical-align:bottom");
    else
        style << QStringLiteral("vertical-align:top");
    const int c = cell.column();
    if (c < t.widths.size() && cell.columnSpan() == 1 &&
        t.widths[c].type() == QTextLength::FixedLength)
        style << QStringLiteral("width:") + px(t.widths[c].rawValue());
    return style.join(QLatin1Char(';'));
}

// A row's set height (RowHeightProperty, on each of its cells) is the
// least height of the <tr>, its cells' padding included, as a table row's
// height is in CSS and in Word.
void THtmlWriter::enterRow(QTextTable *table, int row) {
    const QVariant height = table->cellAt(row, 0).format().property(RowHeightProperty);
    FOut += height.isValid()
                ? QStringLiteral("<tr style=\"height:%1\">").arg(px(std::abs(height.toReal())))
                : QStringLiteral("<tr>");
}

void THtmlWriter::enterCell(const QTextTableCell &cell) {
    FOut += isHeaderCell(cell) ? QStringLiteral("<th") : QStringLiteral("<td");
    if (cell.columnSpan() > 1)
        FOut += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
    if (cell.rowSpan() > 1)
        FOut += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
    // Cells of a table share few formats: each style is made once per
    // format and column (the column may give the cell its width).
    const std::pair<int, int> key{cell.tableCellFormatIndex(),
                                  cell.columnSpan() == 1 ? cell.column() : -1};
    auto found = FCellCss.find(key);
    if (found == FCellCss.end())
        found = FCellCss.insert(key, htmlEscape(cellStyle(cell)));
    FOut += QStringLiteral(" style=\"") + *found + QStringLiteral("\">");
    // An exact height: what does not fit is cut off where the mail client
    // honours overflow (a cell itself only grows). max-height, not height,
    // keeps the cell's vertical alignment for content that fits.
    if (clipsContent(cell)) {
        const QTextTableCellFormat format = cell.format().toTableCellFormat();
        const qreal room = -format.doubleProperty(RowHeightProperty) -
                           cellPadding(format, cCellSides[0]) - cellPadding(format, cCellSides[2]);
        FOut += QStringLiteral("<div style=\"max-height:%1;overflow:hidden\">")
                    .arg(px(std::max<qreal>(0, room)));
    }
}

void THtmlWriter::openList(QTextList *list, const QTextBlock &block) {
    const QTextListFormat lf = list->format();
    const QTextListFormat::Style s = lf.style();
    FOrdered = s == QTextListFormat::ListDecimal || s == QTextListFormat::ListLowerAlpha ||
               s == QTextListFormat::ListUpperAlpha || s == QTextListFormat::ListLowerRoman ||
               s == QTextListFormat::ListUpperRoman;
    static const QHash<int, QString> types = {
        {QTextListFormat::ListDisc, QStringLiteral("disc")},
        {QTextListFormat::ListCircle, QStringLiteral("circle")},
        {QTextListFormat::ListSquare, QStringLiteral("square")},
        {QTextListFormat::ListDecimal, QStringLiteral("decimal")},
        {QTextListFormat::ListLowerAlpha, QStringLiteral("lower-alpha")},
        {QTextListFormat::ListUpperAlpha, QStringLiteral("upper-alpha")},
        {QTextListFormat::ListLowerRoman, QStringLiteral("lower-roman")},
        {QTextListFormat::ListUpperRoman, QStringLiteral("upper-roman")}};
    const QString style = QStringLiteral("list-style-type:%1;margin:0 0 0 %2;padding:0")
                              .arg(types.value(s, QStringLiteral("disc")),
                                   px(lf.indent() * block.document()->indentWidth()));
    FOut += FOrdered ? QStringLiteral("<ol") : QStringLiteral("<ul");
    const int number = list->itemNumber(block);
    if (FOrdered && number > 0)
        FOut += QStringLiteral(" start=\"%1\"").arg(number + 1);
    FOut += QStringLiteral(" style=\"") + htmlEscape(style) + QStringLiteral("\">\n");
    FList = list;
}

void THtmlWriter::block(const QTextBlock &block) {
    QTextList *list = block.textList();
    const QTextBlockFormat format = block.blockFormat();
    // List items are never boxed: a box and a list do not nest into each other.
    const bool bordered = hasParaBorders(format) && !list;
    if (FBox &&
        (!bordered || paraBorders(*FBox) != paraBorders(format) ||
         FBox->leftMargin() != format.leftMargin() || FBox->rightMargin() != format.rightMargin()))
        closeBox();
    if (list != FList) {
        closeList();
        if (list)
            openList(list, block);
    }
    if (bordered && !FBox)
        openBox(format);
    const QString tag = list ? QStringLiteral("li") : QStringLiteral("p");
    QString style = paragraphCss(block);
    if (FBox) // the box has the indents and the shading
        style += QStringLiteral(";margin-left:0;margin-right:0");
    else if (format.hasProperty(QTextFormat::BackgroundBrush) &&
             format.background().style() != Qt::NoBrush)
        style += QStringLiteral(";background-color:") + colorCss(format.background());
    if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        style += QStringLiteral(";break-before:page");
    if (!list && wantsTabTable(block)) {
        FOut += tabTable(block, style, [&](int from, int to) { return runsHtml(block, from, to); });
        return;
    }
    FOut += QLatin1Char('<') + tag + QStringLiteral(" style=\"") + htmlEscape(style) +
            QStringLiteral("\">");
    writeRuns(block);
    FOut += QStringLiteral("</") + tag + QStringLiteral(">\n");
}

void THtmlWriter::openBox(const QTextBlockFormat &format) {
    FOut +=
        QStringLiteral("<div style=\"") + htmlEscape(boxStyle(format)) + QStringLiteral("\">\n");
    FBox = format;
}

QString THtmlWriter::runsHtml(const QTextBlock &block, int from, int to) const {
    QString out;
    if (to <= from)
        return out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(from, fragment.position() - block.position());
        const int end = std::min(to, fragment.position() - block.position() + fragment.length());
        if (end <= start)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString inner = format.isImageFormat()
                                  ? imageHtml(format.toImageFormat())
                                  : textHtml(block.text().mid(start, end - start));
        const QString css = format.isImageFormat() ? QString() : charCss(fragment);
        QString run = css.isEmpty() ? inner
                                    : QStringLiteral("<span style=\"") + css +
                                          QStringLiteral("\">") + inner + QStringLiteral("</span>");
        if (format.isAnchor() && safeHref(format.anchorHref()))
            run = QStringLiteral("<a href=\"") + htmlEscape(format.anchorHref().trimmed()) +
                  QStringLiteral("\">") + run + QStringLiteral("</a>");
        out += run;
    }
    return out;
}

void THtmlWriter::writeRuns(const QTextBlock &block) {
    // Neighbouring fragments that look the same share one span.
    struct TRun {
        QString style, href, inner;
    };
    QList<TRun> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        QString inner;
        if (format.isImageFormat()) {
            for (int k = 0; k < fragment.length(); ++k)
                inner += imageHtml(format.toImageFormat());
        } else {
            inner = textHtml(fragment.text());
        }
        if (inner.isEmpty())
            continue;
        const QString css = format.isImageFormat() ? QString() : charCss(fragment);
        QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (!href.isEmpty() && !safeHref(href))
            href.clear();
        if (!runs.isEmpty() && runs.last().style == css && runs.last().href == href)
            runs.last().inner += inner;
        else
            runs.append({css, href, inner});
    }
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const TRun &run = runs[k];
        const bool opensLink = !run.href.isEmpty() && (k == 0 || runs[k - 1].href != run.href);
        const bool closesLink =
            !run.href.isEmpty() && (k + 1 == runs.size() || runs[k + 1].href != run.href);
        if (opensLink)
            FOut += QStringLiteral("<a href=\"") + htmlEscape(run.href.trimmed()) +
                    QStringLiteral("\">");
        if (run.style.isEmpty())
            FOut += run.inner;
        else
            FOut += QStringLiteral("<span style=\"") + run.style + QStringLiteral("\">") +
                    run.inner + QStringLiteral("</span>");
        if (closesLink)
            FOut += QStringLiteral("</a>");
    }
    // An empty paragraph keeps its line.
    if (runs.isEmpty())
        FOut += QStringLiteral("<br>");
}

QString THtmlWriter::imageHtml(const QTextImageFormat &format) const {
    const auto found = FDocument.images.constFind(format.name());
    if (found == FDocument.images.cend())
        return {};
    const TImage &image = *found;
    qreal width = image.displaySizePt.width() * 96 / 72;
    qreal height = image.displaySizePt.height() * 96 / 72;
    if (format.hasProperty(QTextFormat::ImageWidth))
        width = format.width();
    if (format.hasProperty(QTextFormat::ImageHeight))
        height = format.height();
    QString out = QStringLiteral("<img src=\"data:") +
                  htmlEscape(QString::fromLatin1(image.mimeType)) + QStringLiteral(";base64,") +
                  QString::fromLatin1(image.bytes.toBase64()) + QStringLiteral("\" alt=\"\"");
    if (width > 0 && height > 0)
        out += QStringLiteral(" width=\"%1\" height=\"%2\"")
                   .arg(std::lround(width))
                   .arg(std::lround(height));
    return out + QStringLiteral(">");
}

} // namespace

QString htmlEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        appendEscaped(out, c);
    return out;
}

QByteArray writeHtml(const TDocument &document) {
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>") + htmlEscape(document.title) + QStringLiteral("</title>\n");
    out += QStringLiteral("<meta name=\"author\" content=\"") + htmlEscape(document.author) +
           QStringLiteral("\">\n");
    out += QStringLiteral("<meta name=\"generator\" content=\"QV_ZIrur\">\n");
    out += QStringLiteral("</head>\n<body>\n");
    THtmlWriter writer(document, out);
    // The page is one long page: it has the first page's header and footer.
    if (const QTextDocument *header = pageFrame(document, 0, false, true, false)) {
        out += QStringLiteral("<header>\n");
        writer.writeSection(*header);
        out += QStringLiteral("</header>\n");
    }
    writer.writeSection(*document.text());
    if (const QTextDocument *footer = pageFrame(document, 0, true, true, false)) {
        out += QStringLiteral("<footer>\n");
        writer.writeSection(*footer);
        out += QStringLiteral("</footer>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace qv::zirur
