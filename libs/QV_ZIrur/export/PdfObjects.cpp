// PDF syntax for the PDF writer's units: see PdfObjects.h.
#include "export/PdfObjects.h"

#include "ZError.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qv::zirur::pdf {

QByteArray deflate(const QByteArray &data, int level) {
    // A window and hash no larger than the data need: the same stream for the
    // small objects of a letter, whose set-up at zlib's default sizes (over
    // 256 KB, fresh pages from the kernel each time) costs more than the
    // compressing itself.
    int windowBits = 9;
    while (windowBits < 15 && (qsizetype(1) << windowBits) < data.size() + 262)
        ++windowBits;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, std::clamp(windowBits - 7, 1, 8),
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZirurError(QStringLiteral("the PDF writer could not start compressing"));
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = ::deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw EZirurError(QStringLiteral("the PDF writer could not compress a stream"));
    out.resize(qsizetype(stream.total_out));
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
