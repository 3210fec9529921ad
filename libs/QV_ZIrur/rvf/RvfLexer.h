// Splits an Editor Format file into its lines and each line into a keyword
// and items (names, values, quoted strings with their escapes undone), each
// with the byte offset it starts at; and reads an item's value as the type
// an attribute needs. Knows nothing about what a line means: that is the
// builder's (RvfBuilder.h). Every fault throws an EZirurError naming the file
// and the offset.
#pragma once

#include "rvf/RvfNames.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextLength>

#include <span>

namespace qv::zirur {

// One item of a line: `name=value`, a flag `name`, or a positional quoted
// string (empty name).
struct TRvfItem {
    qint64 offset = 0;
    QString name; // empty for a positional string
    QString value;
    bool hasValue = false;
    bool quoted = false;
};

struct TRvfLine {
    QString keyword;
    QList<TRvfItem> items;
    qint64 offset = 0; // of the keyword
};

// An item's value read as a type, or refused naming the item and its offset.
class TRvfValues {
public:
    explicit TRvfValues(const QString &fileName)
        : FFileName(fileName) {}

    [[noreturn]] void fail(qint64 offset, const QString &what) const;

    // The only item of a line, a quoted string.
    QString onlyString(const QString &keyword, const QList<TRvfItem> &items, qint64 offset) const;
    qreal numberValue(const TRvfItem &item, qreal low, qreal high) const;
    int intValue(const TRvfItem &item, int low, int high) const;
    QColor colorValue(const TRvfItem &item) const; // #rrggbb
    QString stringValue(const TRvfItem &item) const;
    void flag(const TRvfItem &item) const; // takes no value
    int nameValue(const TRvfItem &item, std::span<const TRvfName> names) const;
    Qt::Alignment alignmentValue(const TRvfItem &item) const;
    // `text` is the item's value or one of its parts: 120, 30% or auto.
    QTextLength lengthValue(const QString &text, const TRvfItem &item) const;

protected:
    QString FFileName;
};

// The lines of a file after its header, in order.
class TRvfLexer : private TRvfValues {
public:
    // Reads the header line ("QVRVF <version>"). The bytes must outlive the
    // lexer.
    TRvfLexer(const QByteArray &bytes, const QString &fileName);

    int version() const { return FVersion; }

    // The next line; false at the "end" line (line.offset tells where it
    // stands). A file that stops before it is refused.
    bool next(TRvfLine &line);
    // After the "end" line: refuses anything that follows it.
    void finish() const;

private:
    QList<TRvfItem> splitLine(const QString &line, qint64 lineOffset) const;
    QString unescape(const QString &text, qint64 offset) const;

    const QByteArray &FBytes;
    int FVersion = 0;
    qint64 FOffset = 0; // of the next line
};

} // namespace qv::zirur
