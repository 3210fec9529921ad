/*
 * Walks the input once with a single position, FPos, and hands out one token per call to next(): a
 * brace, a text run, or whatever follows a backslash, which controlWord() reads. The caller steers
 * two things between calls. After a \binN word it must call binary() at once, so the raw bytes are
 * not read as RTF, and after a code page change it must call setCodePage() before the next text is
 * read. Malformed input does not throw here; it becomes a Symbol, plain text or a shorter token.
 */
#include "RtfTokenizer.h"

#include <limits>

namespace qv::zirur {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a non-hex character, so the caller can tell a bad digit from the digit 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

TRtfToken TRtfTokenizer::next() {
    const qint64 size = FBytes.size();
    TRtfToken token;
    // Line breaks in the source carry no meaning.
    while (FPos < size && (FBytes[FPos] == '\r' || FBytes[FPos] == '\n' || FBytes[FPos] == '\0'))
        ++FPos;
    token.offset = FPos;
    // The token still has its default kind, End, so further calls at the end of input keep
    // returning End.
    if (FPos >= size)
        return token;

    const char c = FBytes[FPos];
    if (c == '{') {
        ++FPos;
        token.kind = TRtfToken::Kind::GroupStart;
        return token;
    }
    if (c == '}') {
        ++FPos;
        token.kind = TRtfToken::Kind::GroupEnd;
        return token;
    }
    if (c == '\\')
        return controlWord(FPos);

    token.kind = TRtfToken::Kind::Text;
    const qint64 start = FPos;
    while (FPos < size) {
        const char t = FBytes[FPos];
        if (t == '{' || t == '}' || t == '\\' || t == '\r' || t == '\n' || t == '\0')
            break;
        // In code page 932 the pair 0x83 0x5C is one character, so its 0x5C must not end the run
        // as a backslash. A lead byte that is the last byte of the input is taken alone.
        FPos += isLeadByte(static_cast<unsigned char>(t)) && FPos + 1 < size ? 2 : 1;
    }
    token.word = FBytes.mid(start, FPos - start);
    return token;
}

bool TRtfTokenizer::isLeadByte(unsigned char byte) const {
    switch (FCodePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

TRtfToken TRtfTokenizer::controlWord(qint64 start) {
    const qint64 size = FBytes.size();
    TRtfToken token;
    token.offset = start;
    FPos = start + 1;
    if (FPos >= size) {
        // A lone backslash at the very end: nothing to mean.
        token.kind = TRtfToken::Kind::Symbol;
        token.symbol = '\\';
        return token;
    }
    const char c = FBytes[FPos];
    if (!isLetter(c)) {
        ++FPos;
        if (c == '\'') {
            const int high = FPos < size ? hexValue(FBytes[FPos]) : -1;
            const int low = FPos + 1 < size ? hexValue(FBytes[FPos + 1]) : -1;
            // \'e9 gives 14 * 16 + 9 = 233. When either digit is missing or bad, only the quote is
            // consumed as a Symbol and the following characters are read as ordinary input.
            if (high >= 0 && low >= 0) {
                FPos += 2;
                token.kind = TRtfToken::Kind::HexByte;
                token.byte = static_cast<unsigned char>(high * 16 + low);
                return token;
            }
        }
        // \r or \n after a backslash is an old spelling of \par.
        token.kind = TRtfToken::Kind::Symbol;
        token.symbol = (c == '\r' || c == '\n') ? '\n' : c;
        return token;
    }

    token.kind = TRtfToken::Kind::Word;
    const qint64 wordStart = FPos;
    while (FPos < size && isLetter(FBytes[FPos]))
        ++FPos;
    token.word = FBytes.mid(wordStart, FPos - wordStart);

    bool negative = false;
    // The minus sign counts only when a digit follows; otherwise it stays in the input as text.
    if (FPos + 1 < size && FBytes[FPos] == '-' && isDigit(FBytes[FPos + 1])) {
        negative = true;
        ++FPos;
    }
    if (FPos < size && isDigit(FBytes[FPos])) {
        token.hasParam = true;
        // Absurd numbers saturate instead of overflowing.
        qint64 value = 0;
        while (FPos < size && isDigit(FBytes[FPos])) {
            // Growth stops once the value passes the int maximum, so it never exceeds 21474836479,
            // well inside qint64. The remaining digits are still consumed so they do not appear as
            // text.
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + (FBytes[FPos] - '0');
            ++FPos;
        }
        if (negative)
            value = -value;
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
        if (value < std::numeric_limits<int>::min())
            value = std::numeric_limits<int>::min();
        token.param = static_cast<int>(value);
    }
    // One space ends a control word and belongs to it.
    if (FPos < size && FBytes[FPos] == ' ')
        ++FPos;
    return token;
}

TRtfToken TRtfTokenizer::binary(qint64 count) {
    TRtfToken token;
    token.kind = TRtfToken::Kind::Binary;
    token.offset = FPos;
    // A negative count yields an empty token and leaves the position unchanged.
    const qint64 take = count < 0 ? 0 : std::min(count, FBytes.size() - FPos);
    token.word = FBytes.mid(FPos, take);
    FPos += take;
    return token;
}

} // namespace qv::zirur
