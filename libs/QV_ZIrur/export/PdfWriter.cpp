// writePdf as a sequence of steps: a print copy of each text laid out on
// the PDF device, the pages painted into content streams, then the fonts,
// pictures, page tree, catalogue and document information written as
// objects. The units it draws on: PdfObjects (syntax and the file),
// PdfFonts (font programs), PdfShaping (shaped text), PdfPictures and
// PdfPaintEngine (the device pages are drawn on).
#include "export/PdfWriter.h"

#include "ZError.h"
#include "export/PdfLineLayout.h"
#include "export/PdfObjects.h"
#include "export/PdfPaintEngine.h"
#include "export/PdfShaping.h"
#include "export/PdfTabStops.h"
#include "export/PdfTableBorders.h"
#include "export/PdfTableLayout.h"
#include "model/ComputedFields.h"
#include "model/DecorPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>

namespace qv::zirur {

using namespace pdf;

namespace {

// Device units (1/720 inch) a page's clip stops short of the next page's top.
constexpr qreal cClipInset = 0.5;

// The page, its body (the area inside the margins, in device units) and
// where the header's top and the footer's bottom stand (device units from
// the top and from the bottom edge).
struct TPageGeometry {
    QSizeF pagePt;
    QRectF body;
    qreal headerY = 0, footerY = 0;
};

// The document's page setup, or the default for sizes and margins no page can have.
TPageGeometry pageGeometry(const TPageSetup &setup) {
    QSizeF pagePt = setup.sizePt;
    if (!(pagePt.width() >= 36 && pagePt.height() >= 36 && pagePt.width() <= 14400 &&
          pagePt.height() <= 14400))
        pagePt = TPageSetup().sizePt;
    QMarginsF margins = setup.marginsPt;
    if (margins.left() < 0 || margins.right() < 0 || margins.top() < 0 || margins.bottom() < 0 ||
        margins.left() + margins.right() > pagePt.width() - 18 ||
        margins.top() + margins.bottom() > pagePt.height() - 18)
        margins = TPageSetup().marginsPt;
    const QRectF body((margins.left()) * cUnitsPerPt, margins.top() * cUnitsPerPt,
                      (pagePt.width() - margins.left() - margins.right()) * cUnitsPerPt,
                      (pagePt.height() - margins.top() - margins.bottom()) * cUnitsPerPt);
    const auto distance = [&](qreal pt) {
        return std::clamp(pt, 0.0, pagePt.height() / 2) * cUnitsPerPt;
    };
    return {pagePt, body, distance(setup.headerPt), distance(setup.footerPt)};
}

// ---- print copies ----------------------------------------------------------------

// Text is laid out in the face the editor draws it in (drawableFamilies):
// documents the readers made carry their lists so already; text a program
// formatted itself may name a face that cannot be embedded, or none that
// is installed. What is measured is then what is drawn.
void drawEmbeddableFonts(QTextDocument &copy) {
    struct TRange {
        int position, length;
        QStringList families;
    };
    QList<TRange> ranges;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
            if (families.isEmpty())
                continue;
            QStringList drawable = drawableFamilies(families);
            if (drawable != families)
                ranges.append({it.fragment().position(), it.fragment().length(), drawable});
        }
    if (ranges.isEmpty())
        return;
    QTextCursor cursor(&copy);
    cursor.beginEditBlock();
    for (const TRange &range : ranges) {
        cursor.setPosition(range.position);
        cursor.setPosition(range.position + range.length, QTextCursor::KeepAnchor);
        QTextCharFormat replacement;
        replacement.setFontFamilies(range.families);
        cursor.mergeCharFormat(replacement);
    }
    cursor.endEditBlock();
}

// A fragment cut from the text at a block's start leaves that block's
// format (alignment, spacing) behind: the copy's first block takes it again,
// keeping the list the copy put it in, if any.
void keepFirstBlockFormat(QTextDocument &copy, const QTextBlock &first) {
    QTextCursor cursor(&copy);
    QTextBlockFormat format = first.blockFormat();
    format.setObjectIndex(cursor.blockFormat().objectIndex());
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(first.charFormat());
}

// Sets a print copy up for the page before any content arrives (or, for a
// text laid out in place, before anything changes in it), with Qt's layout
// held off until the fonts, spacing and border room are adjusted: Qt lays a
// document out again on every change, so the copy is laid out once, at the
// end (cloning and then changing the device, the margins and the page size
// would lay it out again each time). Pictures are registered as pixmaps
// whose cache keys lead back to the original bytes.
void setUpPrintCopy(QTextDocument &copy, const QTextDocument &source, const TDocument &document,
                    TPdfDevice &device, const QSizeF &page) {
    copy.setUndoRedoEnabled(false);
    copy.setLayoutEnabled(false); // before the layout exists, which would lay out the empty text
    copy.documentLayout()->setPaintDevice(&device);
    QFont defaultFont = source.defaultFont();
    defaultFont.setFamilies(drawableFamilies(defaultFont.families().isEmpty()
                                                 ? QStringList{defaultFont.family()}
                                                 : defaultFont.families()));
    copy.setDefaultFont(defaultFont);
    copy.setDefaultTextOption(source.defaultTextOption());
    copy.setIndentWidth(source.indentWidth());
    QTextFrameFormat root = source.rootFrame()->frameFormat();
    root.setMargin(0);
    copy.rootFrame()->setFrameFormat(root);
    copy.setPageSize(page);
    for (auto it = document.images.cbegin(); it != document.images.cend(); ++it) {
        const QSize size =
            it->pixelSize.isValid() && !it->pixelSize.isEmpty() ? it->pixelSize : QSize(1, 1);
        QPixmap stand(size);
        device.engine().mapPixmap(stand.cacheKey(), it.key());
        copy.addResource(QTextDocument::ImageResource, QUrl(it.key()), stand);
    }
}

// The print copy's corrections, then its one layout. `markers`: where the
// tables whose borders the engine draws are noted (none: Qt draws them).
void adjustPrintCopy(QTextDocument &copy, TPdfDevice &device, TCellMarkers *markers) {
    drawEmbeddableFonts(copy);
    setListMarkers(copy);
    placeTabStops(copy);
    keepSlashedWordsWhole(copy);
    applyWordSpacing(copy, &device);
    makeRoomForBorders(copy);
    const TPresetRows preset = presetRowHeights(copy);
    // The engine takes over the tables' borders in the same change of each
    // cell's format; a table it draws has no table nested in it.
    applyWordTableSpacing(copy, preset, markers, device.logicalDpiY());
    letNestedTablesOverflow(copy);
    // Qt drops a block's shaped glyphs once its lines are laid out and shapes
    // the text again to draw it; the copy is drawn right after, so it keeps them.
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    copy.setLayoutEnabled(true);
    applyRowHeights(copy, preset); // measures the laid-out rows
    clipExactRows(copy, preset);
}

// Copies the text into a print copy. `first`: the source block a content
// cut from the text starts with (none for all of it).
std::unique_ptr<QTextDocument> printCopy(const QTextDocument &source,
                                         const QTextDocumentFragment &content,
                                         const TDocument &document, TPdfDevice &device,
                                         const QSizeF &page, const QTextBlock &first = {},
                                         TCellMarkers *markers = nullptr) {
    auto copy = std::make_unique<QTextDocument>();
    setUpPrintCopy(*copy, source, document, device, page);
    QTextCursor(copy.get()).insertFragment(content);
    if (first.isValid())
        keepFirstBlockFormat(*copy, first);
    adjustPrintCopy(*copy, device, markers);
    return copy;
}

// ---- sections and their pages ----------------------------------------------------------

// A stretch of the body laid out on the pages of one section: the section's
// own text with the continuous sections after it (they share its pages).
struct TPagePart {
    int section = 0;
    TSectionStart start = TSectionStart::NewPage;
    TPageGeometry geometry;
    QTextDocument *text = nullptr;       // its print copy
    std::unique_ptr<QTextDocument> copy; // the copy made for it, if any
    int firstPage = 0;                   // its first page's index in the file
    int pageCount = 1;
    bool blankBefore = false; // an odd or even start leaves a page empty
    int firstNumber = 1;      // the number its first page shows
    TPageNumberFormat numberFormat = TPageNumberFormat::Decimal;
};

// Where each part starts in the body, and its section.
QList<std::pair<int, int>> partStarts(const TDocument &document) {
    QList<std::pair<int, int>> starts{{0, 0}};
    if (document.sections.empty())
        return starts;
    const QTextDocument &text = *document.text();
    for (QTextBlock block = text.begin().next(); block.isValid(); block = block.next()) {
        const int section = block.blockFormat().intProperty(SectionStartProperty);
        if (section < 1 || section > int(document.sections.size()) ||
            document.sections[std::size_t(section - 1)].start == TSectionStart::Continuous ||
            QTextCursor(block).currentTable())
            continue;
        starts.append({block.position(), section});
    }
    return starts;
}

// The whole text, or the range of part `i` of it, each a copy of what it
// holds; `first`: the block a range starts with.
QTextDocumentFragment partContent(const QTextDocument &text,
                                  const QList<std::pair<int, int>> &starts, qsizetype i,
                                  QTextBlock &first) {
    if (starts.size() == 1)
        return QTextDocumentFragment(&text);
    first = text.findBlock(starts[i].first);
    QTextCursor range(first);
    range.setPosition(starts[i].first);
    range.setPosition(i + 1 < starts.size() ? starts[i + 1].first - 1 : text.characterCount() - 1,
                      QTextCursor::KeepAnchor);
    return QTextDocumentFragment(range);
}

// Each part copied and laid out on its section's pages. `own`: the
// document's text when the document is given up; one part is laid out in
// it instead of a copy.
std::vector<TPagePart> pageParts(const TDocument &document, TPdfDevice &device,
                                 TCellMarkers &markers, QTextDocument *own) {
    const QList<std::pair<int, int>> starts = partStarts(document);
    const QTextDocument &text = *document.text();
    std::vector<TPagePart> parts;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        TPagePart part;
        part.section = starts[i].second;
        if (part.section > 0)
            part.start = document.sections[std::size_t(part.section - 1)].start;
        part.geometry = pageGeometry(sectionSetup(document, part.section).page);
        if (starts.size() == 1 && own) {
            setUpPrintCopy(*own, *own, document, device, part.geometry.body.size());
            adjustPrintCopy(*own, device, &markers);
            part.text = own;
        } else {
            QTextBlock first;
            const QTextDocumentFragment content = partContent(text, starts, i, first);
            part.copy = printCopy(text, content, document, device, part.geometry.body.size(), first,
                                  &markers);
            part.text = part.copy.get();
        }
        if (document.justifyBeforeLineBreaks)
            justifyLinesBeforeBreaks(*part.text);
        keepParagraphsTogether(*part.text);
        parts.push_back(std::move(part));
    }
    return parts;
}

