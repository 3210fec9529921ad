// The paint device Qt lays documents out on and draws them to for PDF, and
// its engine: instead of pixels it writes each page's content stream (paths,
// text as glyph indexes, picture placements) and notes which faces, glyphs
// and pictures the document uses, for the writer to embed afterwards.
#pragma once

#include "export/PdfFonts.h"
#include "export/PdfPictures.h"
#include "model/Units.h"
#include "model/ZDocument.h"

#include <QBrush>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

namespace qv::zirur::pdf {

// The PDF is laid out at the model's layout resolution, as the editor is.
inline constexpr int cDpi = units::cLayoutDpi;
inline constexpr qreal cUnitsPerPt = cDpi / 72.0;

struct TShapedRun;
class TSpaceStretch;
class TCellMarkers;

// What one document uses of a face.
struct TUsedFont {
    std::shared_ptr<TFontFace> face;
    int ordinal = 0;     // order of first use, from 0
    QByteArray resource; // "F1"
    QSet<quint32> glyphs;
    QMap<quint32, QString> unicode;

    // Adds a drawn glyph to `glyphs`; a glyph drawn again is told by a bit
    // instead of another look-up in the set.
    void noteGlyph(quint32 glyph) {
        if (glyph >= cNotedLimit) {
            glyphs.insert(glyph);
            return;
        }
        if (glyph >= noted.size())
            noted.resize(std::size_t(glyph) + 1, false);
        if (!noted[glyph]) {
            noted[glyph] = true;
            glyphs.insert(glyph);
        }
    }

    // Gives a glyph its characters unless it has them already (the first
    // run's stand); runs repeat their glyphs, so a bit answers most asks.
    void noteUnicode(quint32 glyph, const QString &text) {
        if (glyph >= cNotedLimit) {
            if (!unicode.contains(glyph))
                unicode.insert(glyph, text);
            return;
        }
        if (glyph >= mapped.size())
            mapped.resize(std::size_t(glyph) + 1, false);
        if (!mapped[glyph]) {
            mapped[glyph] = true;
            unicode.insert(glyph, text);
        }
    }

private:
    static constexpr quint32 cNotedLimit = 0x10000; // a face's glyph numbers are 16-bit
    std::vector<bool> noted;                        // by glyph number
    std::vector<bool> mapped;                       // by glyph number: in `unicode`
};

// Where a glyph number stands in a content stream: four hex digits holding
// the face's own number until the subset's number is known.
struct TGlyphSlot {
    qsizetype offset;
    int font; // TUsedFont::ordinal
    quint32 glyph;
};

struct TPageContent {
    QByteArray content;
    QList<TGlyphSlot> glyphs;
};

struct TUsedPicture {
    std::shared_ptr<TPicture> picture;
    QByteArray resource; // "Im1"
};

class TPdfEngine : public QPaintEngine {
public:
    TPdfEngine(const QPaintDevice *device, const TDocument &document);

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &changed) override;
    void drawPath(const QPainterPath &path) override;
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override;
    void drawRects(const QRectF *rects, int count) override;
    void drawLines(const QLineF *lines, int count) override;
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &) override;
    void drawImage(const QRectF &r, const QImage &image, const QRectF &,
                   Qt::ImageConversionFlags) override;
    void drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &) override;
    void drawTextItem(const QPointF &p, const QTextItem &item) override;

    // A pixmap drawn with this cache key stands for the document's image of
    // that name, which is then embedded from its original bytes.
    void mapPixmap(qint64 cacheKey, const QString &imageName) {
        FPixmapImages.insert(cacheKey, imageName);
    }

    // Drawing between the two is one page's content stream, clipped to clip
    // (device units): the page, whose height it takes; with the places of its
    // glyph numbers.
    void startPage(const QRectF &clip);
    TPageContent finishPage();

    // Text whose baseline lies outside the band (device units, y down) is
    // left out: Qt draws every line of a paragraph that a page break parts
    // on both pages, and the page's clip would still let the other page's
    // lines show in the margin. Without a band all text is drawn.
    void setTextBand(qreal top, qreal bottom) {
        FBandTop = top;
        FBandBottom = bottom;
    }
    void clearTextBand() { setTextBand(-cNoBand, cNoBand); }
    // Table cells whose backgrounds and borders are drawn where Qt fills
    // their markers (none: null).
    void setCellMarkers(const TCellMarkers *markers) { FCellMarkers = markers; }
    // Fills `r` (logical units) with `color`, as Qt's filling it with a
    // brush of that colour and no pen does.
    void fillRect(const QRectF &r, const QColor &color);

    // What the pages drawn so far use, by face key and in order of first use.
    const QMap<QByteArray, TUsedFont> &usedFonts() const { return FFonts; }
    const QList<TUsedPicture> &usedPictures() const { return FPictures; }

private:
    void setFill(const QColor &color);
    void setStroke(const QColor &color, qreal width, Qt::PenStyle style);
    void paintPath(const QPainterPath &source, bool fill, bool stroke);
    void placePicture(const QRectF &r, const QString &name);
    void placeDecoded(const QRectF &r, const QImage &image);
    void placeResource(const QRectF &logical, const QByteArray &resource);
    TUsedFont &useFont(const TShapedRun &run);
    void writeRun(const TShapedRun &run, qsizetype index, const QPointF &origin,
                  TSpaceStretch &stretch);

    const QPaintDevice *FDevice;
    const TDocument &FDocument;
    QHash<qint64, QString> FPixmapImages; // pixmap cache key -> image name
    QMap<QByteArray, TUsedFont> FFonts;   // by face key
    QList<TUsedPicture> FPictures;
    QHash<QString, int> FPictureByName; // image name -> index in FPictures
    QByteArray FContent;
    QList<TGlyphSlot> FGlyphSlots;
    // What the page's graphics and text state hold now; each page starts afresh.
    QByteArray FFill, FStroke, FDash;
    QColor FFillColor; // what FFill was made from
    QByteArray FFontResource;
    qreal FFontSize = 0;
    static constexpr qreal cNoBand = 1e12;
    qreal FBandTop = -cNoBand, FBandBottom = cNoBand;
    const TCellMarkers *FCellMarkers = nullptr;
    QTransform FTransform;
    QPen FPen;
    QBrush FBrush;
};

// A page of the given size in points, at cDpi.
class TPdfDevice : public QPaintDevice {
public:
    TPdfDevice(const QSizeF &pagePt, const TDocument &document)
        : FPagePt(pagePt)
        , FEngine(this, document) {}
    ~TPdfDevice() override = default;
    QPaintEngine *paintEngine() const override { return const_cast<TPdfEngine *>(&FEngine); }
    TPdfEngine &engine() { return FEngine; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSizeF FPagePt;
    TPdfEngine FEngine;
};

} // namespace qv::zirur::pdf
