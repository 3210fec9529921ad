// What a paragraph shows beside its text that Qt's block format has no slot
// for: the leader of each tab stop and the border on each side. Both are user
// properties of the block format, so they travel with the paragraph while it
// is edited, copied or saved; the painter (DecorPainter) draws them. Shading
// is Qt's own block background.
#pragma once

#include <QColor>
#include <QList>
#include <QTextBlockFormat>
#include <QTextFrameFormat>

#include <array>

namespace qv::zirur {

// What fills the space a tab jumps over.
enum class TTabLeader : unsigned char { None, Dot, Hyphen, Underline, Thick, Equal, MiddleDot };
inline constexpr int cTabLeaderCount = 7;

enum TDecorProperty : int {
    // One character per tab stop of the block format, '0' + the leader; absent
    // when no stop has one.
    TabLeadersProperty = QTextFormat::UserProperty + 0x5200,
    // Four properties per side (top, left, bottom, right): style, width, colour, space.
    ParaBorderProperty = QTextFormat::UserProperty + 0x5210,
};

enum TBorderSide : int { BorderTop, BorderLeft, BorderBottom, BorderRight };
inline constexpr std::array<TBorderSide, 4> cBorderSides{BorderTop, BorderLeft, BorderBottom,
                                                         BorderRight};

// One side of a paragraph's border, in the model's pixels (1/96 inch). The
// space lies between the text and the line.
struct TParaBorder {
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    qreal widthPx = 0;
    QColor color; // invalid: the text colour, black
    qreal spacePx = 0;
    bool present() const { return style != QTextFrameFormat::BorderStyle_None && widthPx > 0; }
    bool operator==(const TParaBorder &) const = default;
};
using TParaBorders = std::array<TParaBorder, 4>;

// The leader of each tab stop, as many as the format has stops.
QList<TTabLeader> tabLeaders(const QTextBlockFormat &format);
void setTabLeaders(QTextBlockFormat &format, const QList<TTabLeader> &leaders);

TParaBorders paraBorders(const QTextBlockFormat &format);
void setParaBorders(QTextBlockFormat &format, const TParaBorders &borders);
bool hasParaBorders(const QTextBlockFormat &format);

} // namespace qv::zirur