// Numbers the pages, an odd or even start adding an empty page where needed;
// returns how many there are. The number a page shows goes on from the part
// before (an empty page counts) unless the part's section starts again.
int numberPages(const TDocument &document, std::vector<TPagePart> &parts) {
    int next = 0;
    int number = 1;
    for (TPagePart &part : parts) {
        part.pageCount = std::max(1, part.text->pageCount());
        const bool odd = (next + 1) % 2 == 1;
        part.blankBefore = next > 0 && ((part.start == TSectionStart::OddPage && !odd) ||
                                        (part.start == TSectionStart::EvenPage && odd));
        if (part.blankBefore) {
            ++next;
            ++number;
        }
        const TPageNumbering &numbering = sectionSetup(document, part.section).numbering;
        if (numbering.restart)
            number = numbering.start;
        part.firstPage = next;
        part.firstNumber = number;
        part.numberFormat = numbering.format;
        next += part.pageCount;
        number += part.pageCount;
    }
    return next;
}

// What the fields of page `index` of the part show; `base` has the rest.
TFieldPlace pagePlace(TFieldPlace base, const TPagePart &part, int index) {
    base.page = part.firstNumber + index;
    base.sectionPages = part.pageCount;
    base.pageFormat = part.numberFormat;
    return base;
}

