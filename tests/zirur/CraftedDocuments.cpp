// Crafted documents, made in code (see CraftedDocuments.h).
#include "CraftedDocuments.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <array>

namespace crafted {

namespace {

constexpr char cRtfStart[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";

quint32 crc32(QByteArrayView bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<uchar>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A one-colour PNG, deflated to a few KB however large it is; with alpha,
// as that costs the most to decode and to write (it gets a soft mask).
QByteArray plainPng(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(200, 100, 50, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0); // for PNG: the strongest deflate
    writer.write(image);
    return bytes;
}

// The PNG with a text chunk numbering it inserted after its header, so
// pictures that show the same differ in their bytes.
QByteArray numberedPng(const QByteArray &png, int number) {
    const QByteArray data = "tEXtn\0" + QByteArray::number(number);
    QByteArray chunk;
    const auto length = static_cast<quint32>(data.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>((length >> shift) & 0xFF));
    chunk.append(data);
    const quint32 crc = crc32(data);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>((crc >> shift) & 0xFF));
    constexpr qsizetype cAfterHeader = 8 + 25; // signature, IHDR
    QByteArray out = png;
    out.insert(cAfterHeader, chunk);
    return out;
}

QList<QByteArray> pictures(int count, int side, bool identical) {
    const QByteArray png = plainPng(side);
    QList<QByteArray> all;
    for (int i = 0; i < count; ++i)
        all.append(identical ? png : numberedPng(png, i));
    return all;
}

} // namespace

QByteArray longInstruction(qsizetype words) {
    QByteArray rtf = cRtfStart;
    rtf += "{\\field{\\*\\fldinst MERGEFIELD";
    rtf.reserve(rtf.size() + words * 2 + 64);
    for (qsizetype i = 0; i < words; ++i)
        rtf += " x";
    rtf += "}{\\fldrslt Name}}\\par}";
    return rtf;
}

QByteArray declaredTables(int tables, int rows, int columns) {
    QByteArray rvf = "QVRVF 2\nparagraph\n";
    for (int i = 0; i < tables; ++i) {
        rvf += "table rows=" + QByteArray::number(rows) +
               " columns=" + QByteArray::number(columns) + "\nendtable\nparagraph\n";
    }
    rvf += "end\n";
    return rvf;
}

QByteArray wideRows(int rows, int cells) {
    QByteArray row = "\\trowd";
    for (int c = 1; c <= cells; ++c)
        row += "\\cellx" + QByteArray::number(c * 100);
    row += "\n\\pard\\intbl";
    for (int c = 0; c < cells; ++c)
        row += " a\\cell";
    row += "\\row\n";
    QByteArray rtf = cRtfStart;
    for (int r = 0; r < rows; ++r)
        rtf += row;
    rtf += "\\pard after\\par}";
    return rtf;
}

QByteArray keptRows(int rows) {
    QByteArray rtf = cRtfStart;
    for (int r = 0; r < rows; ++r) {
        rtf += "\\trowd\\trkeep\\cellx3000\\cellx6000\n\\pard\\intbl row " + QByteArray::number(r) +
               "\\cell x";
        for (int line = 1; line < 1 + (r * 7 + 3) % 9; ++line)
            rtf += "\\par x";
        rtf += "\\cell\\row\n";
    }
    rtf += "\\pard after\\par}";
    return rtf;
}

QByteArray rtfPictures(int count, int side, bool identical) {
    QByteArray rtf = cRtfStart;
    for (const QByteArray &png : pictures(count, side, identical))
        rtf += "{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + png.toHex() + "}\\par\n";
    rtf += "}";
    return rtf;
}

QByteArray rvfPictures(int count, int side, bool identical) {
    QByteArray rvf = "QVRVF 2\n";
    const QList<QByteArray> all = pictures(count, side, identical);
    for (int i = 0; i < count; ++i)
        rvf += "image \"p" + QByteArray::number(i) + "\" type=image/png data=\"" +
               all[i].toBase64() + "\"\n";
    rvf += "paragraph\n";
    for (int i = 0; i < count; ++i)
        rvf += "picture \"p" + QByteArray::number(i) + "\" width=72 height=72\n";
    rvf += "end\n";
    return rvf;
}

QByteArray largeText(qsizetype bytes) {
    const QByteArray paragraph =
        "Sehr geehrte Damen und Herren, dies ist ein Absatz eines langen Berichts.\\par\n";
    QByteArray rtf = cRtfStart;
    rtf.reserve(bytes + paragraph.size() + 2);
    while (rtf.size() < bytes)
        rtf += paragraph;
    rtf += "}";
    return rtf;
}

QByteArray largeRvfText(qsizetype bytes) {
    const QByteArray paragraph =
        "paragraph\ntext \"Sehr geehrte Damen und Herren, dies ist ein Absatz eines langen "
        "Berichts.\"\n";
    QByteArray rvf = "QVRVF 2\n";
    rvf.reserve(bytes + paragraph.size() + 5);
    while (rvf.size() < bytes)
        rvf += paragraph;
    rvf += "end\n";
    return rvf;
}

QByteArray nestedRtfTables(int depth) {
    // Innermost first: each level's cell holds the table of the level below.
    QByteArray rtf = cRtfStart;
    rtf += "\\pard\\intbl\\itap" + QByteArray::number(depth) + " deep";
    for (int level = depth; level >= 2; --level) {
        rtf += "\\nestcell{\\*\\nesttableprops\\trowd\\cellx" + QByteArray::number(level * 200) +
               "\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap" +
               QByteArray::number(level - 1) + " ";
    }
    rtf += "\\cell\\trowd\\cellx4000\\row\\pard after\\par}";
    return rtf;
}

QByteArray nestedRvfTables(int depth) {
    QByteArray rvf = "QVRVF 2\nparagraph\n";
    for (int level = 0; level < depth; ++level)
        rvf += "table rows=1 columns=1\ncell row=0 column=0\nparagraph\n";
    rvf += "text \"deep\"\n";
    for (int level = 0; level < depth; ++level)
        rvf += "endtable\n";
    rvf += "end\n";
    return rvf;
}

QByteArray deepGroups(int depth) {
    QByteArray rtf = cRtfStart;
    rtf += QByteArray(depth, '{') + "x" + QByteArray(depth, '}');
    rtf += "}";
    return rtf;
}

QByteArray longTitle(qsizetype characters) {
    QByteArray rtf = cRtfStart;
    rtf += "{\\info{\\title " + QByteArray(characters, 't') + "}}x\\par}";
    return rtf;
}

QList<TCraftedSeed> fuzzSeeds() {
    return {
        {QStringLiteral("crafted_instruction.rtf"), longInstruction(20000)},
        {QStringLiteral("crafted_wide_rows.rtf"), wideRows(2, 1000)},
        {QStringLiteral("crafted_pictures.rtf"), rtfPictures(1, 2500, false)},
        {QStringLiteral("crafted_nested_tables.rtf"), nestedRtfTables(20)},
        {QStringLiteral("crafted_groups.rtf"), deepGroups(1200)},
        {QStringLiteral("crafted_title.rtf"), longTitle(5000)},
        {QStringLiteral("crafted_tables.rvf"), declaredTables(20, 1000, 1000)},
        {QStringLiteral("crafted_pictures.rvf"), rvfPictures(2, 1800, true)},
        {QStringLiteral("crafted_nested_tables.rvf"), nestedRvfTables(70)},
    };
}

} // namespace crafted
