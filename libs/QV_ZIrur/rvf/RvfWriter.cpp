// Writes the native Editor Format: one line per paragraph, run, field,
// picture, table and cell, in document order (see RvfWriter.h).
#include "rvf/RvfWriter.h"

#include "model/CellSides.h"
#include "model/DocumentWalk.h"
#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "rvf/RvfNames.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace qv::zirur {

namespace {

bool pairedSurrogate(const QString &text, qsizetype i) {
    if (text[i].isHighSurrogate())
        return i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return i > 0 && text[i - 1].isHighSurrogate();
}

QString quoted(const QString &text) {
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029 ||
                   (c.isSurrogate() && !pairedSurrogate(text, i))) {
            // A lone surrogate has no UTF-8 form; the escape keeps it.
            out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString alignmentName(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return QStringLiteral("right");
    return QStringLiteral("left");
}

QString colorName(const QBrush &brush) {
    return brush.color().name(QColor::HexRgb);
}

QString lengthText(const QTextLength &length) {
    if (length.type() == QTextLength::PercentageLength)
        return rvfNumber(length.rawValue()) + QLatin1Char('%');
    if (length.type() == QTextLength::FixedLength)
        return rvfNumber(length.rawValue());
    return QStringLiteral("auto");
}

QString charAttributes(const QTextCharFormat &format) {
    QString out;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        out += QStringLiteral(" font=") + quoted(families.first());
    if (format.hasProperty(QTextFormat::FontPointSize))
        out += QStringLiteral(" size=") + rvfNumber(format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Normal)
        out += QStringLiteral(" bold");
    if (format.fontItalic())
        out += QStringLiteral(" italic");
    if (format.fontUnderline())
        out += QStringLiteral(" underline");
    if (format.fontStrikeOut())
        out += QStringLiteral(" strike");
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush)
        out += QStringLiteral(" color=") + colorName(format.foreground());
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush)
        out += QStringLiteral(" background=") + colorName(format.background());
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        out += QStringLiteral(" valign=super");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        out += QStringLiteral(" valign=sub");
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        out += QStringLiteral(" href=") + quoted(format.anchorHref());
    if (format.hasProperty(FieldCodeProperty)) {
        out += QStringLiteral(" field-code=") + quoted(format.stringProperty(FieldCodeProperty));
        if (format.hasProperty(FieldLanguageProperty))
            out +=
                QStringLiteral(" field-language=%1").arg(format.intProperty(FieldLanguageProperty));
    }
    return out;
}

// The walk's visitor: each callback appends the lines of one item.
class TRvfWriter : public TDocumentVisitor {
public:
    explicit TRvfWriter(const TDocument &document)
        : FDocument(document) {}

    QString write() {
        FOut += QStringLiteral("title ") + quoted(FDocument.title) + QLatin1Char('\n');
        FOut += QStringLiteral("author ") + quoted(FDocument.author) + QLatin1Char('\n');
        for (const auto &[word, when] :
             {std::pair{"created", &FDocument.created}, std::pair{"saved", &FDocument.saved}})
            if (when->isValid()) {
                FOut += QLatin1String(word) + QLatin1Char(' ') + quoted(rvfDateTimeText(*when)) +
                        QLatin1Char('\n');
                needs(cRvfSectionsVersion);
            }
        FOut += QStringLiteral("page") + pageAttributes(FDocument) + QLatin1Char('\n');
        if (FDocument.facingPages) {
            FOut += QStringLiteral("facing-pages\n");
            needs(cRvfSectionsVersion);
        }
        if (!FDocument.justifyBeforeLineBreaks) {
            FOut += QStringLiteral("no-widen-before-break\n");
            needs(cRvfVersion);
        }
        writeImages();
        writeSection(*FDocument.text());
        writeFrames(FDocument);
        for (const TSection &section : FDocument.sections) {
            needs(cRvfSectionsVersion);
            FOut += QStringLiteral("section start=") +
                    rvfNameOf(cRvfSectionStarts, int(section.start)) + pageAttributes(section) +
                    QLatin1Char('\n');
            writeFrames(section);
        }
        FOut += QStringLiteral("end\n");
        return QStringLiteral("QVRVF %1\n").arg(FVersion) + FOut;
    }

