// What one document may claim, in one place. Both readers count against
// these limits while they read and refuse a file that asks for more, naming
// the limit and the byte where it was crossed. The values leave real letters
// and reports far below them, and keep loading, filling and saving (PDF and
// HTML) any document they accept inside 512 MB and a few seconds.
#pragma once

#include <QString>

namespace qv::zirur {

// Text of a document in UTF-16 units, all flows together: about 700 dense
// pages, whose PDF takes a few seconds to lay out and write.
inline constexpr qint64 cMaxTextChars = 2'000'000;
// Table cells of a document, all tables together, counted on the grid they
// are laid out on: Qt lays out and draws a cell of a paged document in 0.2
// to 0.3 ms, so this many take a few seconds; a 40-page table of 8 columns
// has 13,000.
inline constexpr qint64 cMaxTableCells = 15'000;
// Decoded picture pixels of a document, a picture used twice counted once:
// each costs 4 bytes shown and again while the PDF is written; 24 million
// are three full A4 pages scanned at 300 dpi.
inline constexpr qint64 cMaxPicturePixels = 24'000'000;
// Work of merging cells in the native format, in cells visited: each merge
// costs Qt a pass over its table.
inline constexpr qint64 cMaxMergeWork = 20'000'000;
// One field instruction: citation managers' fields, the longest real ones,
// hold some KB of data.
inline constexpr qsizetype cMaxFieldInstructionChars = 256 * 1024;
// Title and author: metadata of a line, not a chapter.
inline constexpr qsizetype cMaxTitleChars = 4096;
// RTF groups inside each other: real files nest a few dozen deep.
inline constexpr int cMaxRtfDepth = 1000;
// Tables inside table cells (RTF \itap is clamped to it, the native format
// refuses more): each level multiplies the layout's work.
inline constexpr int cMaxTableDepth = 16;

// The reason a reader gives for a document that claims more than a limit,
// e.g. "more table cells than the limit of 100000".
inline QString overBudget(const char *what, qint64 limit) {
    return QStringLiteral("more %1 than the limit of %2").arg(QLatin1String(what)).arg(limit);
}

} // namespace qv::zirur
