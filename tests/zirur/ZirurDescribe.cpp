/*
 * Turns text, character formats and block formats into short strings that a test can compare with
 * a literal. The functions only read and keep no state between calls. formatAt finds the format at
 * a piece of text, and its result can be passed to describeChar.
 */
#include "ZirurDescribe.h"

#include "model/ZDocument.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qv::zirur;

namespace zirurtest {

QString describeText(const QTextDocument &document) {
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        // The id of the field whose bracket is open, or 0 for none. It starts anew in each block,
        // so a bracket is closed on the line where it was opened.
        qint64 openId = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const qint64 id = isField(format) ? format.property(FieldIdProperty).toLongLong() : 0;
            // A field may consist of several fragments with different formats. They share one id
            // and so one pair of brackets, while two adjoining fields with the same key but
            // different ids show as [A=x][A=y].
            if (id != openId && openId != 0)
                line += QLatin1Char(']');
            if (id != 0 && id != openId)
                line +=
                    QLatin1Char('[') + format.stringProperty(FieldKeyProperty) + QLatin1Char('=');
            openId = id;
            QString text = fragment.text();
            // The marker only stands in for missing text, so an empty field shows as [Key=].
            text.remove(QChar(cEmptyFieldMarker));
            line += text;
        }
        if (openId != 0)
            line += QLatin1Char(']');
        paragraphs << line;
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QString describeChar(const QTextCharFormat &format) {
    QStringList parts;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        parts << QStringLiteral("font=") + families.first();
    if (format.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("size=%1").arg(format.fontPointSize());
    // An unset weight reads as Normal and prints nothing. Weights between Normal and Bold also
    // count as bold.
    if (format.fontWeight() > QFont::Normal)
        parts << QStringLiteral("bold");
    if (format.fontItalic())
        parts << QStringLiteral("italic");
    if (format.fontUnderline())
        parts << QStringLiteral("underline");
    if (format.fontStrikeOut())
        parts << QStringLiteral("strike");
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << QStringLiteral("color=") + format.foreground().color().name();
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << QStringLiteral("super");
    return parts.join(QLatin1Char(' '));
}

QString describeBlock(const QTextBlockFormat &format) {
    const Qt::Alignment a = format.alignment();
    // An alignment that was not set falls through to left.
    const QString align = (a & Qt::AlignHCenter)   ? QStringLiteral("center")
                          : (a & Qt::AlignJustify) ? QStringLiteral("justify")
                          : (a & Qt::AlignRight)   ? QStringLiteral("right")
                                                   : QStringLiteral("left");
    return QStringLiteral("align=%1 left=%2 right=%3 first=%4 before=%5 after=%6")
        .arg(align)
        .arg(format.leftMargin())
        .arg(format.rightMargin())
        .arg(format.textIndent())
        .arg(format.topMargin())
        .arg(format.bottomMargin());
}

// Gives a default format when probe does not occur, which describeChar turns into an empty string.
QTextCharFormat formatAt(const QTextDocument &document, const QString &probe) {
    const QTextCursor found = document.find(probe);
    if (found.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument *>(&document));
    // charFormat describes the character before the cursor. For a match starting at position 10
    // the cursor goes to 11 and reads character 10; at 10 it would read the one before the match.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

} // namespace zirurtest
