#include "export/HtmlWriter.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace qv::zirur {

namespace {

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
    if (!families.isEmpty() && !families.first().isEmpty())
        style << QStringLiteral("font-family:") + cssString(families.first());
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
    for (const QChar c : text) {
        if (c == QChar::LineSeparator)
            out += QStringLiteral("<br>");
        else if (c.unicode() == cEmptyFieldMarker)
            continue;
        else
            out += htmlEscape(QString(c));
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

const char *borderStyleCss(int style) {
    switch (style) {
    case QTextFrameFormat::BorderStyle_None:
        return "none";
    case QTextFrameFormat::BorderStyle_Dotted:
        return "dotted";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "dashed";
    case QTextFrameFormat::BorderStyle_Double:
        return "double";
    case QTextFrameFormat::BorderStyle_Groove:
        return "groove";
    case QTextFrameFormat::BorderStyle_Ridge:
        return "ridge";
    case QTextFrameFormat::BorderStyle_Inset:
        return "inset";
    case QTextFrameFormat::BorderStyle_Outset:
        return "outset";
    default:
        return "solid";
    }
}

// htmlEscape is declared in the header, outside this namespace.
QString esc(const QString &text);

class THtmlWriter {
public:
    THtmlWriter(const TDocument &document, QString &out)
        : FDocument(document)
        , FOut(out) {}

    void writeFrame(QTextFrame *frame) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                closeList();
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else if (it.currentBlock().isValid()) {
                writeBlock(it.currentBlock());
            }
        }
    }

