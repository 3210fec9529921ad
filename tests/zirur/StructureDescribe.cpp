#include "StructureDescribe.h"

#include "model/ZDocument.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

using namespace qv::zirur;

namespace zirurtest {

namespace {

QString num(qreal value) {
    return QString::number(value, 'g', 6);
}

QString brush(const QTextFormat &format, int property) {
    const QBrush b = format.brushProperty(property);
    return b.style() == Qt::NoBrush ? QStringLiteral("none") : b.color().name();
}

class TDescriber {
public:
    TDescriber(const TDocument &document, TDetail detail)
        : FDocument(document)
        , FDetail(detail) {}

    QString run() {
        FOut << QStringLiteral("title=") + FDocument.title;
        FOut << QStringLiteral("author=") + FDocument.author;
        const TPageSetup &p = FDocument.page;
        // RTF measures the page in twips, 1/20 point.
        auto pt = [this](qreal v) {
            return num(FDetail == TDetail::Rtf ? std::round(v * 20) / 20 : v);
        };
        FOut << QStringLiteral("page %1x%2 margins %3 %4 %5 %6")
                    .arg(pt(p.sizePt.width()), pt(p.sizePt.height()), pt(p.marginsPt.left()),
                         pt(p.marginsPt.top()), pt(p.marginsPt.right()), pt(p.marginsPt.bottom()));
        section(QStringLiteral("body"), FDocument.text());
        section(QStringLiteral("header"), FDocument.header.get());
        section(QStringLiteral("footer"), FDocument.footer.get());
        return FOut.join(QLatin1Char('\n'));
    }

private:
    void section(const QString &name, const QTextDocument *text) {
        if (!text || text->isEmpty()) {
            FOut << name + QStringLiteral(": none");
            return;
        }
        FOut << name + QLatin1Char(':');
        FLists.clear();
        frame(text->rootFrame(), QStringLiteral("  "));
    }

    void frame(QTextFrame *f, const QString &indent) {
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
                describeTable(table, indent);
            else if (it.currentFrame())
                frame(it.currentFrame(), indent);
            else if (it.currentBlock().isValid())
                block(it.currentBlock(), indent);
        }
    }