    // The page's size and margins, and what only version 3 holds.
    QString pageAttributes(const TSectionSetup &section) {
        const TPageSetup &p = section.page;
        QString out = QStringLiteral(" width=%1 height=%2 left=%3 top=%4 right=%5 bottom=%6")
                          .arg(rvfNumber(p.sizePt.width()), rvfNumber(p.sizePt.height()),
                               rvfNumber(p.marginsPt.left()), rvfNumber(p.marginsPt.top()),
                               rvfNumber(p.marginsPt.right()), rvfNumber(p.marginsPt.bottom()));
        const TPageSetup plain;
        if (p.headerPt != plain.headerPt || p.footerPt != plain.footerPt) {
            out += QStringLiteral(" header=%1 footer=%2")
                       .arg(rvfNumber(p.headerPt), rvfNumber(p.footerPt));
            needs(cRvfSectionsVersion);
        }
        if (section.titlePage) {
            out += QStringLiteral(" title-page");
            needs(cRvfSectionsVersion);
        }
        const TPageNumbering &numbering = section.numbering;
        if (numbering != TPageNumbering()) {
            out += QStringLiteral(" page-start=%1").arg(numbering.start);
            if (numbering.restart)
                out += QStringLiteral(" page-restart");
            out += QStringLiteral(" page-format=") +
                   rvfNameOf(cRvfPageNumberFormats, int(numbering.format));
            needs(cRvfSectionsVersion);
        }
        return out;
    }

    // A section's headers and footers: those for all pages first, as
    // version 2 has them.
    void writeFrames(const TSectionSetup &section) {
        static const std::pair<TPageKind, const char *> kinds[] = {
            {TPageKind::All, ""}, {TPageKind::First, " first"}, {TPageKind::Left, " left"}};
        for (const auto &[kind, word] : kinds)
            for (const bool isFooter : {false, true})
                if (const QTextDocument *frame = section.frame(kind, isFooter)) {
                    if (kind != TPageKind::All)
                        needs(cRvfSectionsVersion);
                    FOut += QLatin1String(isFooter ? "footer" : "header") + QLatin1String(word) +
                            QLatin1Char('\n');
                    writeSection(*frame);
                }
    }

    void enterTable(QTextTable *table);
    void leaveTable(QTextTable *) { FOut += QStringLiteral("endtable\n"); }
    void enterCell(const QTextTableCell &cell);
    void block(const QTextBlock &block);
    // One line per picture, per field and per other run.
    void picture(const QTextImageFormat &image);
    void field(const TFieldRange &range, const QTextCharFormat &format);
    void text(const QTextFragment &fragment, const QTextCharFormat &format);

private:
    void writeImages();
    // A run's character attributes; computed fields are version 3.
    QString runAttributes(const QTextCharFormat &format) {
        if (format.hasProperty(FieldCodeProperty))
            needs(cRvfSectionsVersion);
        return charAttributes(format);
    }
    void writeSection(const QTextDocument &text) {
        FLists.clear();
        FSection = &text;
        walkDocument(text, *this);
    }

    const TDocument &FDocument;
    QString FOut;
    QHash<QTextList *, int> FLists;
    const QTextDocument *FSection = nullptr; // the body, header or footer being written
    int FVersion = cRvfPlainVersion;         // the lowest that holds what was written
    void needs(int version) { FVersion = std::max(FVersion, version); }
};

void TRvfWriter::writeImages() {
    QStringList names = FDocument.images.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        const TImage &image = FDocument.images.value(name);
        FOut += QStringLiteral("image ") + quoted(name) +
                QStringLiteral(" type=%1 width=%2 height=%3 display-width=%4 "
                               "display-height=%5 data=\"")
                    .arg(QString::fromLatin1(image.mimeType))
                    .arg(image.pixelSize.width())
                    .arg(image.pixelSize.height())
                    .arg(rvfNumber(image.displaySizePt.width()),
                         rvfNumber(image.displaySizePt.height())) +
                QString::fromLatin1(image.bytes.toBase64()) + QStringLiteral("\"\n");
    }
}

