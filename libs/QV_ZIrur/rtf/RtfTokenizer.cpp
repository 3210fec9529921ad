#include "rtf/RtfTokenizer.h"

#include "rtf/CodePage.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qv::zirur {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Control characters other than tab carry no meaning in RTF text; line breaks
// of the source among them.
bool isIgnored(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t';
}

// Text runs until one of these; a table, as this is asked of every byte.
constexpr std::array<bool, 256> cEndsText = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 0x20; ++c)
        ends[std::size_t(c)] = c != '\t';
    ends['{'] = ends['}'] = ends['\\'] = true;
    return ends;
}();

bool endsText(char c) {
    return cEndsText[static_cast<unsigned char>(c)];
}

} // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

TRtfToken TRtfTokenizer::next() {
    const qint64 size = FBytes.size();
    const char *data = FBytes.data();
    while (FPos < size && isIgnored(data[FPos]))
        ++FPos;
    TRtfToken token;
    token.offset = FPos;
    if (FPos >= size)
        return token;

    const char c = data[FPos];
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
    if (FDoubleByte == 0) {
        while (FPos < size && !endsText(data[FPos]))
            ++FPos;
    } else {
        while (FPos < size && !endsText(data[FPos]))
            FPos += isLeadByte(static_cast<unsigned char>(data[FPos])) && FPos + 1 < size ? 2 : 1;
    }
    token.text = FBytes.sliced(start, FPos - start);
    return token;
}

bool TRtfTokenizer::isLeadByte(unsigned char byte) const {
    return TCodePageDecoder::isLeadByte(FDoubleByte, byte);
}

TRtfToken TRtfTokenizer::controlWord(qint64 start) {
    const qint64 size = FBytes.size();
    const char *data = FBytes.data();
    TRtfToken token;
    token.offset = start;
    FPos = start + 1;
    if (FPos >= size) {
        // A lone backslash at the very end: nothing to mean.
        token.kind = TRtfToken::Kind::Symbol;
        token.symbol = '\\';
        return token;
    }
    const char c = data[FPos];
    if (!isLetter(c)) {
        ++FPos;
        if (c == '\'') {
            const int high = FPos < size ? hexValue(data[FPos]) : -1;
            const int low = FPos + 1 < size ? hexValue(data[FPos + 1]) : -1;
            if (high >= 0 && low >= 0) {
                FPos += 2;
                token.kind = TRtfToken::Kind::HexByte;
                token.byte = static_cast<unsigned char>(high * 16 + low);
                return token;
            }
            // A broken escape still takes its two characters, as Word reads
            // it; it stands for nothing.
            for (int i = 0; i < 2 && FPos < size && !endsText(data[FPos]); ++i)
                ++FPos;
            token.kind = TRtfToken::Kind::Symbol;
            token.symbol = '\'';
            return token;
        }
        // \r or \n after a backslash is an old spelling of \par.
        token.kind = TRtfToken::Kind::Symbol;
        token.symbol = (c == '\r' || c == '\n') ? '\n' : c;
        return token;
    }

    token.kind = TRtfToken::Kind::Word;
    const qint64 wordStart = FPos;
    while (FPos < size && isLetter(data[FPos]))
        ++FPos;
    token.text = FBytes.sliced(wordStart, FPos - wordStart);

    bool negative = false;
    if (FPos + 1 < size && data[FPos] == '-' && isDigit(data[FPos + 1])) {
        negative = true;
        ++FPos;
    }
    if (FPos < size && isDigit(data[FPos])) {
        token.hasParam = true;
        // Absurd numbers saturate instead of overflowing.
        qint64 value = 0;
        while (FPos < size && isDigit(data[FPos])) {
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + (data[FPos] - '0');
            ++FPos;
        }
        if (negative)
            value = -value;
        value = std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max());
        token.param = static_cast<int>(value);
    }
    // One space ends a control word and belongs to it.
    if (FPos < size && data[FPos] == ' ')
        ++FPos;
    return token;
}

QByteArrayView TRtfTokenizer::binary(qint64 count) {
    const qint64 take = count < 0 ? 0 : std::min(count, FBytes.size() - FPos);
    const QByteArrayView bytes = FBytes.sliced(FPos, take);
    FPos += take;
    return bytes;
}

} // namespace qv::zirur
