// Splits RTF bytes into tokens; knows nothing about what the words mean.
// Tokens are views into the input: the hot loop allocates nothing.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qv::zirur {

// The value of one hexadecimal digit, or -1 when `c` is none.
int hexValue(char c);

struct TRtfToken {
    enum class Kind { End, GroupStart, GroupEnd, Word, Symbol, HexByte, Text };
    Kind kind = Kind::End;
    qint64 offset = 0;
    QByteArrayView text; // Word: the letters; Text: the bytes
    bool hasParam = false;
    int param = 0;          // Word: the number, saturated to the int range
    char symbol = 0;        // Symbol
    unsigned char byte = 0; // HexByte
};

class TRtfTokenizer {
public:
    // The bytes must outlive the tokenizer and every token it hands out.
    explicit TRtfTokenizer(QByteArrayView bytes, qint64 start = 0)
        : FBytes(bytes)
        , FPos(start) {}

    TRtfToken next();
    // Takes `count` raw bytes (after \binN). Returns fewer only when the input
    // ends first; the caller decides whether that is an error.
    QByteArrayView binary(qint64 count);
    qint64 position() const { return FPos; }
    qint64 size() const { return FBytes.size(); }
    // In double-byte code pages a lead byte takes the next byte with it, even
    // when that byte is '\\', '{' or '}'.
    void setDoubleByteCodePage(int codePage) { FDoubleByte = codePage; }

private:
    TRtfToken controlWord(qint64 start);
    bool isLeadByte(unsigned char byte) const;

    QByteArrayView FBytes;
    qint64 FPos = 0;
    int FDoubleByte = 0; // 0: single-byte text
};

} // namespace qv::zirur
