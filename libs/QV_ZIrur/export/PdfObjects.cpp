// PDF syntax for the PDF writer's units: see PdfObjects.h.
#include "export/PdfObjects.h"

#include <cstring>

namespace qv::zirur::pdf {

QByteArray deflate(const QByteArray &data) {
    // qCompress puts a four-byte length before the zlib stream.
    return qCompress(data, 6).mid(4);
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

int TPdfFile::addStream(const QByteArray &dictionary, const QByteArray &data) {
    return add("<< " + dictionary + " /Length " + QByteArray::number(data.size()) +
               " >>\nstream\n" + data + "\nendstream");
}

QByteArray TPdfFile::finish(int root, int info) const {
    QByteArray out("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    qsizetype total = out.size();
    for (const QByteArray &body : FObjects)
        total += body.size() + 32;
    out.reserve(total + FObjects.size() * 20 + 200);
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < FObjects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + FObjects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(FObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(FObjects.size() + 1) + " /Root " +
           QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) +
           " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qv::zirur::pdf
