// The row and cell definitions being read (\trowd ... \cellx): one row
// definition per table level, the cell being defined and the border the
// next border words describe. A row's text takes the definition in force
// when the row ends.
#pragma once

#include "rtf/RtfKeywords.h"
#include "rtf/RtfRecord.h"

#include <QColor>
#include <QList>

#include <array>

namespace qv::zirur::rtf {

// The line style a border word (\brdrs, \brdrdb, ...) names.
QTextFrameFormat::BorderStyle borderStyleOf(TKw kw);

class TTableDefinitions {
public:
    TTableDefinitions() = default;
    // FBorder points into the definitions themselves.
    TTableDefinitions(const TTableDefinitions &) = delete;
    TTableDefinitions &operator=(const TTableDefinitions &) = delete;

    // \trowd: a new definition for the row at `level` (1: the outer table).
    void beginRow(int level);
    // The words that define rows, cells and their borders; colours are
    // numbers into `colors`.
    void word(TKw kw, int param, const QList<QColor> &colors);

    // The level the last \trowd defined.
    int level() const { return FLevel; }
    const TRowDef &row(int level) const { return FRows[std::size_t(level)]; }
    // Whether an outer row was defined and has not ended yet.
    bool rowOpen() const { return FRowOpen; }
    void endRow() { FRowOpen = false; }

private:
    void rowWord(TKw kw, int param);
    static void paddingWord(int (&padding)[4], TKw kw, int param);
    void cellWord(TKw kw, int param, const QList<QColor> &colors);
    void borderWord(TKw kw, int param, const QList<QColor> &colors);

    std::array<TRowDef, cMaxTableDepth + 1> FRows;
    int FLevel = 1;
    TCellDef FCell;
    TBorder *FBorder = nullptr;
    bool FRowOpen = false;
};

} // namespace qv::zirur::rtf
