// The string list the merge records and the mail body are parsed with:
// unsorted lines, CR LF as the line break, a break after the last line too.
#pragma once

#include <QString>
#include <QStringList>

// The largest text file loadFromFile takes. The mail body is held several
// times over while it is sent (bytes, text, encoded lines), and no common mail
// server accepts a message near this size.
inline constexpr qint64 cMaxTextFileBytes = qint64(64) * 1024 * 1024;

class TStringList {
public:
    // Empties the list, then cuts text at CR LF, lone CR and lone LF; a break
    // at the very end starts no further line.
    void setText(const QString &text);
    // Every line followed by CR LF, the last one too; an empty list gives "".
    QString text() const;
    // The rest of the first line that starts with `name` (letter case
    // ignored) directly followed by "="; empty when no line matches.
    QString value(const QString &name) const;
    // Loads a text file: a byte-order mark selects UTF-8 or UTF-16 (either
    // byte order) and is dropped; without one the locale's encoding applies.
    // Throws EFOpenError naming the file when it cannot be read, is not a
    // regular file (a FIFO or a device) or is larger than cMaxTextFileBytes;
    // the list is then left as it was.
    void loadFromFile(const QString &fileName);

    int count() const { return static_cast<int>(FLines.size()); }
    const QString &operator[](int index) const { return FLines.at(index); }
    void clear() { FLines.clear(); }

private:
    QStringList FLines;
};
