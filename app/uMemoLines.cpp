#include "uMemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

QStringList DisplayedLines(const QString &text, const QFont &font, const QTextOption &option,
                           qreal width) {
    QStringList lines;
    // The document separates paragraphs by U+2029; a plain text by LF.
    QString normalized = text;
    normalized.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        int produced = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
            ++produced;
        }
        layout.endLayout();
        if (produced == 0)
            lines.append(QString());
    }
    return lines;
}

qreal MemoTextWidth(const QPlainTextEdit &memo) {
    // The memo has no scroll bars and no viewport margins, so its viewport is
    // its contents rectangle; the document keeps its margin on both sides.
    const qreal viewportWidth = memo.contentsRect().width();
    return qMax<qreal>(1.0, viewportWidth - 2 * memo.document()->documentMargin());
}

QStringList MemoLines(const QPlainTextEdit &memo) {
    QStringList lines = DisplayedLines(memo.toPlainText(), memo.document()->defaultFont(),
                                       memo.document()->defaultTextOption(), MemoTextWidth(memo));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}
