#include "RtfStructure.h"

#include "model/ZDocument.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

using namespace qv::zirur;

namespace zirurtest {

namespace {

QString listStyle(QTextListFormat::Style style) {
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

QString describeParagraph(const QTextBlock &block) {
    QString line;
    if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        line += QStringLiteral("<pb>");
    if (const QTextList *list = block.textList()) {
        const QTextListFormat format = list->format();
        line += QStringLiteral("(%1:%2").arg(listStyle(format.style())).arg(format.indent());
        if (format.style() <= QTextListFormat::ListDecimal &&
            format.style() >= QTextListFormat::ListUpperRoman)
            line += QStringLiteral(" '%1' '%2'").arg(format.numberPrefix(), format.numberSuffix());
        line += QStringLiteral(")");
    }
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
        const qint64 field = isField(format) ? format.property(FieldIdProperty).toLongLong() : 0;
        const QString link = format.isAnchor() ? format.anchorHref() : QString();
        if (field != openField || link != openLink)
            closeAll();
        if (!link.isNull() && openLink.isNull()) {
            line += QStringLiteral("<a %1>").arg(link);
            openLink = link;
        }
        if (field && !openField) {
            line += QLatin1Char('[') + format.stringProperty(FieldKeyProperty) + QLatin1Char('=');
            openField = field;
        }
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            for (qsizetype i = 0; i < fragment.length(); ++i)
                line += QStringLiteral("<img %1x%2>").arg(image.width()).arg(image.height());
            continue;
        }
        QString text = fragment.text();
        text.remove(QChar(cEmptyFieldMarker));
        line += text;
    }
    closeAll();
    return line;
}

QString describeFrame(QTextFrame *frame, const QString &separator);

QString describeTable(QTextTable *table) {
    QString out = QStringLiteral("{table %1x%2").arg(table->rows()).arg(table->columns());
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            out += QStringLiteral("|%1,%2").arg(r).arg(c);
            if (cell.rowSpan() != 1 || cell.columnSpan() != 1)
                out += QStringLiteral(" %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            out += QLatin1Char(':');
            QStringList parts;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame *child = it.currentFrame()) {
                    if (auto *nested = qobject_cast<QTextTable *>(child))
                        parts << describeTable(nested);
                } else {
                    parts << describeParagraph(it.currentBlock());
                }
            }
            // Qt puts an empty paragraph before a table at a cell's start.
            if (parts.size() > 1 && parts.first().isEmpty() && parts[1].startsWith("{table"))
                parts.removeFirst();
            out += parts.join(QLatin1Char('/'));
        }
    }
    return out + QLatin1Char('}');
}

QString describeFrame(QTextFrame *frame, const QString &separator) {
    QStringList parts;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(child))
                parts << describeTable(table);
        } else {
            parts << describeParagraph(it.currentBlock());
        }
    }
    if (parts.size() > 1 && parts.first().isEmpty() && parts[1].startsWith("{table"))
        parts.removeFirst();
    return parts.join(separator);
}

} // namespace

QString describeStructure(const QTextDocument &document) {
    return describeFrame(document.rootFrame(), QStringLiteral("\n"));
}

} // namespace zirurtest
