// Splits RTF bytes into tokens; knows nothing about what the words mean.
#pragma once

#include <QByteArray>

namespace qv::zirur {

struct TRtfToken {
    enum class Kind { End, GroupStart, GroupEnd, Word, Symbol, HexByte, Text, Binary };
    Kind kind = Kind::End;
    qint64 offset = 0;
    QByteArray word; // Word: the letters; Text/Binary: the bytes
    bool hasParam = false;
    int param = 0;          // Word: the number, saturated to the int range
    char symbol = 0;        // Symbol
    unsigned char byte = 0; // HexByte
};

class TRtfTokenizer {
public:
    explicit TRtfTokenizer(const QByteArray &bytes, qint64 start = 0)
        : FBytes(bytes)
        , FPos(start) {}

    TRtfToken next();
    // Takes `count` raw bytes (after \binN), fewer when the input ends first.
    TRtfToken binary(qint64 count);
    qint64 position() const { return FPos; }
    // In double-byte code pages a lead byte takes the next byte with it, even
    // when that byte is '\\', '{' or '}'.
    void setCodePage(int codePage) { FCodePage = codePage; }

private:
    TRtfToken controlWord(qint64 start);

    bool isLeadByte(unsigned char byte) const;

    const QByteArray &FBytes;
    qint64 FPos = 0;
    int FCodePage = 1252;
};

} // namespace qv::zirur
