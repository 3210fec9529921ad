// The PDF paint device and engine: see PdfPaintEngine.h.
#include "export/PdfPaintEngine.h"

#include "export/PdfObjects.h"
#include "export/PdfShaping.h"

#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <climits>
#include <cmath>

namespace qv::zirur::pdf {

// Justified lines are wider than the shaped text: their spaces take the rest.
class TSpaceStretch {
public:
    TSpaceStretch(const TShaped &shaped, qreal itemWidth)
        : FSpaces(shaped.spaceGlyphs) {
        if (!FSpaces.isEmpty() && itemWidth > shaped.width + 0.5)
            FExtra = (itemWidth - shaped.width) / qreal(FSpaces.size());
    }
    // How far the next glyph moves right.
    qreal shift() const { return FShift; }
    // Called after glyph g of run r: past a space, later glyphs move further.
    void passed(qsizetype r, qsizetype g) {
        if (FNext < FSpaces.size() && FSpaces[FNext] == (int(r << 20) | int(g))) {
            FShift += FExtra;
            ++FNext;
        }
    }

private:
    const QList<int> &FSpaces;
    qreal FExtra = 0;
    qreal FShift = 0;
    int FNext = 0;
};

TPdfEngine::TPdfEngine(const QPaintDevice *device, const TDocument &document)
    : QPaintEngine(QPaintEngine::AllFeatures)
    , FDevice(device)
    , FDocument(document) {}

void TPdfEngine::updateState(const QPaintEngineState &changed) {
    if (changed.state() & DirtyTransform)
        FTransform = changed.transform();
    if (changed.state() & DirtyPen)
        FPen = changed.pen();
    if (changed.state() & DirtyBrush)
        FBrush = changed.brush();
}

void TPdfEngine::drawPath(const QPainterPath &path) {
    paintPath(path, true, true);
}

void TPdfEngine::drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) {
    if (count < 2)
        return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i]);
    if (mode != PolylineMode)
        path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    paintPath(path, mode != PolylineMode, true);
}

void TPdfEngine::drawRects(const QRectF *rects, int count) {
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.addRect(rects[i]);
        paintPath(path, true, true);
    }
}

void TPdfEngine::drawLines(const QLineF *lines, int count) {
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.moveTo(lines[i].p1());
        path.lineTo(lines[i].p2());
        paintPath(path, false, true);
    }
}

void TPdfEngine::drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &) {
    const auto known = FPixmapImages.constFind(pixmap.cacheKey());
    if (known != FPixmapImages.cend()) {
        placePicture(r, *known);
        return;
    }
    placeDecoded(r, pixmap.toImage());
}

void TPdfEngine::drawImage(const QRectF &r, const QImage &image, const QRectF &,
                           Qt::ImageConversionFlags) {
    placeDecoded(r, image);
}

void TPdfEngine::drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &) {
    placeDecoded(r, pixmap.toImage());
}

void TPdfEngine::startPage(const QRectF &clip) {
    FContent.clear();
    FGlyphSlots.clear();
    FFill.clear();
    FStroke.clear();
    FDash.clear();
    FFontResource.clear();
    FFontSize = 0;
    // Device units, y down: points come out on the page, y up.
    // The page is the clip: sections may differ in page size.
    FContent += "q " + num(1 / cUnitsPerPt) + " 0 0 " + num(-1 / cUnitsPerPt) + " 0 " +
                num(clip.bottom() / cUnitsPerPt) + " cm\n";
    FContent += num(clip.x()) + ' ' + num(clip.y()) + ' ' + num(clip.width()) + ' ' +
                num(clip.height()) + " re W n\n";
}

TPageContent TPdfEngine::finishPage() {
    FContent += "Q\n";
    return {FContent, FGlyphSlots};
}

void TPdfEngine::setFill(const QColor &color) {
    // Text sets its colour before every item: the same colour again is common.
    if (!FFill.isEmpty() && color == FFillColor)
        return;
    FFillColor = color;
    const QByteArray op =
        num(color.redF()) + ' ' + num(color.greenF()) + ' ' + num(color.blueF()) + " rg\n";
    if (op != FFill) {
        FContent += op;
        FFill = op;
    }
}

