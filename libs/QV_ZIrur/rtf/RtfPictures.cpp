// Pictures in RTF: their words and data, and the image a PNG or JPEG makes.
#include "rtf/RtfPictures.h"

#include "model/Units.h"
#include "rtf/RtfTokenizer.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace qv::zirur::rtf {

namespace {

// Nothing is shown larger than a big sheet of paper.
constexpr qreal cMaxDisplayPx = units::pixelsFromTwips(units::cMaxTwips);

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

    QByteArray bytes = picture.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, mime == "image/png" ? "png" : "jpeg");
    const QSize size = reader.size();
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
