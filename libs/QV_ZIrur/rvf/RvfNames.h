// The names and constants the native Editor Format's writer and reader share:
// the header line, the version, the words that stand for Qt's enumerations and
// how a number is spelled. One table per enumeration, so the two sides cannot
// drift apart.
#pragma once

#include "model/ZDocument.h"
#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <QTextOption>

#include <span>

namespace qv::zirur {

// Each file is written in the lowest version that holds all it says, so
// readers of an earlier version still read it: version 4 for a list's first
// number, list items' own indents and lines before a manual break that are
// not widened; version 3 for sections, headers for first or left pages,
// header distances, page numbering, computed fields or the document's
// dates; version 2 otherwise.
inline constexpr int cRvfVersion = 4;
inline constexpr int cRvfSectionsVersion = 3;
inline constexpr int cRvfPlainVersion = 2;

// The first line is "QVRVF <version>".
inline const QByteArray cRvfMagic = QByteArrayLiteral("QVRVF");

struct TRvfName {
    const char *name;
    int value;
};

inline constexpr TRvfName cRvfListStyles[] = {
    {"disc", QTextListFormat::ListDisc},
    {"circle", QTextListFormat::ListCircle},
    {"square", QTextListFormat::ListSquare},
    {"decimal", QTextListFormat::ListDecimal},
    {"lower-alpha", QTextListFormat::ListLowerAlpha},
    {"upper-alpha", QTextListFormat::ListUpperAlpha},
    {"lower-roman", QTextListFormat::ListLowerRoman},
    {"upper-roman", QTextListFormat::ListUpperRoman},
};

inline constexpr TRvfName cRvfBorderStyles[] = {
    {"none", QTextFrameFormat::BorderStyle_None},
    {"solid", QTextFrameFormat::BorderStyle_Solid},
    {"dotted", QTextFrameFormat::BorderStyle_Dotted},
    {"dashed", QTextFrameFormat::BorderStyle_Dashed},
    {"double", QTextFrameFormat::BorderStyle_Double},
    {"groove", QTextFrameFormat::BorderStyle_Groove},
    {"ridge", QTextFrameFormat::BorderStyle_Ridge},
    {"inset", QTextFrameFormat::BorderStyle_Inset},
    {"outset", QTextFrameFormat::BorderStyle_Outset},
    {"dot-dash", QTextFrameFormat::BorderStyle_DotDash},
    {"dot-dot-dash", QTextFrameFormat::BorderStyle_DotDotDash},
};

inline constexpr TRvfName cRvfLineHeightTypes[] = {
    {"proportional", QTextBlockFormat::ProportionalHeight},
    {"fixed", QTextBlockFormat::FixedHeight},
    {"minimum", QTextBlockFormat::MinimumHeight},
    {"distance", QTextBlockFormat::LineDistanceHeight},
};

inline constexpr TRvfName cRvfTabTypes[] = {
    {"left", QTextOption::LeftTab},
    {"right", QTextOption::RightTab},
    {"center", QTextOption::CenterTab},
    {"delimiter", QTextOption::DelimiterTab},
};

// Index: TTabLeader.
inline constexpr TRvfName cRvfTabLeaders[] = {
    {"none", 0},  {"dot", 1},   {"hyphen", 2},     {"underline", 3},
    {"thick", 4}, {"equal", 5}, {"middle-dot", 6},
};

// Of paragraph borders, in TBorderSide order.
inline constexpr const char *cRvfBorderSides[] = {"top", "left", "bottom", "right"};

inline constexpr TRvfName cRvfSectionStarts[] = {
    {"new-page", int(TSectionStart::NewPage)},
    {"continuous", int(TSectionStart::Continuous)},
    {"even-page", int(TSectionStart::EvenPage)},
    {"odd-page", int(TSectionStart::OddPage)},
};

// Index: TPageNumberFormat.
inline constexpr TRvfName cRvfPageNumberFormats[] = {
    {"decimal", int(TPageNumberFormat::Decimal)},
    {"upper-roman", int(TPageNumberFormat::UpperRoman)},
    {"lower-roman", int(TPageNumberFormat::LowerRoman)},
    {"upper-letter", int(TPageNumberFormat::UpperLetter)},
    {"lower-letter", int(TPageNumberFormat::LowerLetter)},
};

// The lines of what a document says of itself (title, author, its dates):
// each at most once, before the first paragraph. The dates are version 3.
inline constexpr const char *cRvfInfoLines[] = {"title", "author", "created", "saved"};

// A document's date as written ("2024-03-05T10:30:00", local time), and
// read back; invalid for any other text.
QString rvfDateTimeText(const QDateTime &when);
QDateTime rvfDateTime(const QString &text);

// The word for value; the table's first word when none matches.
QString rvfNameOf(std::span<const TRvfName> names, int value);
// The value of name; *ok tells whether the table has it.
int rvfValueOf(std::span<const TRvfName> names, const QString &name, bool *ok);
// "a, b, c": the words an error message offers.
QString rvfNamesList(std::span<const TRvfName> names);

// Numbers as short as they can be while reading back to the same value.
QString rvfNumber(qreal value);
// A paragraph indent, kept in layout units (model/Units.h), in the file's
// pixels: the number it was read from, so that a file saved again is the same.
QString rvfIndent(qreal layoutUnits);
// The indent a file's pixels give, in layout units.
qreal rvfIndentValue(qreal pixels);

} // namespace qv::zirur
