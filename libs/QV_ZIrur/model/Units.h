// Lengths of the document model and the units files count them in.
//
// The model measures in pixels of 1/96 inch (Qt's text document unit) and
// font sizes in points; page setup is kept in points. RTF counts twips
// (1/1440 inch) and font sizes in half-points; drawing formats count EMUs
// (1/914400 inch).
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace qv::zirur::units {

inline constexpr int cTwipsPerInch = 1440;
inline constexpr int cTwipsPerPoint = 20;
inline constexpr int cTwipsPerPixel = cTwipsPerInch / 96; // 15
inline constexpr int cEmusPerTwip = 635;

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

inline int twipsFromPoints(qreal points) {
    return static_cast<int>(std::lround(points * cTwipsPerPoint));
}

inline int halfPointsFromPoints(qreal points) {
    return static_cast<int>(std::lround(points * 2));
}

} // namespace qv::zirur::units
