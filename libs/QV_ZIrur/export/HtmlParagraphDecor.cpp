// Borders, shading and tab stops as mail-safe HTML (see HtmlParagraphDecor.h).
#include "export/HtmlParagraphDecor.h"

#include "export/HtmlWriter.h"
#include "model/TabStops.h"
#include "model/Units.h"

#include <QColor>
#include <QStringList>

#include <algorithm>

namespace qv::zirur {

// The dot-dash styles have no CSS counterpart, so they fall to the default and come out solid, as
// does any unknown number. The result is a string literal, which callers can wrap without copying
// or freeing it.
const char *borderStyleCss(int style) {
    switch (style) {
    case QTextFrameFormat::BorderStyle_None:
        return "none";
    case QTextFrameFormat::BorderStyle_Dotted:
        return "dotted";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "dashed";
    case QTextFrameFormat::BorderStyle_Double:
        return "double";
    case QTextFrameFormat::BorderStyle_Groove:
        return "groove";
    case QTextFrameFormat::BorderStyle_Ridge:
        return "ridge";
    case QTextFrameFormat::BorderStyle_Inset:
        return "inset";
    case QTextFrameFormat::BorderStyle_Outset:
        return "outset";
    default:
        return "solid";
    }
}

namespace {

// Six significant digits: 33.3333333 gives "33.3333px" and 12.0 gives "12px".
QString px(qreal value) {
    return QString::number(value, 'g', 6) + QStringLiteral("px");
}

// The leader as the bottom border of the cell it fills.
QString leaderCss(TTabLeader leader) {
    switch (leader) {
    case TTabLeader::Dot:
    case TTabLeader::MiddleDot:
        return QStringLiteral("border-bottom:1px dotted #000000");
    case TTabLeader::Hyphen:
        return QStringLiteral("border-bottom:1px dashed #000000");
    case TTabLeader::Underline:
        return QStringLiteral("border-bottom:1px solid #000000");
    case TTabLeader::Thick:
        return QStringLiteral("border-bottom:2px solid #000000");
    case TTabLeader::Equal:
        return QStringLiteral("border-bottom:3px double #000000");
    // An empty string stands for "no leader"; cellHtml tests for it when choosing the shape of the
    // cell.
    default:
        return {};
    }
}

// A stretch of the line between two boundaries: text at its start, an
// optional leader, text that ends at its end (or is centred in it).
struct TCell {
    qreal start = 0, end = -1; // px; end -1: to the line's end
    // Both ranges are half-open positions within the block, and equal ends mean no text. The tab
    // itself belongs to neither range, so it is not written.
    int leadFrom = 0, leadTo = 0;
    int trailFrom = 0, trailTo = 0;
    TTabLeader leader = TTabLeader::None;
    qreal centreWidth = 0; // of the trailing text's stretch, when it is centred
};

// The cells of the block: the n-th tab goes to the n-th stop, as it does
// while the text before each stop fits.
QList<TCell> cellsOf(const QTextBlock &block) {
    const QString text = block.text();
    // The stops as the file set them, from the margin (TabStops.h).
    const QList<QTextOption::Tab> stops = fileTabStops(block.blockFormat());
    // Read with the same index as the stops, so this list must be at least as long as theirs.
    const QList<TTabLeader> leaders = fileTabLeaders(block.blockFormat());
    QList<int> tabs;
    // Tabs beyond the last stop are not collected. They stay inside the text of the last segment
    // and are written as ordinary characters.
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\t') && tabs.size() < stops.size())
            tabs.append(i);
    QList<TCell> cells;
    TCell cell;
    int segment = 0; // where the text after the last tab starts
    // The segment after tab t runs to the next collected tab, or to the end of the text after the
    // last one.
    const auto segmentEnd = [&](qsizetype t) {
        return t + 1 < tabs.size() ? tabs[t + 1] : int(text.size());
    };
    for (qsizetype t = 0; t < tabs.size(); ++t) {
        const QTextOption::Tab &stop = stops[t];
        const int after = tabs[t] + 1;
        // This matters for the first tab, where the text before it becomes the lead. After a left
        // stop the open cell already has its text; after other stops that text went out as the
        // trail, so segment equals tabs[t] and the lead stays empty.
        if (cell.leadTo == cell.leadFrom && cell.trailTo == cell.trailFrom) {
            cell.leadFrom = segment;
            cell.leadTo = tabs[t];
        }
        cell.leader = leaders[t];
        if (stop.type == QTextOption::LeftTab) {
            // Text at a left stop starts there, so the stop closes this cell and the text leads
            // the next one, whose end stays open until another tab sets it.
            cell.end = stop.position;
            cells.append(cell);
            cell = TCell{stop.position, -1, after, segmentEnd(t)};
        } else if (stop.type == QTextOption::CenterTab) {
            // The text after it is centred in a stretch around the stop that
            // leaves the text before it at least half of its room.
            const qreal next = t + 1 < stops.size() ? stops[t + 1].position : 2 * stop.position;
            // With the cell starting at 0, a centred stop at 300 and the next stop at 600, half is
            // min(150, 300) = 150. The cell ends at 450 and its last 300px, centred on 300, hold
            // the text. The lower bound of 1 keeps the stretch from vanishing or turning negative
            // when stops coincide or run backwards.
            const qreal half = std::max<qreal>(
                1, std::min((stop.position - cell.start) / 2, next - stop.position));
            cell.end = stop.position + half;
            cell.trailFrom = after;
            cell.trailTo = segmentEnd(t);
            cell.centreWidth = 2 * half;
            cells.append(cell);
            cell = TCell{stop.position + half, -1, segmentEnd(t), segmentEnd(t)};
        } else { // right and decimal: the text ends at the stop
            // For "Name", a tab and "Page" with a right stop at 600, the lead is 0 to 4, the trail
            // 5 to 9 and the cell 600px wide. The next cell starts out empty, since its text is
            // already placed.
            cell.end = stop.position;
            cell.trailFrom = after;
            cell.trailTo = segmentEnd(t);
            cells.append(cell);
            cell = TCell{stop.position, -1, segmentEnd(t), segmentEnd(t)};
        }
        segment = segmentEnd(t);
    }
    // The cell left open after the last tab is kept if it has text, as after a left stop, and
    // otherwise dropped unless it would be the only one.
    if (cell.leadTo > cell.leadFrom || cells.isEmpty())
        cells.append(cell);
    return cells;
}

// The HTML from runs goes in unescaped, so the callback must escape its text. It must also return
// an empty string for an empty range, because the layout is chosen by whether lead and trail are
// empty.
QString cellHtml(const TCell &cell, const std::function<QString(int, int)> &runs) {
    const QString width = cell.end >= 0
                              ? QStringLiteral("width:") +
                                    px(std::max<qreal>(0, cell.end - cell.start)) + QLatin1Char(';')
                              : QString();
    const QString lead = runs(cell.leadFrom, cell.leadTo);
    const QString trail = runs(cell.trailFrom, cell.trailTo);
    const QString leader = leaderCss(cell.leader);
    if (trail.isEmpty() && leader.isEmpty())
        return QStringLiteral("<td style=\"") + width + QStringLiteral("white-space:pre\">") +
               lead + QStringLiteral("</td>");
    // Text, the leader's cell taking what is left, text.
    QString inner = QStringLiteral("<table role=\"presentation\" cellpadding=\"0\" "
                                   "cellspacing=\"0\" style=\"width:100%;border-collapse:"
                                   "collapse\"><tr>");
    // A 1px width with unwrapped text makes the cell grow just to its content, which leaves the
    // remaining width to the leader's cell.
    if (!lead.isEmpty())
        inner += QStringLiteral("<td style=\"width:1px;white-space:pre\">") + lead +
                 QStringLiteral("</td>");
    // Written even without a leader: the empty cell is then the spacer that pushes the trailing
    // text to its stop.
    inner += QStringLiteral("<td style=\"") + htmlEscape(leader) + QStringLiteral("\"></td>");
    if (!trail.isEmpty() && cell.centreWidth > 0)
        inner += QStringLiteral("<td style=\"width:") + px(cell.centreWidth) +
                 QStringLiteral(";white-space:pre;text-align:center\">") + trail +
                 QStringLiteral("</td>");
    else if (!trail.isEmpty())
        inner += QStringLiteral("<td style=\"width:1px;white-space:pre;text-align:right\">") +
                 trail + QStringLiteral("</td>");
    inner += QStringLiteral("</tr></table>");
    return QStringLiteral("<td style=\"") + width + QStringLiteral("\">") + inner +
           QStringLiteral("</td>");
}

} // namespace

// The result is plain CSS, not yet escaped for an attribute; the caller does that.
QString boxStyle(const QTextBlockFormat &format) {
    QStringList style;
    const TParaBorders borders = paraBorders(format);
    // Indexed by TBorderSide, so the order must match that enumeration's values.
    static const char *const cNames[] = {"top", "left", "bottom", "right"};
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &b = borders[std::size_t(side)];
        if (!b.present())
            continue;
        const QString name = QLatin1String(cNames[side]);
        // A CSS double border divides its width among two lines and the gap, hence three times the
        // line's width and at least 3px: 1.5 gives 4.5px, 0.5 gives 3px.
        const qreal width = b.style == QTextFrameFormat::BorderStyle_Double
                                ? std::max<qreal>(3, 3 * b.widthPx)
                                : b.widthPx;
        style << QStringLiteral("border-%1:%2 %3 %4")
                     .arg(name, px(width), QLatin1String(borderStyleCss(b.style)),
                          (b.color.isValid() ? b.color : QColor(Qt::black)).name(QColor::HexRgb));
        style << QStringLiteral("padding-%1:%2").arg(name, px(b.spacePx));
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush)
        style << QStringLiteral("background-color:") +
                     format.background().color().name(QColor::HexRgb);
    // The box lies outside the text by its padding and border, as in the PDF.
    const auto outside = [&](TBorderSide side) {
        const TParaBorder &b = borders[std::size_t(side)];
        return b.present() ? b.spacePx + b.widthPx : 0.0;
    };
    // With a left indent of 20px, 4px of space and a 1px single border, the left margin is 15px,
    // so the text still starts at 20px. With no indent it is -5px and the box reaches into the
    // margin. Paragraphs inside the box get zero side margins from the HTML writer, so the indent
    // is not applied twice.
    style << QStringLiteral("margin:0 %1 0 %2")
                 .arg(px(units::pixelsFromLayoutUnits(format.rightMargin()) - outside(BorderRight)),
                      px(units::pixelsFromLayoutUnits(format.leftMargin()) - outside(BorderLeft)));
    return style.join(QLatin1Char(';'));
}

