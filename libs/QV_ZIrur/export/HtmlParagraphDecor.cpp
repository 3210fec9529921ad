// Borders, shading and tab stops as mail-safe HTML (see HtmlParagraphDecor.h).
#include "export/HtmlParagraphDecor.h"

#include "export/HtmlWriter.h"
#include "model/TabStops.h"
#include "model/Units.h"
#include "model/LayoutDevice.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::zirur {

qreal textAdvance(const QString &text, QFont font) {
    // At the PDF's resolution: a screen's rounds font sizes to whole pixels.
    static const TLayoutDevice device(units::cLayoutDpi);
    font.setHintingPreference(QFont::PreferNoHinting);
    return units::pixelsFromLayoutUnits(QFontMetricsF(font, &device).horizontalAdvance(text));
}

QString percentCss(qreal part, qreal whole) {
    return QString::number(100 * part / whole, 'g', 6) + QLatin1Char('%');
}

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

// The width (px) of the block's text between two positions: what a column
// of a leader's row must hold, and where the next tab starts.
qreal advance(const QTextBlock &block, int from, int to) {
    qreal width = 0;
    const QString text = block.text();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(from, fragment.position() - block.position());
        const int end = std::min(to, fragment.position() - block.position() + fragment.length());
        if (end > start)
            width += textAdvance(text.mid(start, end - start), fragment.charFormat().font());
    }
    return width;
}

// Where text of the block that is wider than `room` (px) breaks: the last
// space before which it fits; -1 when it fits or has no such space.
int wrapPosition(const QTextBlock &block, int from, int to, qreal room) {
    if (advance(block, from, to) <= room)
        return -1;
    const QString text = block.text();
    int fits = -1;
    for (int p = from + 1; p < to; ++p) {
        if (text[p] != QLatin1Char(' '))
            continue;
        if (advance(block, from, p) > room)
            break;
        fits = p;
    }
    return fits;
}

// A column's share of its row, never more than all of it.
QString share(qreal part, qreal whole) {
    return percentCss(std::clamp<qreal>(part, 0, whole), whole);
}

// `room`: the line's width in px, which cell widths are shares of (so the
// row shrinks with the window); 0: they are pixels.
// Where the point of text after a decimal stop is (relative to the block):
// its delimiter, else the end of its leading number (model/TabStops.h); -1:
// the text ends at the stop.
int pointOf(const QString &text, const QTextOption::Tab &stop, int from, int to) {
    const QStringView after = QStringView(text).sliced(from, to - from);
    qsizetype point = after.indexOf(stop.delimiter.isNull() ? QChar(u'.') : stop.delimiter);
    if (point < 0)
        point = numberEnd(after);
    return point < 0 ? -1 : from + int(point);
}

// A line of a paragraph as its line breaks part it: its text (relative to
// the block) and where it starts, in px from the margin.
struct TLine {
    int from = 0, to = 0;
    qreal start = 0;
};