void TPdfEngine::setStroke(const QColor &color, qreal width, Qt::PenStyle style) {
    const QByteArray op = num(color.redF()) + ' ' + num(color.greenF()) + ' ' + num(color.blueF()) +
                          " RG " + num(width) + " w\n";
    if (op != FStroke) {
        FContent += op;
        FStroke = op;
    }
    QByteArray dash = "[] 0 d\n";
    if (style == Qt::DashLine)
        dash = "[" + num(width * 4) + ' ' + num(width * 2) + "] 0 d\n";
    else if (style == Qt::DotLine)
        dash = "[" + num(width) + ' ' + num(width * 2) + "] 0 d\n";
    else if (style == Qt::DashDotLine)
        dash = "[" + num(width * 4) + ' ' + num(width * 2) + ' ' + num(width) + ' ' +
               num(width * 2) + "] 0 d\n";
    if (dash != FDash) {
        FContent += dash;
        FDash = dash;
    }
}

void TPdfEngine::paintPath(const QPainterPath &source, bool fill, bool stroke) {
    const QPainterPath path = FTransform.map(source);
    const bool doFill = fill && FBrush.style() != Qt::NoBrush && FBrush.color().alpha() > 0;
    const bool doStroke = stroke && FPen.style() != Qt::NoPen && FPen.color().alpha() > 0 &&
                          FPen.brush().style() != Qt::NoBrush;
    if (!doFill && !doStroke)
        return;
    if (doFill)
        setFill(FBrush.color());
    if (doStroke) {
        // A cosmetic pen is one device pixel wide; here that is a hairline.
        qreal width = FPen.widthF();
        if (width <= 0)
            width = cUnitsPerPt / 2;
        setStroke(FPen.color(), width, FPen.style());
    }
    appendPathElements(path);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    if (doFill && doStroke)
        FContent += evenOdd ? "B*\n" : "B\n";
    else if (doFill)
        FContent += evenOdd ? "f*\n" : "f\n";
    else
        FContent += "S\n";
}

void TPdfEngine::appendPathElements(const QPainterPath &path) {
    // Device units are a tenth of a point: one decimal is plenty.
    const auto point = [this](const QPainterPath::Element &e) {
        appendNumber(FContent, e.x, 1);
        FContent += ' ';
        appendNumber(FContent, e.y, 1);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            point(e);
            FContent += " m\n";
        } else if (e.isLineTo()) {
            point(e);
            FContent += " l\n";
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            point(e);
            FContent += ' ';
            point(path.elementAt(i + 1));
            FContent += ' ';
            point(path.elementAt(i + 2));
            FContent += " c\n";
            i += 2;
        }
    }
}

void TPdfEngine::placePicture(const QRectF &r, const QString &name) {
    auto index = FPictureByName.constFind(name);
    int at = -1;
    if (index == FPictureByName.cend()) {
        const auto image = FDocument.images.constFind(name);
        if (image == FDocument.images.cend())
            return;
        auto picture = pictureFor(*image);
        if (!picture)
            return;
        at = int(FPictures.size());
        FPictures.append({picture, "Im" + QByteArray::number(at + 1)});
        FPictureByName.insert(name, at);
    } else {
        at = *index;
    }
    placeResource(r, FPictures[at].resource);
}

void TPdfEngine::placeDecoded(const QRectF &r, const QImage &image) {
    auto picture = buildPicture(QByteArray(), QByteArray(), image);
    if (!picture)
        return;
    const int at = int(FPictures.size());
    FPictures.append({picture, "Im" + QByteArray::number(at + 1)});
    placeResource(r, FPictures[at].resource);
}

void TPdfEngine::placeResource(const QRectF &logical, const QByteArray &resource) {
    const QRectF r = FTransform.mapRect(logical);
    FContent += "q " + num(r.width()) + " 0 0 " + num(-r.height()) + ' ' + num(r.x()) + ' ' +
                num(r.y() + r.height()) + " cm /" + resource + " Do Q\n";
}

