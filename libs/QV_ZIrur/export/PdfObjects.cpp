// PDF syntax for the PDF writer's units: see PdfObjects.h.
#include "export/PdfObjects.h"

#include "ZError.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace qv::zirur::pdf {

namespace {

struct TCompressorRelease {
    void operator()(libdeflate_compressor *compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorRelease>;

// One compressor per level and thread, made on first use: making one takes
// longer than compressing a letter's small streams. Each holds a few hundred
// kilobytes of match tables and no data between calls.
libdeflate_compressor &compressor(int level) {
    thread_local std::array<TCompressor, 13> compressors;
    level = std::clamp(level, 1, 12);
    TCompressor &slot = compressors[std::size_t(level)];
    if (!slot)
        slot.reset(libdeflate_alloc_compressor(level));
    if (!slot)
        throw EZirurError(QStringLiteral("the PDF writer could not start compressing"));
    return *slot;
}

} // namespace

QByteArray deflate(const QByteArray &data, int level) {
    libdeflate_compressor &c = compressor(level);
    const std::size_t size = std::size_t(data.size());
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(&c, size)), Qt::Uninitialized);
    const std::size_t written =
        libdeflate_zlib_compress(&c, data.constData(), size, out.data(), std::size_t(out.size()));
    if (written == 0)
        throw EZirurError(QStringLiteral("the PDF writer could not compress a stream"));
    out.resize(qsizetype(written));
    return out;
}

QByteArray pdfTextString(const QString &text) {
    QByteArray out("<FEFF");
    for (const QChar c : text)
        appendHex16(out, c.unicode());
    return out + '>';
}

QByteArray pdfName(const QString &text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F && !std::strchr("#()<>[]{}/%", c))
            out += c;
    }
    return out.isEmpty() ? QByteArray("Font") : out;
}

namespace {

QByteArray objectHeader(qsizetype number) {
    return QByteArray::number(number) + " 0 obj\n";
}

// Bytes a field needs to hold every value up to the largest.
int fieldWidth(quint64 largest) {
    int width = 1;
    while (width < 8 && (largest >> (8 * width)) != 0)
        ++width;
    return width;
}

void appendField(QByteArray &out, quint64 value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

} // namespace

int TPdfFile::addStream(const QByteArray &dictionary, const QByteArray &data) {
    const int object = add("<< " + dictionary + " /Length " + QByteArray::number(data.size()) +
                           " >>\nstream\n" + data + "\nendstream");
    FObjects[object - 1].stream = true;
    return object;
}

QByteArray TPdfFile::finish(int root, int info) const {
    const qsizetype objectStream = FObjects.size() + 1;
    const qsizetype xrefStream = FObjects.size() + 2;
    QByteArray out("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    qsizetype total = out.size() + 400;
    for (const TObject &object : FObjects)
        total += object.body.size() + 24;
    out.reserve(total);

    // Cross-reference entries: type 1 (offset), or type 2 (index in the object stream).
    QList<std::pair<int, quint64>> entries(xrefStream + 1, {0, 0});
    QByteArray index, packed;
    int packedCount = 0;
    for (qsizetype i = 0; i < FObjects.size(); ++i) {
        const TObject &object = FObjects[i];
        if (object.stream) {
            entries[i + 1] = {1, quint64(out.size())};
            out += objectHeader(i + 1) + object.body + "\nendobj\n";
            continue;
        }
        entries[i + 1] = {2, quint64(packedCount++)};
        index += QByteArray::number(i + 1) + ' ' + QByteArray::number(packed.size()) + ' ';
        packed += object.body + '\n';
    }
    const QByteArray objects = deflate(index + packed, cPerRecordLevel);
    entries[objectStream] = {1, quint64(out.size())};
    out += objectHeader(objectStream) + "<< /Type /ObjStm /N " + QByteArray::number(packedCount) +
           " /First " + QByteArray::number(index.size()) + " /Filter /FlateDecode /Length " +
           QByteArray::number(objects.size()) + " >>\nstream\n" + objects + "\nendstream\nendobj\n";

    const quint64 xrefOffset = quint64(out.size());
    entries[xrefStream] = {1, xrefOffset};
    const int width = fieldWidth(std::max<quint64>(xrefOffset, quint64(objectStream)));
    const int indexWidth = fieldWidth(std::max<quint64>(0xFFFF, quint64(packedCount)));
    QByteArray table;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto [type, value] = entries[i];
        appendField(table, quint64(type), 1);
        appendField(table, type == 2 ? quint64(objectStream) : value, width);
        appendField(table, i == 0 ? 0xFFFF : (type == 2 ? value : 0), indexWidth);
    }
    const QByteArray xref = deflate(table, cPerRecordLevel);
    out += objectHeader(xrefStream) + "<< /Type /XRef /Size " + QByteArray::number(entries.size()) +
           " /W [1 " + QByteArray::number(width) + ' ' + QByteArray::number(indexWidth) +
           "] /Root " + QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) +
           " 0 R /Filter /FlateDecode /Length " + QByteArray::number(xref.size()) +
           " >>\nstream\n" + xref + "\nendstream\nendobj\n";
    out += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

} // namespace qv::zirur::pdf