// The page a position of the part's text is laid out on (from 0).
int pageOfPosition(const TPagePart &part, int position) {
    const QTextBlock block = part.text->findBlock(position);
    qreal y = part.text->documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid())
            y += line.y();
    }
    // Qt keeps page heights to 1/64 unit: a line at a page's top may start a
    // hair above it. Whatever the page's clip leaves out is the next page's.
    return std::clamp(int((y + cClipInset) / part.geometry.body.height()), 0, part.pageCount - 1);
}

// Page fields of the body get the number of the page they land on. Filled
// in, they may move text to another page: the pages are counted again.
int fillBodyFields(const TDocument &document, std::vector<TPagePart> &parts,
                   const TFieldPlace &base) {
    bool changed = false;
    for (TPagePart &part : parts)
        if (hasComputedFields(*part.text)) {
            layOutFully(*part.text); // the fields' pages are read, then their text changes
            changed |= fillComputedFields(*part.text, [&](int position) {
                return pagePlace(base, part, pageOfPosition(part, position));
            });
            layOutFully(*part.text);
        }
    return changed ? numberPages(document, parts) : base.pages;
}

// Print copies of the headers and footers, one per document and width: as
// wide as the body, as high as they are. A copy with page fields has them
// filled again for each page it is drawn on. `inPlace`: the document is
// given up and all its pages are one width, so each header and footer is
// laid out as its own print copy.
class TFrameCopies {
public:
    TFrameCopies(const TDocument &document, TPdfDevice &device, bool inPlace)
        : FDocument(document)
        , FDevice(device)
        , FInPlace(inPlace) {}

