// Decodes bytes of a Windows code page into text through the C library's
// iconv; an unknown code page falls back to 1252, undecodable bytes become
// U+FFFD.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace qv::zirur {

class TCodePageDecoder {
public:
    TCodePageDecoder() = default;
    ~TCodePageDecoder();
    TCodePageDecoder(const TCodePageDecoder &) = delete;
    TCodePageDecoder &operator=(const TCodePageDecoder &) = delete;

    QString decode(const QByteArray &bytes, int codePage);

    // The code page that an RTF \fcharset stands for; 0 when it names none.
    static int codePageOfCharset(int charset);

private:
    void *converter(int codePage);

    QHash<int, void *> FConverters;
};

} // namespace qv::zirur
