// Decodes bytes of a Windows code page into text through the C library's
// iconv; an unknown code page falls back to 1252, undecodable bytes become
// U+FFFD. In UTF-8 (65001) a byte outside any valid sequence is read as
// Windows-1252 instead: Cocoa's writer declares UTF-8 and still writes an
// accent as one such byte (\'e9), while runs of \'hh that form sequences
// are UTF-8. Single-byte code pages go through a table built once per
// process from iconv, so the common case costs one lookup per byte.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <memory>

namespace qv::zirur {

class TCodePageDecoder {
public:
    TCodePageDecoder() = default;
    ~TCodePageDecoder();
    TCodePageDecoder(const TCodePageDecoder &) = delete;
    TCodePageDecoder &operator=(const TCodePageDecoder &) = delete;

    QString decode(const QByteArray &bytes, int codePage);
    // Appends the text of the bytes to `out`.
    void decodeAppend(QString &out, QByteArrayView bytes, int codePage);

    // The code page that an RTF \fcharset stands for; 0 when it names none.
    static int codePageOfCharset(int charset);
    // Code pages whose characters take more than one byte (Shift-JIS, GBK,
    // UHC, Big5, UTF-8 ...): their bytes must be decoded together.
    static bool isMultiByte(int codePage);
    // In the double-byte code pages, whether the byte starts a two-byte character.
    static bool isLeadByte(int codePage, unsigned char byte);

    using TTable = std::array<char16_t, 256>;
    // The character of each byte in a code page that is not multi-byte.
    const TTable &singleByteTable(int codePage) { return table(codePage); }
    // What the tables shared by all decoders hold now, for tests.
    static qsizetype sharedTableBytes();

private:
    void *converter(int codePage);
    const TTable &table(int codePage);
    std::shared_ptr<TTable> buildTable(int codePage);
    void iconvAppend(QString &out, QByteArrayView bytes, int codePage);
    // What stands for a byte the code page cannot decode.
    QChar undecodable(int codePage, unsigned char byte);

    QHash<int, void *> FConverters;
    QHash<int, std::shared_ptr<TTable>> FTables;
    int FLastTableCodePage = -1;
    const TTable *FLastTable = nullptr;
};

} // namespace qv::zirur