    QTextDocument *copy(const QTextDocument &frame, qreal width, const TFieldPlace &place) {
        auto &slot = FCopies[{&frame, qRound64(width)}];
        if (!slot.text) {
            if (FInPlace) {
                // The frame belongs to the document given up to the writer.
                auto &own = const_cast<QTextDocument &>(frame);
                setUpPrintCopy(own, own, FDocument, FDevice, QSizeF(width, -1));
                adjustPrintCopy(own, FDevice, nullptr);
                slot.text = &own;
            } else {
                slot.copy = printCopy(frame, QTextDocumentFragment(&frame), FDocument, FDevice,
                                      QSizeF(width, -1));
                slot.text = slot.copy.get();
            }
            slot.computed = hasComputedFields(*slot.text);
        }
        if (slot.computed)
            fillComputedFields(*slot.text, [&](int) { return place; });
        return slot.text;
    }

private:
    struct TCopy {
        QTextDocument *text = nullptr;
        std::unique_ptr<QTextDocument> copy; // none when laid out in place
        bool computed = false;
    };
    const TDocument &FDocument;
    TPdfDevice &FDevice;
    bool FInPlace = false;
    std::map<std::pair<const QTextDocument *, qint64>, TCopy> FCopies;
};

// One page as painted: its content (glyph numbers still the faces' own) and
// its size, which differs between sections.
struct TPaintedPage {
    TPageContent content;
    QSizeF pagePt;
};

// The numbers of the objects everything else refers to, reserved first.
struct TFixedObjects {
    int catalog = 0, pages = 0, resources = 0;
};

void drawFrame(QPainter &painter, QTextDocument &frame, qreal x, qreal y) {
    painter.save();
    painter.translate(x, y);
    frame.documentLayout()->draw(&painter, {});
    paintParagraphDecor(painter, frame, {});
    painter.restore();
}

// Whether every frame overlaps the clip by more than `slack` both ways.
bool framesMeetClip(const QTextFrame &frame, const QAbstractTextDocumentLayout &layout,
                    const QRectF &clip, qreal slack) {
    for (QTextFrame *child : frame.childFrames()) {
        const QRectF r = layout.frameBoundingRect(child);
        if (!(r.left() + slack < clip.right() && r.right() - slack > clip.left() &&
              r.top() + slack < clip.bottom() && r.bottom() - slack > clip.top()) ||
            !framesMeetClip(*child, layout, clip, slack))
            return false;
    }
    return true;
}

// Whether Qt, drawing the part's only page with `clip`, would leave nothing
// out. Qt culls by the clip in whole paragraphs (by height), frames and
// table cells, and fills the page's background into it; testing a cell of a
// table with collapsed borders takes four edge look-ups of a few cell
// format copies each, a tenth of drawing the table. When all lies inside
// with room to spare for Qt's rounding, it draws the same without the clip.
bool clipCullsNothing(const QTextDocument &text, const QRectF &clip) {
    constexpr qreal cSlack = 8; // device units; Qt rounds frame offsets to whole units
    const QAbstractTextDocumentLayout &layout = *text.documentLayout();
    return clip.top() == 0 && text.rootFrame()->frameFormat().background().style() == Qt::NoBrush &&
           layout.blockBoundingRect(text.begin()).top() >= 0 &&
           layout.documentSize().height() + cSlack < clip.bottom() &&
           framesMeetClip(*text.rootFrame(), layout, clip, cSlack) &&
           cellsMeetClip(text, clip, cSlack);
}