void TRvfWriter::enterTable(QTextTable *table) {
    const QTextTableFormat f = table->format();
    FOut += QStringLiteral("table rows=%1 columns=%2 border=%3 border-color=%4 "
                           "border-style=%5 padding=%6 spacing=%7 align=%8")
                .arg(table->rows())
                .arg(table->columns())
                .arg(rvfNumber(f.border()),
                     f.hasProperty(QTextFormat::FrameBorderBrush) ? colorName(f.borderBrush())
                                                                  : QStringLiteral("#000000"),
                     rvfNameOf(cRvfBorderStyles, f.borderStyle()), rvfNumber(f.cellPadding()),
                     rvfNumber(f.cellSpacing()), alignmentName(f.alignment()));
    if (f.leftMargin() != 0) {
        FOut += QStringLiteral(" left=") + rvfNumber(f.leftMargin());
        needs(cRvfSectionsVersion);
    }
    if (f.borderCollapse())
        FOut += QStringLiteral(" collapse");
    if (f.headerRowCount() > 0)
        FOut += QStringLiteral(" header-rows=%1").arg(f.headerRowCount());
    if (f.width().type() != QTextLength::VariableLength)
        FOut += QStringLiteral(" width=") + lengthText(f.width());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        FOut += QStringLiteral(" background=") + colorName(f.background());
    const QList<QTextLength> widths = f.columnWidthConstraints();
    if (!widths.isEmpty()) {
        QStringList parts;
        for (const QTextLength &w : widths)
            parts << lengthText(w);
        FOut += QStringLiteral(" widths=") + quoted(parts.join(QLatin1Char(' ')));
    }
    FOut += QLatin1Char('\n');
}

void TRvfWriter::enterCell(const QTextTableCell &cell) {
    const QTextTableCellFormat f = cell.format().toTableCellFormat();
    FOut += QStringLiteral("cell row=%1 column=%2").arg(cell.row()).arg(cell.column());
    if (cell.rowSpan() > 1)
        FOut += QStringLiteral(" rowspan=%1").arg(cell.rowSpan());
    if (cell.columnSpan() > 1)
        FOut += QStringLiteral(" colspan=%1").arg(cell.columnSpan());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        FOut += QStringLiteral(" background=") + colorName(f.background());
    if (f.verticalAlignment() == QTextCharFormat::AlignMiddle)
        FOut += QStringLiteral(" valign=middle");
    else if (f.verticalAlignment() == QTextCharFormat::AlignBottom)
        FOut += QStringLiteral(" valign=bottom");
    if (f.hasProperty(RowHeightProperty)) {
        FOut += QStringLiteral(" row-height=") + rvfNumber(f.doubleProperty(RowHeightProperty));
        needs(cRvfSectionsVersion);
    }
    if (f.boolProperty(RowKeepTogetherProperty)) {
        FOut += QStringLiteral(" row-keep");
        needs(cRvfSectionsVersion);
    }
    if (f.boolProperty(RowKeepWithNextProperty)) {
        FOut += QStringLiteral(" row-keep-next");
        needs(cRvfSectionsVersion);
    }
    for (const TCellSide &s : cCellSides) {
        const QString side = QString::fromLatin1(s.name);
        if (f.hasProperty(s.width))
            FOut += QStringLiteral(" border-%1=%2").arg(side, rvfNumber(f.doubleProperty(s.width)));
        if (f.hasProperty(s.style))
            FOut += QStringLiteral(" border-%1-style=%2")
                        .arg(side, rvfNameOf(cRvfBorderStyles, f.intProperty(s.style)));
        if (f.hasProperty(s.brush))
            FOut += QStringLiteral(" border-%1-color=%2")
                        .arg(side, colorName(f.brushProperty(s.brush)));
        if (f.hasProperty(s.padding))
            FOut +=
                QStringLiteral(" padding-%1=%2").arg(side, rvfNumber(f.doubleProperty(s.padding)));
    }
    FOut += QLatin1Char('\n');
}

