// Pictures for PDF, never re-encoded lossily: a JPEG goes in as it is, any
// other picture as its decoded samples deflated, with a soft mask when it has
// transparency. Pictures of the document are cached for the process, since
// a mail merge places the same logo in every letter.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace qv::zirur::pdf {

struct TPicture {
    QByteArray dictionary; // without /Length
    QByteArray data;
    QByteArray maskDictionary; // empty without alpha
    QByteArray maskData;
};

// The picture of the bytes, or of decodedFallback when they are not a JPEG
// (then decoded from the bytes if decodedFallback is null). Null when
// nothing can be decoded.
std::shared_ptr<TPicture> buildPicture(const QByteArray &bytes, const QByteArray &mimeType,
                                       const QImage &decodedFallback);

// The picture of a document's image, built on first use.
std::shared_ptr<TPicture> pictureFor(const TImage &image);

// The pictures kept for the process hold at most this many bytes (a letter's
// logo takes tens of kilobytes; a photograph at the document's picture budget
// can take more than the whole bound, and is then made for each document).
inline constexpr qsizetype cPictureCacheBytes = qsizetype(64) * 1024 * 1024;

void clearPictureCache();
// What the kept pictures hold now, and a bound other than cPictureCacheBytes
// (for hosts that want a tighter one, and for tests).
qsizetype pictureCacheBytes();
void setPictureCacheBytes(qsizetype maxBytes);

} // namespace qv::zirur::pdf