// Draws page `index` of the part with the header and footer its section
// shows there.
void drawPage(QPainter &painter, TPdfEngine &engine, const TDocument &document,
              TFrameCopies &frames, const TPagePart &part, int index, const TFieldPlace &place) {
    const TPageGeometry &geometry = part.geometry;
    const QRectF &body = geometry.body;
    QAbstractTextDocumentLayout::PaintContext context;
    painter.save();
    painter.translate(body.x(), body.y() - body.height() * index);
    // Qt draws what touches the clip's bottom edge too: a paragraph that a
    // break put at the very top of the next page would also show at the foot
    // of this one, so the clip stops just short of that edge.
    context.clip = QRectF(0, body.height() * index, body.width(), body.height() - cClipInset);
    engine.setTextBand(body.top(), body.bottom());
    QAbstractTextDocumentLayout::PaintContext drawn = context;
    if (part.pageCount == 1 && clipCullsNothing(*part.text, context.clip))
        drawn.clip = QRectF();
    part.text->documentLayout()->draw(&painter, drawn);
    engine.clearTextBand();
    paintParagraphDecor(painter, *part.text, context.clip);
    painter.restore();
    const bool left = (part.firstPage + index + 1) % 2 == 0;
    const qreal pageHeight = geometry.pagePt.height() * cUnitsPerPt;
    if (const QTextDocument *header = pageFrame(document, part.section, false, index == 0, left))
        drawFrame(painter, *frames.copy(*header, body.width(), place), body.x(), geometry.headerY);
    if (const QTextDocument *footer = pageFrame(document, part.section, true, index == 0, left)) {
        QTextDocument &copy = *frames.copy(*footer, body.width(), place);
        const qreal height = copy.documentLayout()->documentSize().height();
        drawFrame(painter, copy, body.x(), pageHeight - geometry.footerY - height);
    }
}

// Every page's content, with the places of its glyph numbers, and its size.
QList<TPaintedPage> paintPages(TPdfDevice &device, const TDocument &document,
                               const std::vector<TPagePart> &parts, const TFieldPlace &base,
                               bool framesInPlace) {
    QList<TPaintedPage> pages;
    TFrameCopies frames(document, device, framesInPlace);
    QPainter painter;
    if (!painter.begin(&device))
        throw EZirurError(QStringLiteral("the PDF writer could not start a page"));
    for (const TPagePart &part : parts) {
        const QSizeF &pagePt = part.geometry.pagePt;
        const QRectF pageRect(0, 0, pagePt.width() * cUnitsPerPt, pagePt.height() * cUnitsPerPt);
        if (part.blankBefore) {
            device.engine().startPage(pageRect);
            pages.append({device.engine().finishPage(), pagePt});
        }
        for (int i = 0; i < part.pageCount; ++i) {
            device.engine().startPage(pageRect);
            drawPage(painter, device.engine(), document, frames, part, i, pagePlace(base, part, i));
            pages.append({device.engine().finishPage(), pagePt});
        }
    }
    painter.end();
    return pages;
}

// ---- fonts ----------------------------------------------------------------------------

// The subset of each used face, by the face's ordinal.
QList<std::shared_ptr<const TFontProgram>> subsetFonts(const QMap<QByteArray, TUsedFont> &fonts) {
    QList<std::shared_ptr<const TFontProgram>> programs(fonts.size());
    for (const TUsedFont &used : fonts)
        programs[used.ordinal] = fontProgram(*used.face, used.glyphs);
    return programs;
}

// Puts the subsets' glyph numbers in place of the faces' own.
void renumberGlyphs(QList<TPaintedPage> &pages,
                    const QList<std::shared_ptr<const TFontProgram>> &programs) {
    for (TPaintedPage &painted : pages) {
        TPageContent &page = painted.content;
        char *content = page.content.data();
        for (const TGlyphSlot &slot : page.glyphs)
            putHex16(content + slot.offset, programs[slot.font]->newGlyph.value(slot.glyph));
    }
}