void TRvfWriter::block(const QTextBlock &block) {
    const QTextBlockFormat b = block.blockFormat();
    FOut += QStringLiteral("paragraph align=%1 left=%2 right=%3 first=%4 before=%5 after=%6")
                .arg(alignmentName(b.alignment()), rvfIndent(b.leftMargin()),
                     rvfIndent(b.rightMargin()), rvfIndent(b.textIndent()),
                     rvfNumber(b.topMargin()), rvfNumber(b.bottomMargin()));
    if (b.lineHeightType() != QTextBlockFormat::SingleHeight)
        FOut +=
            QStringLiteral(" line-height=%1 line-height-type=%2")
                .arg(rvfNumber(b.lineHeight()), rvfNameOf(cRvfLineHeightTypes, b.lineHeightType()));
    if (b.hasProperty(SectionStartProperty) && FSection == FDocument.text() &&
        b.intProperty(SectionStartProperty) <= int(FDocument.sections.size()))
        FOut += QStringLiteral(" section=%1").arg(b.intProperty(SectionStartProperty));
    if (b.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        FOut += QStringLiteral(" break-before");
    if (b.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
        FOut += QStringLiteral(" break-after");
    if (b.boolProperty(KeepWithNextProperty)) {
        FOut += QStringLiteral(" keep-next");
        needs(cRvfSectionsVersion);
    }
    if (b.boolProperty(WidowControlProperty)) {
        FOut += QStringLiteral(" widow-control");
        needs(cRvfSectionsVersion);
    }
    if (b.hasProperty(ContextualSpaceProperty)) {
        FOut += QStringLiteral(" contextual-space=%1").arg(b.intProperty(ContextualSpaceProperty));
        needs(cRvfSectionsVersion);
    }
    if (b.hasProperty(ListIndentsProperty)) {
        const QPointF own = b.property(ListIndentsProperty).toPointF();
        FOut += QStringLiteral(" item-left=%1 item-first=%2")
                    .arg(rvfIndent(own.x()), rvfIndent(own.y()));
        needs(cRvfVersion);
    }
    if (b.hasProperty(QTextFormat::BackgroundBrush) && b.background().style() != Qt::NoBrush)
        FOut += QStringLiteral(" background=") + colorName(b.background());
    const QList<QTextOption::Tab> tabs = fileTabStops(b);
    if (!tabs.isEmpty()) {
        const QList<TTabLeader> leaders = fileTabLeaders(b);
        QStringList parts;
        for (qsizetype t = 0; t < tabs.size(); ++t) {
            parts << rvfNumber(tabs[t].position) + QLatin1Char(':') +
                         rvfNameOf(cRvfTabTypes, tabs[t].type);
            if (leaders[t] != TTabLeader::None)
                parts.last() += QLatin1Char(':') + rvfNameOf(cRvfTabLeaders, int(leaders[t]));
        }
        FOut += QStringLiteral(" tabs=") + quoted(parts.join(QLatin1Char(' ')));
    }
    const TParaBorders borders = paraBorders(b);
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &border = borders[std::size_t(side)];
        if (!border.present())
            continue;
        const QString name = QStringLiteral(" border-") + QLatin1String(cRvfBorderSides[side]);
        FOut += name + QLatin1Char('=') + rvfNameOf(cRvfBorderStyles, border.style) + name +
                QStringLiteral("-width=") + rvfNumber(border.widthPx);
        if (border.color.isValid())
            FOut += name + QStringLiteral("-color=") + colorName(border.color);
        if (border.spacePx > 0)
            FOut += name + QStringLiteral("-space=") + rvfNumber(border.spacePx);
    }
    if (QTextList *list = block.textList()) {
        auto found = FLists.constFind(list);
        if (found == FLists.cend())
            found = FLists.insert(list, int(FLists.size()) + 1);
        const QTextListFormat l = list->format();
        FOut += QStringLiteral(" list=%1 list-style=%2 list-indent=%3")
                    .arg(*found)
                    .arg(rvfNameOf(cRvfListStyles, l.style()))
                    .arg(l.indent());
        if (!l.numberPrefix().isEmpty())
            FOut += QStringLiteral(" list-prefix=") + quoted(l.numberPrefix());
        if (l.hasProperty(QTextFormat::ListNumberSuffix))
            FOut += QStringLiteral(" list-suffix=") + quoted(l.numberSuffix());
        if (l.hasProperty(ListStartProperty)) {
            FOut += QStringLiteral(" list-start=%1").arg(l.intProperty(ListStartProperty));
            needs(cRvfVersion);
        }
    }
    FOut += QLatin1Char('\n');
    walkRuns(block, *this);
}

void TRvfWriter::picture(const QTextImageFormat &image) {
    FOut += QStringLiteral("picture ") + quoted(image.name());
    if (image.hasProperty(QTextFormat::ImageWidth))
        FOut += QStringLiteral(" width=") + rvfNumber(image.width());
    if (image.hasProperty(QTextFormat::ImageHeight))
        FOut += QStringLiteral(" height=") + rvfNumber(image.height());
    FOut += QLatin1Char('\n');
}

void TRvfWriter::field(const TFieldRange &range, const QTextCharFormat &format) {
    FOut += QStringLiteral("field ") + quoted(format.stringProperty(FieldKeyProperty)) +
            QLatin1Char(' ') + quoted(fieldText(*FSection, range)) + runAttributes(format) +
            QLatin1Char('\n');
}

void TRvfWriter::text(const QTextFragment &fragment, const QTextCharFormat &format) {
    FOut += QStringLiteral("text ") + quoted(fragment.text()) + runAttributes(format) +
            QLatin1Char('\n');
}

} // namespace

QByteArray writeRvf(const TDocument &document) {
    return TRvfWriter(document).write().toUtf8();
}

} // namespace qv::zirur
