// Pictures for PDF: see PdfPictures.h.
#include "export/PdfPictures.h"

#include "export/BoundedCache.h"
#include "export/PdfFonts.h"
#include "export/PdfObjects.h"

#include <QHash>

namespace qv::zirur::pdf {

namespace {

using TPictureCache = TBoundedCache<QByteArray, std::shared_ptr<TPicture>>;

TPictureCache &cache() {
    static TPictureCache instance(cPictureCacheBytes);
    return instance;
}

// What a cached picture holds, its key included.
qsizetype pictureBytes(const TPicture &picture, const QByteArray &key) {
    return qsizetype(sizeof(TPicture)) + key.size() + picture.dictionary.size() +
           picture.data.size() + picture.maskDictionary.size() + picture.maskData.size();
}

// The JPEG's colour components and size from its frame header.
bool jpegFrame(const QByteArray &bytes, int &components, int &width, int &height) {
    qsizetype at = 2;
    while (at + 9 < bytes.size()) {
        if (static_cast<uchar>(bytes[at]) != 0xFF)
            return false;
        const uchar marker = static_cast<uchar>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = be16(bytes, at + 2);
        if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            height = be16(bytes, at + 5);
            width = be16(bytes, at + 7);
            components = static_cast<uchar>(bytes[at + 9]);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// The alpha channel as a soft mask, unless the picture is opaque throughout.
void addSoftMask(TPicture &picture, const QImage &image, const QByteArray &size) {
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    QByteArray mask;
    mask.reserve(qsizetype(alpha.width()) * alpha.height());
    bool opaque = true;
    for (int y = 0; y < alpha.height(); ++y) {
        const auto *line = reinterpret_cast<const char *>(alpha.constScanLine(y));
        mask.append(line, alpha.width());
        for (int x = 0; x < alpha.width() && opaque; ++x)
            opaque = static_cast<uchar>(line[x]) == 0xFF;
    }
    if (opaque)
        return;
    picture.maskDictionary = "/Type /XObject /Subtype /Image" + size +
                             " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                             "/FlateDecode";
    picture.maskData = deflate(mask);
}

// Lossless: the decoded samples, deflated.
std::shared_ptr<TPicture> flatePicture(const QImage &image) {
    auto picture = std::make_shared<TPicture>();
    const bool gray = image.isGrayscale() && !image.hasAlphaChannel();
    const QImage samples =
        image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QByteArray raw;
    const int rowBytes = samples.width() * (gray ? 1 : 3);
    raw.reserve(qsizetype(rowBytes) * samples.height());
    for (int y = 0; y < samples.height(); ++y)
        raw.append(reinterpret_cast<const char *>(samples.constScanLine(y)), rowBytes);
    const QByteArray size = " /Width " + QByteArray::number(image.width()) + " /Height " +
                            QByteArray::number(image.height());
    picture->dictionary = "/Type /XObject /Subtype /Image" + size + " /ColorSpace " +
                          (gray ? "/DeviceGray" : "/DeviceRGB") +
                          " /BitsPerComponent 8 /Filter /FlateDecode";
    picture->data = deflate(raw);
    if (image.hasAlphaChannel())
        addSoftMask(*picture, image, size);
    return picture;
}

} // namespace

std::shared_ptr<TPicture> buildPicture(const QByteArray &bytes, const QByteArray &mimeType,
                                       const QImage &decodedFallback) {
    int components = 0, width = 0, height = 0;
    if (mimeType == "image/jpeg" && jpegFrame(bytes, components, width, height) &&
        (components == 1 || components == 3)) {
        // The original JPEG data, untouched.
        auto picture = std::make_shared<TPicture>();
        picture->dictionary = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) +
                              " /Height " + QByteArray::number(height) + " /ColorSpace " +
                              (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                              " /BitsPerComponent 8 /Filter /DCTDecode";
        picture->data = bytes;
        return picture;
    }
    QImage image = decodedFallback;
    if (image.isNull())
        image.loadFromData(bytes);
    if (image.isNull())
        return nullptr;
    return flatePicture(image);
}

std::shared_ptr<TPicture> pictureFor(const TImage &image) {
    TPictureCache &c = cache();
    const QByteArray key = image.mimeType + '|' + QByteArray::number(qHash(image.bytes)) + '|' +
                           QByteArray::number(image.bytes.size());
    if (auto found = c.find(key))
        return *found;
    auto picture = buildPicture(image.bytes, image.mimeType, QImage());
    if (picture)
        c.insert(key, picture, pictureBytes(*picture, key));
    return picture;
}

void clearPictureCache() {
    cache().clear();
}

qsizetype pictureCacheBytes() {
    return cache().bytes();
}

void setPictureCacheBytes(qsizetype maxBytes) {
    cache().setMaxBytes(maxBytes);
}

} // namespace qv::zirur::pdf