int writeFontDescriptor(TPdfFile &file, const TFontFace &face, const QByteArray &baseName,
                        int fontFile) {
    const qreal scale = 1000.0 / face.unitsPerEm;
    int flags = 32; // nonsymbolic
    if (face.fixedPitch)
        flags |= 1;
    if (face.italicAngle != 0)
        flags |= 64;
    return file.add(
        "<< /Type /FontDescriptor /FontName /" + baseName + " /Flags " + QByteArray::number(flags) +
        " /FontBBox [" + num(face.bbox[0] * scale) + ' ' + num(face.bbox[1] * scale) + ' ' +
        num(face.bbox[2] * scale) + ' ' + num(face.bbox[3] * scale) + "] /ItalicAngle " +
        num(face.italicAngle) + " /Ascent " + num(face.ascent * scale) + " /Descent " +
        num(face.descent * scale) + " /CapHeight " + num(face.capHeight * scale) + " /StemV 80 " +
        (face.trueType ? "/FontFile2 " : "/FontFile3 ") + QByteArray::number(fontFile) + " 0 R >>");
}

// Six capital letters from the glyph set, so that two subsets of one face in
// one file have different names and the same subset the same name.
QByteArray subsetTag(const TFontProgram &program) {
    quint32 hash = static_cast<quint32>(qHash(program.deflated));
    QByteArray tag;
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// A composite font for the subset, addressed by the subset's glyph numbers;
// returns the font object.
int writeFont(TPdfFile &file, const TUsedFont &used, const TFontProgram &program) {
    const TFontFace &face = *used.face;
    const int fontFile = file.addStream(
        face.trueType ? "/Filter /FlateDecode /Length1 " + QByteArray::number(program.rawLength)
                      : QByteArray("/Filter /FlateDecode /Subtype /OpenType"),
        program.deflated);
    const QByteArray baseName = subsetTag(program) + '+' + face.baseName;
    const int descriptor = writeFontDescriptor(file, face, baseName, fontFile);
    const int cidFont =
        file.add(QByteArray("<< /Type /Font /Subtype ") +
                 (face.trueType ? "/CIDFontType2" : "/CIDFontType0") + " /BaseFont /" + baseName +
                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 "/FontDescriptor " +
                 QByteArray::number(descriptor) + " 0 R /W " + program.widths +
                 (face.trueType ? " /CIDToGIDMap /Identity" : "") + " >>");
    const int toUnicode =
        file.addStream("/Filter /FlateDecode", toUnicodeStream(program, used.unicode));
    return file.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName +
                    " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                    " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
}

// Every used font; returns the entries of the resources' /Font dictionary.
QByteArray writeFonts(TPdfFile &file, const QMap<QByteArray, TUsedFont> &fonts,
                      const QList<std::shared_ptr<const TFontProgram>> &programs) {
    QByteArray resources;
    for (const TUsedFont &used : fonts)
        resources += '/' + used.resource + ' ' +
                     QByteArray::number(writeFont(file, used, *programs[used.ordinal])) + " 0 R ";
    return resources;
}

// ---- pages ---------------------------------------------------------------------------

// Each page's content stream and page object; returns the page objects.
QList<int> writePages(TPdfFile &file, const QList<TPaintedPage> &pages,
                      const TFixedObjects &fixed) {
    QList<int> pageObjects;
    for (const TPaintedPage &page : pages) {
        const int content =
            file.addStream("/Filter /FlateDecode", deflate(page.content.content, cPerRecordLevel));
        pageObjects.append(file.add("<< /Type /Page /Parent " + QByteArray::number(fixed.pages) +
                                    " 0 R /MediaBox [0 0 " + num(page.pagePt.width()) + ' ' +
                                    num(page.pagePt.height()) + "] /Resources " +
                                    QByteArray::number(fixed.resources) + " 0 R /Contents " +
                                    QByteArray::number(content) + " 0 R >>"));
    }
    return pageObjects;
}

// ---- pictures, page tree, catalogue, information ------------------------------------------

// Every placed picture with its soft mask; returns the entries of the
// resources' /XObject dictionary.
QByteArray writePictures(TPdfFile &file, const QList<TUsedPicture> &pictures) {
    QByteArray resources;
    for (const TUsedPicture &used : pictures) {
        QByteArray dictionary = used.picture->dictionary;
        if (!used.picture->maskData.isEmpty()) {
            const int mask = file.addStream(used.picture->maskDictionary, used.picture->maskData);
            dictionary += " /SMask " + QByteArray::number(mask) + " 0 R";
        }
        const int object = file.addStream(dictionary, used.picture->data);
        resources += '/' + used.resource + ' ' + QByteArray::number(object) + " 0 R ";
    }
    return resources;
}

void writeCatalogue(TPdfFile &file, const TFixedObjects &fixed, const QList<int> &pageObjects,
                    const QSizeF &pagePt, const QByteArray &fontResources,
                    const QByteArray &pictureResources) {
    file.set(fixed.resources, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fontResources +
                                  ">> /XObject << " + pictureResources + ">> >>");
    QByteArray kids;
    for (const int page : pageObjects)
        kids += QByteArray::number(page) + " 0 R ";
    file.set(fixed.pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                              QByteArray::number(pageObjects.size()) + " /MediaBox [0 0 " +
                              num(pagePt.width()) + ' ' + num(pagePt.height()) + "] >>");
    file.set(fixed.catalog,
             "<< /Type /Catalog /Pages " + QByteArray::number(fixed.pages) + " 0 R >>");
}

int writeInformation(TPdfFile &file, const TDocument &document) {
    QByteArray info = "<<";
    if (!document.title.isEmpty())
        info += " /Title " + pdfTextString(document.title);
    if (!document.author.isEmpty())
        info += " /Author " + pdfTextString(document.author);
    info += " /Creator " + pdfTextString(QStringLiteral("QV_ZIrur")) + " /Producer " +
            pdfTextString(QStringLiteral("QV_ZIrur (Qt %1)").arg(QLatin1String(qVersion()))) +
            " >>";
    return file.add(info);
}

} // namespace