// The cells of a line, each tab going to the first stop beyond where the
// text before it ends, as Qt takes it. `room`: the line's width, 0 where
// unknown.
QList<TCell> cellsOf(const QTextBlock &block, const TLine &line, qreal room) {
    const QString text = block.text();
    const qreal lineStart = line.start;
    QList<int> tabs;
    for (int i = line.from; i < line.to; ++i)
        if (text[i] == QLatin1Char('\t'))
            tabs.append(i);
    // The stops as the file set them, from the margin (TabStops.h), counted
    // from the line's start, the hanging indent among them, then default
    // stops beyond the last one.
    struct TStop {
        QTextOption::Tab tab;
        TTabLeader leader;
        bool set = true; // by the file, not a default stop
    };
    QList<TStop> stops;
    const QList<TTabLeader> leaders = fileTabLeaders(block.blockFormat());
    const QList<QTextOption::Tab> file = fileTabStops(block.blockFormat());
    for (qsizetype k = 0; k < file.size(); ++k) {
        QTextOption::Tab stop = file[k];
        stop.position -= lineStart;
        if (stop.position > 0)
            stops.append({stop, k < leaders.size() ? leaders[k] : TTabLeader::None});
    }
    const qreal hanging =
        line.from == 0 ? -units::pixelsFromLayoutUnits(block.blockFormat().textIndent()) : 0;
    if (hanging > 0 && std::none_of(stops.cbegin(), stops.cend(),
                                    [&](const TStop &s) { return s.tab.position == hanging; }))
        stops.append({QTextOption::Tab(hanging, QTextOption::LeftTab), TTabLeader::None});
    std::stable_sort(stops.begin(), stops.end(), [](const TStop &a, const TStop &b) {
        return a.tab.position < b.tab.position;
    });
    qreal distance = block.document()->defaultTextOption().tabStopDistance();
    if (distance <= 0)
        distance = 48; // half an inch
    const qreal last = stops.isEmpty() ? 0 : stops.last().tab.position;
    const qreal reach = std::max(room, last) + qreal(tabs.size()) * distance;
    for (qreal next = (std::floor((last + lineStart) / distance) + 1) * distance - lineStart;
         next <= reach; next += distance)
        stops.append({QTextOption::Tab(next, QTextOption::LeftTab), TTabLeader::None, false});

    QList<TCell> cells;
    TCell cell{0, -1, line.from, tabs.isEmpty() ? line.to : tabs[0]};
    qreal x = advance(block, cell.leadFrom, cell.leadTo); // where the text before the tab ends
    qsizetype k = 0;
    for (qsizetype t = 0; t < tabs.size(); ++t) {
        while (k < stops.size() && stops[k].tab.position <= x)
            ++k;
        if (k == stops.size())
            break; // the tab stays in the text of the column before
        QTextOption::Tab stop = stops[k].tab;
        const int after = tabs[t] + 1;
        const int end = t + 1 < tabs.size() ? tabs[t + 1] : line.to;
        cell.leader = stops[k].leader;
        ++k;
        if (stop.type == QTextOption::LeftTab) {
            cell.end = stop.position;
            cells.append(cell);
            cell = TCell{stop.position, -1, after, end};
            x = stop.position + advance(block, after, end);
            continue;
        }
        if (stop.type == QTextOption::CenterTab) {
            // The text after it is centred in a stretch around the stop that
            // leaves the text before it at least half of its room.
            const qreal next =
                k < stops.size() && stops[k].set ? stops[k].tab.position : 2 * stop.position;
            const qreal half = std::max<qreal>(
                1, std::min((stop.position - cell.start) / 2, next - stop.position));
            cell.end = stop.position + half;
            cell.trailFrom = after;
            cell.trailTo = end;
            cell.centreWidth = 2 * half;
            cells.append(cell);
            cell = TCell{stop.position + half, -1, end, end};
            x = stop.position + advance(block, after, end) / 2;
            continue;
        }
        // Right and decimal: the text (or its part before the point) ends at
        // the stop, unless it would pass the right margin: then it ends there.
        int point = stop.type == QTextOption::DelimiterTab ? pointOf(text, stop, after, end) : -1;
        if (point < 0)
            point = end;
        const qreal beyond = advance(block, point, end);
        if (room > 0 && stop.position + beyond > room) {
            stop.position = room - beyond;
            if (point < end) { // it all ends at the margin
                stop.position = room;
                point = end;
            }
        }
        cell.end = stop.position;
        cell.trailFrom = after;
        cell.trailTo = point;
        cells.append(cell);
        cell = TCell{stop.position, -1, point, end};
        x = stop.position + (end > point ? beyond : 0);
    }
    // The last column takes what is left of the line.
    cells.append(cell);
    return cells;
}

