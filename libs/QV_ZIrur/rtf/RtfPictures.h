// Pictures in RTF (\pict): collects the data of one picture and turns it into
// a TImage when it is a PNG or JPEG the document can keep. Internal to the reader.
#pragma once

#include "model/ZDocument.h"
#include "rtf/RtfKeywords.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qv::zirur::rtf {

struct TPicture {
    enum class Kind { Unknown, Png, Jpeg, Other };
    Kind kind = Kind::Unknown;
    int width = 0, height = 0;         // \picw \pich
    int goalWidth = 0, goalHeight = 0; // \picwgoal \pichgoal, twips
    int scaleX = 100, scaleY = 100;    // \picscalex \picscaley, percent
    QByteArray data;

    // The words of a \pict group: its kind, sizes and scale.
    void word(TKw kw, int param);
    // Hex digits of the picture's data; anything else between them is ignored.
    void addHex(QByteArrayView text);
    void addBinary(QByteArrayView bytes);

private:
    int FHigh = -1; // a hex digit still waiting for its partner
};

// The picture as the document keeps it, with its display size in the
// document's pixels (1/96 inch); nothing when it is not a readable PNG or JPEG.
struct TPlacedImage {
    TImage image;
    QSizeF displayPx;
};
std::optional<TPlacedImage> makeImage(const TPicture &picture);

} // namespace qv::zirur::rtf
