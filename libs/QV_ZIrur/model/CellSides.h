// The four sides of a table cell and the format properties each one has, so
// the writers go through a cell's borders and paddings from one table.
#pragma once

#include <QTextFormat>

namespace qv::zirur {

struct TCellSide {
    const char *name; // "top", "left", "bottom", "right"
    QTextFormat::Property width, style, brush, padding;
};

// Top, left, bottom, right: the order RTF and the native format use.
inline constexpr TCellSide cCellSides[] = {
    {"top", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
     QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding},
    {"left", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
     QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding},
    {"bottom", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
     QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
    {"right", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
     QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding},
};

// On each cell of a row whose height is set (RTF \trrh), in pixels: the
// row's least height, or its exact height when negative. Qt's table has no
// row height; the PDF writer (PdfTableLayout) and HTML honour it.
inline constexpr int RowHeightProperty = QTextFormat::UserProperty + 0x5400;

// On each cell of a row that a page break must not split (RTF \trkeep), and
// of a row that stays on the page of the next row (\trkeepfollow): true.
// The PDF writer moves such a row to the next page (PdfKeptRows).
inline constexpr int RowKeepTogetherProperty = QTextFormat::UserProperty + 0x5402;
inline constexpr int RowKeepWithNextProperty = QTextFormat::UserProperty + 0x5403;

// Top, right, bottom, left: the order of CSS shorthands such as padding.
inline constexpr const TCellSide *cCssCellSides[] = {&cCellSides[0], &cCellSides[3], &cCellSides[2],
                                                     &cCellSides[1]};

} // namespace qv::zirur