    void closeList() {
        if (!FList)
            return;
        FOut += FOrdered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        FList = nullptr;
    }

private:
    void writeTable(QTextTable *table) {
        const QTextTableFormat f = table->format();
        QStringList style;
        style << (f.borderCollapse() ? QStringLiteral("border-collapse:collapse")
                                     : QStringLiteral("border-collapse:separate;border-spacing:") +
                                           px(f.cellSpacing()));
        const QString borderColor = f.hasProperty(QTextFormat::FrameBorderBrush)
                                        ? colorCss(f.borderBrush())
                                        : QStringLiteral("#000000");
        const QString cellBorder =
            f.border() > 0 && f.borderStyle() != QTextFrameFormat::BorderStyle_None
                ? px(f.border()) + QLatin1Char(' ') +
                      QLatin1String(borderStyleCss(f.borderStyle())) + QLatin1Char(' ') +
                      borderColor
                : QString();
        if (!cellBorder.isEmpty())
            style << QStringLiteral("border:") + cellBorder;
        if (f.width().type() == QTextLength::FixedLength)
            style << QStringLiteral("width:") + px(f.width().rawValue());
        else if (f.width().type() == QTextLength::PercentageLength)
            style << QStringLiteral("width:%1%").arg(f.width().rawValue());
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            style << QStringLiteral("background-color:") + colorCss(f.background());
        if (f.alignment() & Qt::AlignHCenter)
            style << QStringLiteral("margin-left:auto;margin-right:auto");
        FOut += QStringLiteral("<table style=\"") + esc(style.join(QLatin1Char(';'))) +
                QStringLiteral("\">\n");
        const QList<QTextLength> widths = f.columnWidthConstraints();
        for (int r = 0; r < table->rows(); ++r) {
            FOut += QStringLiteral("<tr>");
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                QStringList cellStyle;
                if (!cellBorder.isEmpty())
                    cellStyle << QStringLiteral("border:") + cellBorder;
                const struct {
                    const char *side;
                    QTextFormat::Property width, style, brush, padding;
                } sides[] = {
                    {"top", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                     QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding},
                    {"right", QTextFormat::TableCellRightBorder,
                     QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorderBrush,
                     QTextFormat::TableCellRightPadding},
                    {"bottom", QTextFormat::TableCellBottomBorder,
                     QTextFormat::TableCellBottomBorderStyle,
                     QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
                    {"left", QTextFormat::TableCellLeftBorder,
                     QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorderBrush,
                     QTextFormat::TableCellLeftPadding},
                };
                QStringList padding;
                for (const auto &s : sides) {
                    if (cf.hasProperty(s.width) || cf.hasProperty(s.brush) ||
                        cf.hasProperty(s.style)) {
                        const qreal w =
                            cf.hasProperty(s.width) ? cf.doubleProperty(s.width) : f.border();
                        const int st =
                            cf.hasProperty(s.style) ? cf.intProperty(s.style) : f.borderStyle();
                        const QString color = cf.hasProperty(s.brush)
                                                  ? colorCss(cf.brushProperty(s.brush))
                                                  : borderColor;
                        cellStyle << QStringLiteral("border-%1:%2 %3 %4")
                                         .arg(QLatin1String(s.side), px(w),
                                              QLatin1String(borderStyleCss(st)), color);
                    }
                    padding << px(cf.hasProperty(s.padding) ? cf.doubleProperty(s.padding)
                                                            : f.cellPadding());
                }
                cellStyle << QStringLiteral("padding:") + padding.join(QLatin1Char(' '));
                if (cf.hasProperty(QTextFormat::BackgroundBrush) &&
                    cf.background().style() != Qt::NoBrush)
                    cellStyle << QStringLiteral("background-color:") + colorCss(cf.background());
                if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                    cellStyle << QStringLiteral("vertical-align:middle");
                else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                    cellStyle << QStringLiteral("vertical-align:bottom");
                else
                    cellStyle << QStringLiteral("vertical-align:top");
                if (c < widths.size() && cell.columnSpan() == 1 &&
                    widths[c].type() == QTextLength::FixedLength)
                    cellStyle << QStringLiteral("width:") + px(widths[c].rawValue());
                const bool head = r < f.headerRowCount();
                FOut += head ? QStringLiteral("<th") : QStringLiteral("<td");
                if (cell.columnSpan() > 1)
                    FOut += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                if (cell.rowSpan() > 1)
                    FOut += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                FOut += QStringLiteral(" style=\"") + esc(cellStyle.join(QLatin1Char(';'))) +
                        QStringLiteral("\">");
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (auto *nested = qobject_cast<QTextTable *>(it.currentFrame())) {
                        closeList();
                        writeTable(nested);
                    } else if (it.currentFrame()) {
                        writeFrame(it.currentFrame());
                    } else if (it.currentBlock().isValid()) {
                        writeBlock(it.currentBlock());
                    }
                }
                closeList();
                FOut += head ? QStringLiteral("</th>") : QStringLiteral("</td>");
            }
            FOut += QStringLiteral("</tr>\n");
        }
        FOut += QStringLiteral("</table>\n");
    }

    void writeBlock(const QTextBlock &block) {
        QTextList *list = block.textList();
        if (list != FList) {
            closeList();
            if (list) {
                const QTextListFormat lf = list->format();
                const QTextListFormat::Style s = lf.style();
                FOrdered =
                    s == QTextListFormat::ListDecimal || s == QTextListFormat::ListLowerAlpha ||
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
                FOut += QStringLiteral(" style=\"") + esc(style) + QStringLiteral("\">\n");
                FList = list;
            }
        }
        const QString tag = list ? QStringLiteral("li") : QStringLiteral("p");
        QString style = paragraphStyle(block.blockFormat());
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            style += QStringLiteral(";break-before:page");
        FOut += QLatin1Char('<') + tag + QStringLiteral(" style=\"") + esc(style) +
                QStringLiteral("\">");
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
            const QString css = format.isImageFormat() ? QString() : charStyle(format);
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
                FOut +=
                    QStringLiteral("<a href=\"") + esc(run.href.trimmed()) + QStringLiteral("\">");
            if (run.style.isEmpty())
                FOut += run.inner;
            else
                FOut += QStringLiteral("<span style=\"") + esc(run.style) + QStringLiteral("\">") +
                        run.inner + QStringLiteral("</span>");
            if (closesLink)
                FOut += QStringLiteral("</a>");
        }
        // An empty paragraph keeps its line.
        if (runs.isEmpty())
            FOut += QStringLiteral("<br>");
        FOut += QStringLiteral("</") + tag + QStringLiteral(">\n");
    }

    QString imageHtml(const QTextImageFormat &format) const {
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
                      esc(QString::fromLatin1(image.mimeType)) + QStringLiteral(";base64,") +
                      QString::fromLatin1(image.bytes.toBase64()) + QStringLiteral("\" alt=\"\"");
        if (width > 0 && height > 0)
            out += QStringLiteral(" width=\"%1\" height=\"%2\"")
                       .arg(std::lround(width))
                       .arg(std::lround(height));
        return out + QStringLiteral(">");
    }

    const TDocument &FDocument;
    QString &FOut;
    QTextList *FList = nullptr;
    bool FOrdered = false;
};

} // namespace

QString htmlEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            // Control characters other than tab have no place in HTML text.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                break;
            out += c;
        }
    }
    return out;
}

namespace {
QString esc(const QString &text) {
    return htmlEscape(text);
}
} // namespace

QByteArray writeHtml(const TDocument &document) {
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>") + htmlEscape(document.title) + QStringLiteral("</title>\n");
    out += QStringLiteral("<meta name=\"author\" content=\"") + htmlEscape(document.author) +
           QStringLiteral("\">\n");
    out += QStringLiteral("<meta name=\"generator\" content=\"QV_ZIrur\">\n");
    out += QStringLiteral("</head>\n<body>\n");
    THtmlWriter writer(document, out);
    if (document.header && !document.header->isEmpty()) {
        out += QStringLiteral("<header>\n");
        writer.writeFrame(document.header->rootFrame());
        writer.closeList();
        out += QStringLiteral("</header>\n");
    }
    writer.writeFrame(document.text()->rootFrame());
    writer.closeList();
    if (document.footer && !document.footer->isEmpty()) {
        out += QStringLiteral("<footer>\n");
        writer.writeFrame(document.footer->rootFrame());
        writer.closeList();
        out += QStringLiteral("</footer>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace qv::zirur
