// Lengths of the document model and the units files count them in.
//
// The model measures in pixels of 1/96 inch (Qt's text document unit) and
// font sizes in points; page setup is kept in points. RTF counts twips
// (1/1440 inch) and font sizes in half-points; drawing formats count EMUs
// (1/914400 inch).
//
// Paragraph indents are the exception: a block's left and right margin and
// its first-line indent (and the list item indents kept beside them) are in
// layout units of 1/720 inch. Qt scales every other length of a text to the
// device it lays the text out on, but applies these three as they are, in
// device units; the PDF and the editor both lay text out at 720 dpi, so
// indents kept in that unit land where the author put them in both, without
// a copy of the document to scale. Files and HTML keep their own units: the
// readers and writers convert.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace qv::zirur::units {

inline constexpr int cTwipsPerInch = 1440;
inline constexpr int cTwipsPerPoint = 20;
inline constexpr int cTwipsPerPixel = cTwipsPerInch / 96; // 15
inline constexpr int cEmusPerTwip = 635;
// The PDF and the editor both lay text out at 720 dpi, ten device units per
// point: fine enough that hinting and rounding do not show, small enough for
// Qt's fixed-point layout.
inline constexpr int cLayoutDpi = 720;
inline constexpr int cTwipsPerLayoutUnit = cTwipsPerInch / cLayoutDpi; // 2
inline constexpr qreal cLayoutUnitsPerPixel = cLayoutDpi / 96.0;       // 7.5

// The largest length a reader accepts, 22 inches: larger values in a file
// are clamped to it, so layout never meets absurd sizes.
inline constexpr int cMaxTwips = 22 * cTwipsPerInch; // 31680

// A length read from a file, in the range a reader accepts.
constexpr int clampTwips(int twips) {
    return std::clamp(twips, -cMaxTwips, cMaxTwips);
}

constexpr qreal pixelsFromTwips(int twips) {
    return twips / qreal(cTwipsPerPixel);
}

constexpr qreal layoutUnitsFromTwips(int twips) {
    return twips / qreal(cTwipsPerLayoutUnit);
}

constexpr qreal layoutUnitsFromPixels(qreal pixels) {
    return pixels * cLayoutUnitsPerPixel;
}

constexpr qreal pixelsFromLayoutUnits(qreal layoutUnits) {
    return layoutUnits / cLayoutUnitsPerPixel;
}

constexpr qreal pointsFromTwips(int twips) {
    return twips / qreal(cTwipsPerPoint);
}

constexpr qreal pointsFromHalfPoints(int halfPoints) {
    return halfPoints / 2.0;
}

constexpr int twipsFromEmus(qint64 emus) {
    return int(emus / cEmusPerTwip);
}

inline int twipsFromPixels(qreal pixels) {
    return static_cast<int>(std::lround(pixels * cTwipsPerPixel));
}

inline int twipsFromLayoutUnits(qreal layoutUnits) {
    return static_cast<int>(std::lround(layoutUnits * cTwipsPerLayoutUnit));
}

inline int twipsFromPoints(qreal points) {
    return static_cast<int>(std::lround(points * cTwipsPerPoint));
}

inline int halfPointsFromPoints(qreal points) {
    return static_cast<int>(std::lround(points * 2));
}

} // namespace qv::zirur::units
