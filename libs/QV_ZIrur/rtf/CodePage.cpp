#include "rtf/CodePage.h"

#include <QMutex>

#include <cerrno>
#include <iconv.h>

namespace qv::zirur {

namespace {

const iconv_t cNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr int cUtf8 = 65001;

QByteArray iconvName(int codePage) {
    switch (codePage) {
    case 10000:
        return "MACINTOSH";
    case cUtf8:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 949:
        return "CP949";
    case 1361:
        return "JOHAB";
    case 54936:
        return "GB18030";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// The single-byte tables, shared by all decoders: each document read has a
// decoder of its own, and a table takes 128 conversions to build.
struct TSharedTables {
    QMutex mutex;
    QHash<int, std::shared_ptr<TCodePageDecoder::TTable>> tables;
};

TSharedTables &sharedTables() {
    static TSharedTables instance;
    return instance;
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

bool TCodePageDecoder::isMultiByte(int codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 54936:
    case cUtf8:
        return true;
    default:
        return false;
    }
}

bool TCodePageDecoder::isLeadByte(int codePage, unsigned char byte) {
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
    case 1361:
    case 54936:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

std::shared_ptr<TCodePageDecoder::TTable> TCodePageDecoder::buildTable(int codePage) {
    auto built = std::make_shared<TTable>();
    for (int byte = 0; byte < 0x80; ++byte)
        (*built)[byte] = static_cast<char16_t>(byte);
    for (int byte = 0x80; byte < 0x100; ++byte) {
        QString one;
        const char c = static_cast<char>(byte);
        iconvAppend(one, QByteArrayView(&c, 1), codePage);
        (*built)[byte] = one.size() == 1 ? one[0].unicode() : char16_t(0xFFFD);
    }
    return built;
}

const TCodePageDecoder::TTable &TCodePageDecoder::table(int codePage) {
    if (codePage == FLastTableCodePage)
        return *FLastTable;
    auto found = FTables.constFind(codePage);
    if (found == FTables.cend()) {
        // A code page iconv does not know is read as 1252 (see converter())
        // and shares 1252's table: whatever numbers files name, the shared
        // tables stay within the code pages the system knows.
        const int sharedAs = converter(codePage) == converter(1252) ? 1252 : codePage;
        TSharedTables &shared = sharedTables();
        QMutexLocker lock(&shared.mutex);
        std::shared_ptr<TTable> &known = shared.tables[sharedAs];
        if (!known)
            known = buildTable(sharedAs);
        found = FTables.insert(codePage, known);
    }
    FLastTableCodePage = codePage;
    FLastTable = found->get();
    return *FLastTable;
}

qsizetype TCodePageDecoder::sharedTableBytes() {
    TSharedTables &shared = sharedTables();
    QMutexLocker lock(&shared.mutex);
    return shared.tables.size() * qsizetype(sizeof(TTable));
}

void TCodePageDecoder::decodeAppend(QString &out, QByteArrayView bytes, int codePage) {
    if (bytes.isEmpty())
        return;
    if (isMultiByte(codePage)) {
        iconvAppend(out, bytes, codePage);
        return;
    }
    const TTable &map = table(codePage);
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    char16_t *to = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        to[i] = map[from[i]];
}

QString TCodePageDecoder::decode(const QByteArray &bytes, int codePage) {
    QString result;
    decodeAppend(result, bytes, codePage);
    return result;
}

void TCodePageDecoder::iconvAppend(QString &result, QByteArrayView bytes, int codePage) {
    void *raw = converter(codePage);
    if (!raw) {
        result += QLatin1StringView(bytes.data(), bytes.size());
        return;
    }
    iconv_t handle = static_cast<iconv_t>(raw);
    iconv(handle, nullptr, nullptr, nullptr, nullptr);

    // iconv wants a writable input pointer; it never writes through it.
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(handle, &in, &inLeft, &out, &outLeft);
        const auto written = static_cast<qsizetype>(sizeof buffer - outLeft);
        result.append(reinterpret_cast<const QChar *>(buffer), written / 2);
        if (done != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: one byte cannot be decoded; show that and go on.
        result += undecodable(codePage, static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
}

QChar TCodePageDecoder::undecodable(int codePage, unsigned char byte) {
    if (codePage == cUtf8)
        return QChar(table(1252)[byte]);
    return QChar(QChar::ReplacementCharacter);
}

int TCodePageDecoder::codePageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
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
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0; // ANSI, default, symbol: the document's code page applies
    }
}

} // namespace qv::zirur
