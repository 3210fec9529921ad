#include "CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace qv::zirur {

namespace {

const iconv_t cNoConverter = reinterpret_cast<iconv_t>(-1);

QByteArray iconvName(int codePage) {
    switch (codePage) {
    case 10000:
        return "MACINTOSH";
    case 65001:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

} // namespace

TCodePageDecoder::~TCodePageDecoder() {
    for (void *handle : std::as_const(FConverters))
        iconv_close(static_cast<iconv_t>(handle));
}

void *TCodePageDecoder::converter(int codePage) {
    if (auto found = FConverters.constFind(codePage); found != FConverters.cend())
        return *found;
    iconv_t handle = iconv_open("UTF-16LE", iconvName(codePage).constData());
    if (handle == cNoConverter && codePage != 1252)
        return converter(1252);
    if (handle == cNoConverter)
        return nullptr;
    FConverters.insert(codePage, handle);
    return handle;
}

QString TCodePageDecoder::decode(const QByteArray &bytes, int codePage) {
    void *raw = converter(codePage);
    if (!raw)
        return QString::fromLatin1(bytes);
    iconv_t handle = static_cast<iconv_t>(raw);
    iconv(handle, nullptr, nullptr, nullptr, nullptr);

    QString result;
    QByteArray input = bytes;
    char *in = input.data();
    std::size_t inLeft = static_cast<std::size_t>(input.size());
    QByteArray output(static_cast<qsizetype>(inLeft * 4 + 8), '\0');
    while (inLeft > 0) {
        char *out = output.data();
        std::size_t outLeft = static_cast<std::size_t>(output.size());
        const std::size_t done = iconv(handle, &in, &inLeft, &out, &outLeft);
        const auto written =
            static_cast<qsizetype>(static_cast<std::size_t>(output.size()) - outLeft);
        result +=
            QString::fromUtf16(reinterpret_cast<const char16_t *>(output.constData()), written / 2);
        if (done != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: one byte cannot be decoded; show that and go on.
        result += QChar(QChar::ReplacementCharacter);
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

int TCodePageDecoder::codePageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 850;
    default:
        return 0; // ANSI, default, symbol: the document's code page applies
    }
}

} // namespace qv::zirur