void clearPdfCaches() {
    clearFaceCache();
    clearShapeCache();
    clearPictureCache();
    clearRowHeightMemory();
}

namespace {

// `own`: the document's text when the document is given up (see pageParts).
QByteArray writePdf(const TDocument &document, QTextDocument *own) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw EZirurError(QStringLiteral("saving PDF needs a running QGuiApplication (fonts and "
                                         "layout come from it)"));
    const TPageGeometry geometry = pageGeometry(document.page);
    TPdfDevice device(geometry.pagePt, document);
    TCellMarkers markers; // the body's tables, whose borders the engine draws
    std::vector<TPagePart> parts = pageParts(document, device, markers, own);
    // One time for every date field of the file.
    TFieldPlace base;
    base.now = QDateTime::currentDateTime();
    base.created = document.created;
    base.saved = document.saved;
    base.pages = numberPages(document, parts);
    base.pages = fillBodyFields(document, parts, base);

    TPdfFile file;
    TFixedObjects fixed;
    fixed.catalog = file.reserve();
    fixed.pages = file.reserve();
    fixed.resources = file.reserve();
    for (TPagePart &part : parts)
        markers.unmarkSplitTables(*part.text);
    device.engine().setCellMarkers(&markers);
    // One part has one page width: its headers and footers may be laid
    // out in place when the document is given up.
    QList<TPaintedPage> pages = paintPages(device, document, parts, base, own && parts.size() == 1);
    device.engine().setCellMarkers(nullptr);
    const auto programs = subsetFonts(device.engine().usedFonts());
    renumberGlyphs(pages, programs);
    const QList<int> pageObjects = writePages(file, pages, fixed);
    const QByteArray fontResources = writeFonts(file, device.engine().usedFonts(), programs);
    const QByteArray pictureResources = writePictures(file, device.engine().usedPictures());
    writeCatalogue(file, fixed, pageObjects, geometry.pagePt, fontResources, pictureResources);
    const int information = writeInformation(file, document);
    return file.finish(fixed.catalog, information);
}

} // namespace

QByteArray writePdf(const TDocument &document) {
    return writePdf(document, nullptr);
}

QByteArray writePdf(std::unique_ptr<TDocument> document) {
    if (!document)
        throw EZirurError(QStringLiteral("saving PDF was given no document"));
    return writePdf(*document, document->text());
}

} // namespace qv::zirur
