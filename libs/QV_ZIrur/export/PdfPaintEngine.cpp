// The PDF paint device and engine: see PdfPaintEngine.h.
#include "export/PdfPaintEngine.h"

#include "export/PdfLineLayout.h"
#include "export/PdfObjects.h"
#include "export/PdfShaping.h"
#include "export/PdfTableBorders.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace qv::zirur::pdf {

namespace {

// Operators built in a buffer on the stack: the content stream grows by one
// append per operator line or per flush instead of one per number or glyph.
// Bound to a stream, a full buffer is flushed into it (and the rest when the
// writer goes); unbound, it holds one short line (a few numbers) to look at.
class TOpWriter {
public:
    TOpWriter() = default;
    explicit TOpWriter(QByteArray &stream)
        : FStream(&stream) {}
    TOpWriter(const TOpWriter &) = delete;
    TOpWriter &operator=(const TOpWriter &) = delete;
    ~TOpWriter() { flush(); }

    // Where the next character lands in the stream.
    qsizetype offset() const { return FStream->size() + FSize; }
    QByteArrayView text() const { return {FData, FSize}; }

    TOpWriter &put(const char *text, qsizetype size) {
        if (size > cCapacity - FSize) {
            Q_ASSERT(FStream); // an unbound writer holds one short line
            if (!FStream)
                return *this;
            flush();
            if (size > cCapacity) {
                FStream->append(text, size);
                return *this;
            }
        }
        std::memcpy(FData + FSize, text, std::size_t(size));
        FSize += size;
        return *this;
    }
    TOpWriter &operator<<(QByteArrayView text) { return put(text.data(), text.size()); }
    TOpWriter &operator<<(char c) { return put(&c, 1); }
    TOpWriter &number(qreal value, int decimals = 3) {
        char digits[32];
        const char *const start = writeNumber(digits + sizeof digits, value, decimals);
        return put(start, digits + sizeof digits - start);
    }
    TOpWriter &hex16(quint32 value) {
        char digits[4];
        putHex16(digits, value);
        return put(digits, 4);
    }
    void flush() {
        if (FStream && FSize > 0) {
            FStream->append(FData, FSize);
            FSize = 0;
        }
    }

private:
    static constexpr qsizetype cCapacity = 480;
    QByteArray *FStream = nullptr;
    char FData[cCapacity];
    qsizetype FSize = 0;
};

} // namespace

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
    if (FCellMarkers && count == 1 && FPen.style() == Qt::NoPen &&
        FCellMarkers->paint(FBrush, rects[0], *this))
        return;
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.addRect(rects[i]);
        paintPath(path, true, true);
    }
}

// The path Qt's addRect makes (four sides, closed by a line back to the
// start), mapped point by point as QTransform maps a path, without building
// one: cell backgrounds fill a rectangle each.
void TPdfEngine::fillRect(const QRectF &r, const QColor &color) {
    const auto valid = [](qreal c) { // as QPainterPath takes a coordinate
        return std::isfinite(c) && std::abs(c) < 1e128;
    };
    if (color.alpha() == 0 || !valid(r.x()) || !valid(r.y()) || !valid(r.width()) ||
        !valid(r.height()))
        return;
    if (FTransform.type() >= QTransform::TxProject) { // mapped as a path, clipped
        const QPen pen = FPen;
        const QBrush brush = FBrush;
        FPen = QPen(Qt::NoPen);
        FBrush = QBrush(color);
        QPainterPath path;
        path.addRect(r);
        paintPath(path, true, true);
        FPen = pen;
        FBrush = brush;
        return;
    }
    setFill(color);
    const qreal right = r.x() + r.width();
    const qreal bottom = r.y() + r.height();
    const std::array<QPointF, 5> corners{QPointF(r.x(), r.y()), QPointF(right, r.y()),
                                         QPointF(right, bottom), QPointF(r.x(), bottom),
                                         QPointF(r.x(), r.y())};
    TOpWriter out(FContent);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QPointF at = FTransform.map(corners[i]);
        out.number(at.x(), 1) << ' ';
        out.number(at.y(), 1) << (i == 0 ? " m\n" : " l\n");
    }
    out << "f*\n"; // a path's fill rule is odd-even unless set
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
    // Room for a letter's page at once rather than growing it step by step.
    FContent.reserve(16 * 1024);
    FGlyphSlots.reserve(1024);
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
    TOpWriter op;
    op.number(color.redF()) << ' ';
    op.number(color.greenF()) << ' ';
    op.number(color.blueF()) << " rg\n";
    if (op.text() != FFill) {
        FContent += op.text();
        FFill = op.text().toByteArray();
    }
}