bool wantsTabTable(const QTextBlock &block) {
    const QTextBlockFormat format = block.blockFormat();
    const QList<QTextOption::Tab> stops = fileTabStops(format);
    if (stops.isEmpty() || block.textList() || !block.text().contains(QLatin1Char('\t')))
        return false;
    // Leaders call for a table even when every stop is a left one, since plain text cannot draw
    // them. Left stops without leaders leave the paragraph an ordinary one with its tabs kept.
    if (hasFileTabLeaders(format))
        return true;
    return std::any_of(stops.cbegin(), stops.cend(), [](const QTextOption::Tab &stop) {
        return stop.type != QTextOption::LeftTab;
    });
}

QString tabTable(const QTextBlock &block, const QString &paragraphCss,
                 const std::function<QString(int, int)> &runs) {
    const QTextBlockFormat format = block.blockFormat();
    // The wrapper is a <div> because a <p> cannot contain a table. The fixed layout makes columns
    // follow the computed widths instead of their content. paragraphCss must arrive unescaped, as
    // it is escaped here.
    QString out = QStringLiteral("<div style=\"") + htmlEscape(paragraphCss) +
                  QStringLiteral("\"><table role=\"presentation\" cellpadding=\"0\" "
                                 "cellspacing=\"0\" style=\"width:100%;table-layout:fixed;"
                                 "border-collapse:collapse\"><tr>");
    for (const TCell &cell : cellsOf(block))
        out += cellHtml(cell, runs);
    return out + QStringLiteral("</tr></table></div>\n");
}

} // namespace qv::zirur