QString cellHtml(const QTextBlock &block, const TCell &cell, qreal room,
                 const std::function<QString(int, int)> &runs) {
    const qreal w = std::max<qreal>(0, cell.end - cell.start);
    const QString width = cell.end < 0 ? QString()
                          : room > 0   ? QStringLiteral("width:") + share(w, room) + u';'
                                       : QStringLiteral("width:") + px(w) + QLatin1Char(';');
    const QString lead = runs(cell.leadFrom, cell.leadTo);
    const QString trail = runs(cell.trailFrom, cell.trailTo);
    const QString leader = leaderCss(cell.leader);
    // Text alone wraps in its column on a narrow screen, as the line's last
    // column wraps at the page's width.
    if (trail.isEmpty() && leader.isEmpty())
        return QStringLiteral("<td style=\"") + width +
               QStringLiteral("white-space:pre-wrap;vertical-align:top\">") + lead +
               QStringLiteral("</td>");
    // Text, the leader's cell taking what is left, text. With a width of
    // its own, the row's columns are shares of it: the text's own widths
    // (and a pixel to spare), so it keeps its line at the page's width and
    // wraps on a narrow screen. Without, the texts keep their lines.
    const bool shares = w > 0 && cell.end >= 0;
    const auto column = [&](qreal textWidth) {
        return shares ? QStringLiteral("width:") + share(textWidth + 1, w) +
                            QStringLiteral(";white-space:pre-wrap")
                      : QStringLiteral("width:1px;white-space:pre");
    };
    QString inner = QStringLiteral("<table role=\"presentation\" cellpadding=\"0\" "
                                   "cellspacing=\"0\" style=\"width:100%;border-collapse:"
                                   "collapse") +
                    (shares ? QStringLiteral(";table-layout:fixed") : QString()) +
                    QStringLiteral("\"><tr>");
    if (!lead.isEmpty())
        inner += QStringLiteral("<td style=\"") +
                 column(advance(block, cell.leadFrom, cell.leadTo)) + QStringLiteral("\">") + lead +
                 QStringLiteral("</td>");
    inner += QStringLiteral("<td style=\"") + htmlEscape(leader) + QStringLiteral("\"></td>");
    if (!trail.isEmpty() && cell.centreWidth > 0)
        inner += QStringLiteral("<td style=\"width:") +
                 (shares ? share(cell.centreWidth, w) : px(cell.centreWidth)) +
                 QStringLiteral(";white-space:pre-wrap;text-align:center\">") + trail +
                 QStringLiteral("</td>");
    else if (!trail.isEmpty())
        inner += QStringLiteral("<td style=\"") +
                 column(advance(block, cell.trailFrom, cell.trailTo)) +
                 QStringLiteral(";text-align:right\">") + trail + QStringLiteral("</td>");
    inner += QStringLiteral("</tr></table>");
    return QStringLiteral("<td style=\"") + width + QStringLiteral("vertical-align:top\">") +
           inner + QStringLiteral("</td>");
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
    // A tab character has no width of its own in HTML (and no glyph in most
    // fonts): every tab goes to its stop as a column.
    return !block.textList() && block.text().contains(QLatin1Char('\t'));
}

QString tabTable(const QTextBlock &block, const QString &paragraphCss, qreal textWidth, bool boxed,
                 const std::function<QString(int, int)> &runs) {
    const QTextBlockFormat format = block.blockFormat();
    // The paragraph at its indent holds a row per line that a line break
    // (not wrapping) starts: the first at the first-line indent, the others
    // at the indent, each counting its stops from its own start. The last
    // column of a row holds what wraps, which so keeps a hanging indent.
    const qreal left = units::pixelsFromLayoutUnits(format.leftMargin());
    const qreal right = units::pixelsFromLayoutUnits(format.rightMargin());
    const qreal inside = textWidth > 0 ? textWidth - left - right : 0;
    const QString indent = boxed           ? QStringLiteral("0")
                           : textWidth > 0 ? percentCss(left, textWidth)
                                           : px(left);
    QString out = QStringLiteral("<div style=\"") + htmlEscape(paragraphCss) +
                  QStringLiteral(";margin-left:") + indent + QStringLiteral(";text-indent:0\">");
    const QString text = block.text();
    TLine line{0, 0, left + units::pixelsFromLayoutUnits(format.textIndent())};
    while (line.from <= text.size()) {
        line.to = int(text.indexOf(QChar::LineSeparator, line.from));
        if (line.to < 0)
            line.to = int(text.size());
        const qreal room = inside > 0 ? inside - (line.start - left) : 0;
        out += QStringLiteral("<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" "
                              "style=\"width:") +
               (inside > 0 ? percentCss(room, inside) : QStringLiteral("100%"));
        if (line.start != left)
            out += QStringLiteral(";margin-left:") +
                   (inside > 0 ? percentCss(line.start - left, inside) : px(line.start - left));
        out += QStringLiteral(";table-layout:fixed;border-collapse:collapse\"><tr>");
        QList<TCell> cells = cellsOf(block, line, room);
        // Text after the last tab that wraps goes on at the indent, as Qt
        // sets it, not under its stop: the row holds what fits.
        TCell &last = cells.last();
        const int wrap = room > 0 && cells.size() > 1 && line.start + last.start > left + 0.5
                             ? wrapPosition(block, last.leadFrom, last.leadTo, room - last.start)
                             : -1;
        if (wrap >= 0)
            last.leadTo = wrap;
        for (const TCell &cell : cells)
            out += cellHtml(block, cell, room, runs);
        out += QStringLiteral("</tr></table>");
        if (wrap >= 0)
            out += QStringLiteral("<div>") + runs(wrap + 1, line.to) + QStringLiteral("</div>");
        line = TLine{line.to + 1, 0, left};
    }
    return out + QStringLiteral("</div>\n");
}

} // namespace qv::zirur