void TPdfEngine::setStroke(const QColor &color, qreal width, Qt::PenStyle style) {
    TOpWriter op;
    op.number(color.redF()) << ' ';
    op.number(color.greenF()) << ' ';
    op.number(color.blueF()) << " RG ";
    op.number(width) << " w\n";
    if (op.text() != FStroke) {
        FContent += op.text();
        FStroke = op.text().toByteArray();
    }
    TOpWriter dash;
    if (style == Qt::DashLine) {
        dash << '[';
        dash.number(width * 4) << ' ';
        dash.number(width * 2) << "] 0 d\n";
    } else if (style == Qt::DotLine) {
        dash << '[';
        dash.number(width) << ' ';
        dash.number(width * 2) << "] 0 d\n";
    } else if (style == Qt::DashDotLine) {
        dash << '[';
        dash.number(width * 4) << ' ';
        dash.number(width * 2) << ' ';
        dash.number(width) << ' ';
        dash.number(width * 2) << "] 0 d\n";
    } else {
        dash << "[] 0 d\n";
    }
    if (dash.text() != FDash) {
        FContent += dash.text();
        FDash = dash.text().toByteArray();
    }
}

namespace {

// Device units are a tenth of a point: one decimal is plenty.
void appendPoint(TOpWriter &out, const QPainterPath::Element &e) {
    out.number(e.x, 1) << ' ';
    out.number(e.y, 1);
}

void appendPathElements(TOpWriter &out, const QPainterPath &path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            appendPoint(out, e);
            out << " m\n";
        } else if (e.isLineTo()) {
            appendPoint(out, e);
            out << " l\n";
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            appendPoint(out, e);
            out << ' ';
            appendPoint(out, path.elementAt(i + 1));
            out << ' ';
            appendPoint(out, path.elementAt(i + 2));
            out << " c\n";
            i += 2;
        }
    }
}

} // namespace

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
    TOpWriter out(FContent);
    appendPathElements(out, path);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    if (doFill && doStroke)
        out << (evenOdd ? "B*\n" : "B\n");
    else if (doFill)
        out << (evenOdd ? "f*\n" : "f\n");
    else
        out << "S\n";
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
    // An optional hyphen (RTF's \-) shows only where Qt broke the line at
    // it, as the item's last character with the room of its glyph.
    const bool endsInSoftHyphen = text.endsWith(QChar::SoftHyphen);
    text.removeIf([](QChar c) {
        return c == cEmptyFieldMarker || c == cPrintWordJoiner || c == QChar::SoftHyphen;
    });
    const QPointF origin = FTransform.map(p);
    if ((text.isEmpty() && !endsInSoftHyphen) || FPen.style() == Qt::NoPen ||
        FPen.color().alpha() == 0 || origin.y() < FBandTop || origin.y() > FBandBottom)
        return;
    // Qt hands small capitals over in pieces, each in its size already (the
    // lower-case letters' at 70 %): drawn as capitals, none is made smaller again.
    QFont font = item.font();
    if (font.capitalization() == QFont::SmallCaps)
        font.setCapitalization(QFont::AllUppercase);
    std::shared_ptr<const TShaped> shaped = shape(text, font, FDevice);
    if (endsInSoftHyphen &&
        item.width() - shaped->width >
            QFontMetricsF(font, const_cast<QPaintDevice *>(FDevice)).horizontalAdvance(u'-') / 2)
        shaped = shape(text + u'-', font, FDevice);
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
        used.noteUnicode(glyph, unicode);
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
    TOpWriter out(FContent);
    if (used.resource != FFontResource || size != FFontSize) {
        out << '/' << used.resource << ' ';
        out.number(size, 1) << " Tf\n";
        FFontResource = used.resource;
        FFontSize = size;
    }
    qreal penX = 0, lineY = 0;
    bool open = false, inSpan = false;
    const auto close = [&] {
        if (open)
            out << ">] TJ\n";
        open = false;
    };
    for (qsizetype g = 0; g < run.glyphs.size(); ++g) {
        const quint32 glyph = run.glyphs[g];
        if (inSpan != (glyph == 0 && !run.notdefText.isEmpty())) {
            close();
            if (inSpan)
                out << "EMC\n";
            else
                out << "/Span << /ActualText " << pdfTextString(notdefSpanText(run, g))
                    << " >> BDC\n";
            inSpan = !inSpan;
        }
        used.noteGlyph(glyph);
        const QPointF at = run.positions[g] + QPointF(stretch.shift(), 0) + origin;
        if (!open || std::abs(at.y() - lineY) > cSlack) {
            close();
            out << "1 0 0 -1 ";
            out.number(at.x(), 1) << ' ';
            out.number(at.y(), 1) << " Tm [<";
            penX = at.x();
            lineY = at.y();
            open = true;
        } else if (std::abs(at.x() - penX) > cSlack) {
            out << "> ";
            out.number(-(at.x() - penX) * 1000 / size, 1) << " <";
            penX = at.x();
        }
        FGlyphSlots.append({out.offset(), used.ordinal, glyph});
        out.hex16(glyph);
        penX += run.face->width1000(glyph) * size / 1000;
        stretch.passed(index, g);
    }
    close();
    if (inSpan)
        out << "EMC\n";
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