void TPdfEngine::drawTextItem(const QPointF &p, const QTextItem &item) {
    QString text = item.text();
    text.remove(QChar(cEmptyFieldMarker));
    const QPointF origin = FTransform.map(p);
    if (text.isEmpty() || FPen.style() == Qt::NoPen || FPen.color().alpha() == 0 ||
        origin.y() < FBandTop || origin.y() > FBandBottom)
        return;
    const std::shared_ptr<const TShaped> shaped = shape(text, item.font(), FDevice);
    TSpaceStretch stretch(*shaped, item.width());
    setFill(FPen.color());
    FContent += "BT\n";
    for (qsizetype r = 0; r < shaped->runs.size(); ++r) {
        const TShapedRun &run = shaped->runs[r];
        if (run.glyphs.isEmpty() || run.pixelSize <= 0 || !run.face->embeddable)
            continue;
        writeRun(run, r, origin, stretch);
    }
    FContent += "ET\n";
}

TUsedFont &TPdfEngine::useFont(const TShapedRun &run) {
    TUsedFont &used = FFonts[run.face->key];
    if (!used.face) {
        used.face = run.face;
        used.ordinal = int(FFonts.size()) - 1;
        used.resource = "F" + QByteArray::number(FFonts.size());
    }
    for (const auto &[glyph, unicode] : run.unicode)
        if (!used.unicode.contains(glyph))
            used.unicode.insert(glyph, unicode);
    return used;
}

namespace {

// The text that the .notdef glyphs from glyph g on stand for together.
QString notdefSpanText(const TShapedRun &run, qsizetype g) {
    QString text;
    for (; g < run.glyphs.size() && run.glyphs[g] == 0; ++g)
        text += run.notdefText.value(g);
    return text;
}

} // namespace

// The run's glyphs by index; a new text matrix where the baseline changes, a
// kerning offset where a glyph is not where the previous one's advance ends.
// .notdef glyphs are wrapped in a span whose actual text is the characters
// they stand for, as the ToUnicode map cannot tell them apart.
void TPdfEngine::writeRun(const TShapedRun &run, qsizetype index, const QPointF &origin,
                          TSpaceStretch &stretch) {
    // Closer than this (device units, 1/720 in) a glyph counts as where the
    // text position already is; the error never adds up beyond it.
    constexpr qreal cSlack = 0.5;
    TUsedFont &used = useFont(run);
    const qreal size = run.pixelSize;
    if (used.resource != FFontResource || size != FFontSize) {
        FContent += '/' + used.resource + ' ';
        appendNumber(FContent, size, 1);
        FContent += " Tf\n";
        FFontResource = used.resource;
        FFontSize = size;
    }
    qreal penX = 0, lineY = 0;
    bool open = false, inSpan = false;
    const auto close = [&] {
        if (open)
            FContent += ">] TJ\n";
        open = false;
    };
    for (qsizetype g = 0; g < run.glyphs.size(); ++g) {
        const quint32 glyph = run.glyphs[g];
        if (inSpan != (glyph == 0 && !run.notdefText.isEmpty())) {
            close();
            FContent += inSpan ? QByteArray("EMC\n")
                               : "/Span << /ActualText " + pdfTextString(notdefSpanText(run, g)) +
                                     " >> BDC\n";
            inSpan = !inSpan;
        }
        used.glyphs.insert(glyph);
        const QPointF at = run.positions[g] + QPointF(stretch.shift(), 0) + origin;
        if (!open || std::abs(at.y() - lineY) > cSlack) {
            close();
            FContent += "1 0 0 -1 ";
            appendNumber(FContent, at.x(), 1);
            FContent += ' ';
            appendNumber(FContent, at.y(), 1);
            FContent += " Tm [<";
            penX = at.x();
            lineY = at.y();
            open = true;
        } else if (std::abs(at.x() - penX) > cSlack) {
            FContent += "> ";
            appendNumber(FContent, -(at.x() - penX) * 1000 / size, 1);
            FContent += " <";
            penX = at.x();
        }
        FGlyphSlots.append({FContent.size(), used.ordinal, glyph});
        appendHex16(FContent, glyph);
        penX += run.face->width1000(glyph) * size / 1000;
        stretch.passed(index, g);
    }
    close();
    if (inSpan)
        FContent += "EMC\n";
}

int TPdfDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return int(FPagePt.width() * cUnitsPerPt);
    case PdmHeight:
        return int(FPagePt.height() * cUnitsPerPt);
    case PdmWidthMM:
        return int(FPagePt.width() * 25.4 / 72);
    case PdmHeightMM:
        return int(FPagePt.height() * 25.4 / 72);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return cDpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

} // namespace qv::zirur::pdf
