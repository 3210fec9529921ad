#include "HtmlWriter.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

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

QByteArray writeHtml(const TDocument &document) {
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>") + htmlEscape(document.title) + QStringLiteral("</title>\n");
    out += QStringLiteral("<meta name=\"author\" content=\"") + htmlEscape(document.author) +
           QStringLiteral("\">\n");
    out += QStringLiteral("<meta name=\"generator\" content=\"QV_ZIrur\">\n");
    // Tabs and runs of spaces are kept as typed.
    out += QStringLiteral("</head>\n<body style=\"white-space:pre-wrap\">\n");
    const QTextDocument &text = *document.text();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        out += QStringLiteral("<p style=\"") + htmlEscape(paragraphStyle(block.blockFormat())) +
               QStringLiteral("\">");
        // Neighbouring fragments that look the same share one span.
        QList<QPair<QString, QString>> runs; // style, inner HTML
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString inner = textHtml(fragment.text());
            if (inner.isEmpty())
                continue;
            const QString style = charStyle(fragment.charFormat());
            if (!runs.isEmpty() && runs.last().first == style)
                runs.last().second += inner;
            else
                runs.append({style, inner});
        }
        for (const auto &[style, inner] : runs) {
            if (style.isEmpty())
                out += inner;
            else
                out += QStringLiteral("<span style=\"") + htmlEscape(style) +
                       QStringLiteral("\">") + inner + QStringLiteral("</span>");
        }
        // An empty paragraph keeps its line.
        if (runs.isEmpty())
            out += QStringLiteral("<br>");
        out += QStringLiteral("</p>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace qv::zirur
