// Pictures in RTF: their words and data, and the image a PNG or JPEG makes.
#include "rtf/RtfPictures.h"

#include "model/Units.h"
#include "rtf/RtfTokenizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace qv::zirur::rtf {

namespace {

// Nothing is shown larger than a big sheet of paper.
constexpr qreal cMaxDisplayPx = units::pixelsFromTwips(units::cMaxTwips);

bool chunkNameValid(const char *type) {
    return std::all_of(type, type + 4,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool headerValid(const char *h) { // IHDR's bit depth, colour type and methods
    const int depth = quint8(h[8]), color = quint8(h[9]);
    const bool depthFits = color == 0
                               ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                           : color == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                           : color == 2 || color == 4 || color == 6 ? depth == 8 || depth == 16
                                                                    : false;
    return depthFits && h[10] == 0 && h[11] == 0 && (h[12] == 0 || h[12] == 1);
}

// A PNG's size read from its header, as Qt's reader would give it, for the
// plain files letters hold: a valid header, then ancillary chunks whole up to
// the first IDAT. Anything else (a palette, a chunk libpng would refuse,
// sizes near its limits) is left to Qt's reader: nothing. Asking Qt costs
// a reader, a buffer and libpng's set-up for each picture of every letter.
std::optional<QSize> plainPngSize(const QByteArray &data) {
    constexpr qsizetype cHeaderEnd = 8 + 8 + 13 + 4; // signature, IHDR
    constexpr quint32 cMaxSide = 0xFFFF;             // far inside libpng's limits
    constexpr quint32 cMaxChunk = 8'000'000;         // libpng's default chunk limit
    const char *p = data.constData();
    if (data.size() < cHeaderEnd || qFromBigEndian<quint32>(p + 8) != 13 ||
        std::memcmp(p + 12, "IHDR", 4))
        return std::nullopt;
    const quint32 width = qFromBigEndian<quint32>(p + 16), height = qFromBigEndian<quint32>(p + 20);
    if (width == 0 || height == 0 || width > cMaxSide || height > cMaxSide ||
        !headerValid(p + 16) ||
        libdeflate_crc32(0, p + 12, 17) !=
            qFromBigEndian<quint32>(p + 29)) // libpng refuses a bad one
        return std::nullopt;
    for (qsizetype at = cHeaderEnd; at + 8 <= data.size();) {
        const quint32 length = qFromBigEndian<quint32>(p + at);
        const char *type = p + at + 4;
        if (length > cMaxChunk || !chunkNameValid(type))
            return std::nullopt;
        if (std::memcmp(type, "IDAT", 4) == 0)
            return QSize(int(width), int(height));
        if (type[0] < 'a' || qsizetype(length) + 12 > data.size() - at) // critical, or cut short
            return std::nullopt;
        at += qsizetype(length) + 12;
    }
    return std::nullopt;
}

qreal displayLength(int goalTwips, int pixels, int scale) {
    const qreal base = goalTwips > 0 ? units::pixelsFromTwips(goalTwips) : qreal(pixels);
    const qreal scaled = base * std::clamp(scale > 0 ? scale : 100, 1, 1000) / 100.0;
    return std::clamp(scaled, 1.0, cMaxDisplayPx);
}

} // namespace

void TPicture::word(TKw kw, int param) {
    switch (kw) {
    case TKw::K_pngblip:
        kind = Kind::Png;
        break;
    case TKw::K_jpegblip:
        kind = Kind::Jpeg;
        break;
    case TKw::K_wmetafile:
    case TKw::K_emfblip:
    case TKw::K_macpict:
    case TKw::K_dibitmap:
    case TKw::K_wbitmap:
    case TKw::K_pmmetafile:
        kind = Kind::Other;
        break;
    case TKw::K_picw:
        width = std::clamp(param, 0, 1 << 20);
        break;
    case TKw::K_pich:
        height = std::clamp(param, 0, 1 << 20);
        break;
    case TKw::K_picwgoal:
        goalWidth = std::clamp(param, 0, units::cMaxTwips);
        break;
    case TKw::K_pichgoal:
        goalHeight = std::clamp(param, 0, units::cMaxTwips);
        break;
    case TKw::K_picscalex:
        scaleX = std::clamp(param, 1, 1000);
        break;
    case TKw::K_picscaley:
        scaleY = std::clamp(param, 1, 1000);
        break;
    default:
        break;
    }
}

void TPicture::addHex(QByteArrayView text) {
    const char *p = text.data();
    const qsizetype size = text.size();
    if (data.capacity() < data.size() + size / 2)
        data.reserve(std::max<qsizetype>(data.size() + size / 2, data.capacity() * 2));
    for (qsizetype i = 0; i < size; ++i) {
        const int value = hexValue(p[i]);
        if (value < 0)
            continue;
        if (FHigh < 0) {
            FHigh = value;
        } else {
            data.append(char(FHigh * 16 + value));
            FHigh = -1;
        }
    }
}

void TPicture::addBinary(QByteArrayView bytes) {
    data.append(bytes);
}

std::optional<TPlacedImage> makeImage(const TPicture &picture) {
    QByteArray mime;
    // The bytes must be what the control word says; a writer embeds them unchanged.
    if (picture.kind == TPicture::Kind::Png && picture.data.startsWith("\x89PNG\r\n\x1a\n"))
        mime = "image/png";
    else if (picture.kind == TPicture::Kind::Jpeg && picture.data.startsWith("\xff\xd8\xff"))
        mime = "image/jpeg";
    else
        return std::nullopt;

    QSize size;
    if (const std::optional<QSize> plain =
            picture.kind == TPicture::Kind::Png ? plainPngSize(picture.data) : std::nullopt) {
        size = *plain;
    } else {
        QByteArray bytes = picture.data;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, mime == "image/png" ? "png" : "jpeg");
        size = reader.size();
    }
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;

    TPlacedImage placed;
    placed.image.bytes = picture.data;
    placed.image.mimeType = mime;
    placed.image.pixelSize = size;
    placed.displayPx = QSizeF(displayLength(picture.goalWidth, size.width(), picture.scaleX),
                              displayLength(picture.goalHeight, size.height(), picture.scaleY));
    placed.image.displaySizePt = placed.displayPx * 0.75;
    return placed;
}

} // namespace qv::zirur::rtf
