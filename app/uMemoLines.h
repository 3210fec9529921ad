// The memo's lines as the memo itself counts them: with word wrap on, every
// displayed line is a line. The layout is computed completely and at the
// memo's real text width, so lines scrolled out of view count as well.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextOption>

class QPlainTextEdit;

// The displayed lines of `text` laid out with `font` and `option` in
// `width` pixels, without line-break characters. A text of n paragraphs gives
// at least n lines; an empty paragraph gives one empty line.
QStringList DisplayedLines(const QString &text, const QFont &font, const QTextOption &option,
                           qreal width);

// The record lines of a memo: its displayed lines, less one when the last
// displayed line is empty (so an empty memo has none and a final line break
// adds none).
QStringList MemoLines(const QPlainTextEdit &memo);

// The width the memo lays its text out in, also before it is first shown.
qreal MemoTextWidth(const QPlainTextEdit &memo);
