// Where in the file the characters of an Editor Format line lie: the byte
// offsets the reader's errors name.
#pragma once

#include <QString>

namespace qv::zirur {

// Where in the file the characters of a line lie, asked for in increasing
// order: counted on from the last answer, so a line costs its length once.
class TLineOffsets {
public:
    TLineOffsets(const QString &line, qint64 lineOffset)
        : FLine(line)
        , FOffset(lineOffset) {}

    qint64 at(qsizetype index) {
        for (; FIndex < index; ++FIndex) {
            const char16_t unit = FLine[FIndex].unicode();
            // UTF-8 takes 1 to 3 bytes per unit; a surrogate pair takes 4.
            FOffset += unit < 0x80 ? 1 : unit < 0x800 || QChar::isSurrogate(unit) ? 2 : 3;
        }
        return FOffset;
    }

private:
    const QString &FLine;
    qint64 FOffset;
    qsizetype FIndex = 0;
};

} // namespace qv::zirur