    void describeTable(QTextTable *table, const QString &indent) {
        const QTextTableFormat f = table->format();
        QString line =
            indent + QStringLiteral("table %1x%2").arg(table->rows()).arg(table->columns());
        // RTF has cell borders only, no table border.
        if (FDetail == TDetail::Full) {
            line += QStringLiteral(" border=%1").arg(num(f.border()));
            line += QStringLiteral(" padding=%1 spacing=%2 collapse=%3 widths=")
                        .arg(num(f.cellPadding()), num(f.cellSpacing()))
                        .arg(f.borderCollapse());
            for (const QTextLength &l : f.columnWidthConstraints())
                line += QStringLiteral("%1:%2,").arg(l.type()).arg(num(l.rawValue()));
        }
        FOut << line;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                QString head = indent + QStringLiteral(" cell %1,%2 span %3x%4 bg=%5")
                                            .arg(r)
                                            .arg(c)
                                            .arg(cell.rowSpan())
                                            .arg(cell.columnSpan())
                                            .arg(brush(cf, QTextFormat::BackgroundBrush));
                FOut << head;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (auto *nested = qobject_cast<QTextTable *>(it.currentFrame()))
                        describeTable(nested, indent + QStringLiteral("   "));
                    else if (it.currentBlock().isValid())
                        block(it.currentBlock(), indent + QStringLiteral("   "));
                }
            }
    }

    void block(const QTextBlock &b, const QString &indent) {
        const QTextBlockFormat f = b.blockFormat();
        const Qt::Alignment a = f.alignment();
        QString line =
            indent + QStringLiteral("p align=%1 left=%2 right=%3 first=%4 before=%5 after=%6")
                         .arg((a & Qt::AlignHCenter)   ? QStringLiteral("center")
                              : (a & Qt::AlignJustify) ? QStringLiteral("justify")
                              : (a & Qt::AlignRight)   ? QStringLiteral("right")
                                                       : QStringLiteral("left"))
                         .arg(num(f.leftMargin()), num(f.rightMargin()), num(f.textIndent()),
                              num(f.topMargin()), num(f.bottomMargin()));
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            line += QStringLiteral(" break-before");
        for (const QTextOption::Tab &tab : f.tabPositions())
            line += QStringLiteral(" tab=%1:%2").arg(num(tab.position)).arg(tab.type);
        if (QTextList *list = b.textList()) {
            if (!FLists.contains(list))
                FLists.insert(list, int(FLists.size()) + 1);
            line += QStringLiteral(" list#%1 style=%2 item=%3")
                        .arg(FLists.value(list))
                        .arg(list->format().style())
                        .arg(list->itemNumber(b));
        }
        FOut << line;
        qint64 openField = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            if (cf.isImageFormat()) {
                const QTextImageFormat image = cf.toImageFormat();
                const TImage picture = FDocument.images.value(image.name());
                FOut << indent +
                            QStringLiteral(" picture %1 %2x%3 bytes=%4 shown %5x%6")
                                .arg(QString::fromLatin1(picture.mimeType))
                                .arg(picture.pixelSize.width())
                                .arg(picture.pixelSize.height())
                                .arg(QString::fromLatin1(
                                    QCryptographicHash::hash(picture.bytes, QCryptographicHash::Md5)
                                        .toHex()
                                        .left(12)))
                                .arg(num(image.width()), num(image.height()));
                openField = 0;
                continue;
            }
            QString text = fragment.text();
            if (isField(cf)) {
                const qint64 id = cf.property(FieldIdProperty).toLongLong();
                text.remove(QChar(cEmptyFieldMarker));
                if (id == openField) {
                    FOut.last() += text;
                    continue;
                }
                openField = id;
                FOut << indent +
                            QStringLiteral(" field %1 [%2] ")
                                .arg(cf.stringProperty(FieldKeyProperty),
                                     chars(withoutField(cf), FDetail)) +
                            text;
                continue;
            }
            openField = 0;
            FOut << indent + QStringLiteral(" text [%1] ").arg(chars(cf, FDetail)) + text;
        }
    }

    static QString chars(const QTextCharFormat &f, TDetail detail) {
        QStringList parts;
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty())
            parts << QStringLiteral("font=") + families.first();
        if (f.hasProperty(QTextFormat::FontPointSize))
            parts << QStringLiteral("size=") + num(f.fontPointSize());
        if (f.fontWeight() > QFont::Normal)
            parts << QStringLiteral("bold");
        if (f.fontItalic())
            parts << QStringLiteral("italic");
        if (f.fontUnderline())
            parts << QStringLiteral("underline");
        if (f.fontStrikeOut())
            parts << QStringLiteral("strike");
        if (f.hasProperty(QTextFormat::ForegroundBrush))
            parts << QStringLiteral("color=") + f.foreground().color().name();
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            parts << QStringLiteral("bg=") + f.background().color().name();
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            parts << QStringLiteral("super");
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            parts << QStringLiteral("sub");
        if (f.isAnchor() && !f.anchorHref().isEmpty()) {
            // A quote cannot stand inside a field instruction; RTF keeps it as %22.
            QString href = f.anchorHref();
            if (detail == TDetail::Rtf)
                href.replace(QLatin1Char('"'), QStringLiteral("%22"));
            parts << QStringLiteral("href=") + href;
        }
        return parts.join(QLatin1Char(' '));
    }

    const TDocument &FDocument;
    TDetail FDetail;
    QStringList FOut;
    QHash<QTextList *, int> FLists;
};

} // namespace

QString describeDocument(const TDocument &document, TDetail detail) {
    return TDescriber(document, detail).run();
}

} // namespace zirurtest
