// Reading row and cell definitions (see TableDefinitions.h).
#include "rtf/TableDefinitions.h"

#include "model/Units.h"

#include <algorithm>

namespace qv::zirur::rtf {

QTextFrameFormat::BorderStyle borderStyleOf(TKw kw) {
    switch (kw) {
    case TKw::K_brdrdb:
    case TKw::K_brdrtriple:
        return QTextFrameFormat::BorderStyle_Double;
    case TKw::K_brdrdot:
        return QTextFrameFormat::BorderStyle_Dotted;
    case TKw::K_brdrdash:
    case TKw::K_brdrdashsm:
    case TKw::K_brdrdashd:
    case TKw::K_brdrdashdd:
        return QTextFrameFormat::BorderStyle_Dashed;
    case TKw::K_brdrengrave:
        return QTextFrameFormat::BorderStyle_Groove;
    case TKw::K_brdremboss:
        return QTextFrameFormat::BorderStyle_Ridge;
    case TKw::K_brdrinset:
        return QTextFrameFormat::BorderStyle_Inset;
    case TKw::K_brdroutset:
        return QTextFrameFormat::BorderStyle_Outset;
    case TKw::K_brdrnone:
    case TKw::K_brdrnil:
    case TKw::K_brdrtbl:
        return QTextFrameFormat::BorderStyle_None;
    default:
        return QTextFrameFormat::BorderStyle_Solid;
    }
}

void TTableDefinitions::beginRow(int level) {
    FLevel = std::min(level, cMaxTableDepth);
    FRows[std::size_t(FLevel)] = TRowDef{};
    FCell = TCellDef{};
    FBorder = nullptr;
    if (FLevel == 1)
        FRowOpen = true;
}

void TTableDefinitions::word(TKw kw, int param, const QList<QColor> &colors) {
    switch (kw) {
    case TKw::K_trowd:
        break; // beginRow(), which needs the reader's level
    case TKw::K_trgaph:
    case TKw::K_trleft:
    case TKw::K_trrh:
    case TKw::K_trql:
    case TKw::K_trqc:
    case TKw::K_trqr:
    case TKw::K_trhdr:
    case TKw::K_trkeep:
    case TKw::K_trkeepfollow:
        rowWord(kw, param);
        break;
    case TKw::K_trpaddt:
    case TKw::K_trpaddl:
    case TKw::K_trpaddb:
    case TKw::K_trpaddr:
    case TKw::K_trpaddft:
    case TKw::K_trpaddfl:
    case TKw::K_trpaddfb:
    case TKw::K_trpaddfr:
        paddingWord(FRows[std::size_t(FLevel)].padding, kw, param);
        break;
    case TKw::K_clpadt:
    case TKw::K_clpadl:
    case TKw::K_clpadb:
    case TKw::K_clpadr:
    case TKw::K_clpadft:
    case TKw::K_clpadfl:
    case TKw::K_clpadfb:
    case TKw::K_clpadfr:
        paddingWord(FCell.padding, kw, param);
        break;
    case TKw::K_cellx:
    case TKw::K_clmgf:
    case TKw::K_clmrg:
    case TKw::K_clvmgf:
    case TKw::K_clvmrg:
    case TKw::K_clvertalt:
    case TKw::K_clvertalc:
    case TKw::K_clvertalb:
    case TKw::K_clcbpat:
    case TKw::K_clshdng:
        cellWord(kw, param, colors);
        break;
    default:
        borderWord(kw, param, colors);
        break;
    }
}

void TTableDefinitions::paddingWord(int (&padding)[4], TKw kw, int param) {
    // A side's value in twips, and its unit: 3 is twips, 0 says to ignore
    // the value (Word writes both, value first). Word writes a cell's left
    // padding as \clpadt and its top as \clpadl, and reads them so, as
    // LibreOffice does after it; the row's \trpadd* name their own sides.
    int side = 0;
    bool unit = false;
    switch (kw) {
    case TKw::K_trpaddft:
    case TKw::K_clpadfl:
        unit = true;
        [[fallthrough]];
    case TKw::K_trpaddt:
    case TKw::K_clpadl:
        side = 0;
        break;
    case TKw::K_trpaddfl:
    case TKw::K_clpadft:
        unit = true;
        [[fallthrough]];
    case TKw::K_trpaddl:
    case TKw::K_clpadt:
        side = 1;
        break;
    case TKw::K_trpaddfb:
    case TKw::K_clpadfb:
        unit = true;
        [[fallthrough]];
    case TKw::K_trpaddb:
    case TKw::K_clpadb:
        side = 2;
        break;
    default:
        unit = kw == TKw::K_trpaddfr || kw == TKw::K_clpadfr;
        side = 3;
        break;
    }
    if (!unit)
        padding[side] = std::clamp(param, 0, units::cTwipsPerInch);
    else if (param != 3)
        padding[side] = -1;
}

void TTableDefinitions::rowWord(TKw kw, int param) {
    TRowDef &row = FRows[std::size_t(FLevel)];
    switch (kw) {
    case TKw::K_trgaph:
        row.gapTwips = std::clamp(param, 0, units::cTwipsPerInch);
        break;
    case TKw::K_trleft:
        row.leftTwips = std::clamp(param, -units::cMaxTwips, units::cMaxTwips);
        break;
    case TKw::K_trrh:
        row.heightTwips = units::clampTwips(param);
        break;
    case TKw::K_trql:
        row.alignment = Qt::AlignLeft;
        break;
    case TKw::K_trqc:
        row.alignment = Qt::AlignHCenter;
        break;
    case TKw::K_trqr:
        row.alignment = Qt::AlignRight;
        break;
    case TKw::K_trhdr:
        row.header = true;
        break;
    case TKw::K_trkeep:
        row.keep = true;
        break;
    case TKw::K_trkeepfollow:
        row.keepFollow = true;
        break;
    default:
        break;
    }
}

void TTableDefinitions::cellWord(TKw kw, int param, const QList<QColor> &colors) {
    switch (kw) {
    case TKw::K_cellx: {
        TRowDef &row = FRows[std::size_t(FLevel)];
        // Cells may run past the page: a wide table is still laid out.
        FCell.rightTwips = std::clamp(param, -units::cMaxTwips, units::cMaxTwips * 4);
        if (row.cells.size() < cMaxTableColumns)
            row.cells.append(FCell);
        FCell = TCellDef{};
        FBorder = nullptr;
        break;
    }
    case TKw::K_clmgf:
        FCell.mergeFirst = true;
        break;
    case TKw::K_clmrg:
        FCell.merged = true;
        break;
    case TKw::K_clvmgf:
        FCell.vMergeFirst = true;
        break;
    case TKw::K_clvmrg:
        FCell.vMerged = true;
        break;
    case TKw::K_clvertalt:
        FCell.vertical = QTextCharFormat::AlignTop;
        FCell.hasVertical = true;
        break;
    case TKw::K_clvertalc:
        FCell.vertical = QTextCharFormat::AlignMiddle;
        FCell.hasVertical = true;
        break;
    case TKw::K_clvertalb:
        FCell.vertical = QTextCharFormat::AlignBottom;
        FCell.hasVertical = true;
        break;
    case TKw::K_clcbpat:
        if (param > 0 && param < colors.size() && colors[param].isValid())
            FCell.background = colors[param];
        break;
    case TKw::K_clshdng:
        // Shading without a pattern colour: that much black on white.
        if (!FCell.background.isValid() && param > 0) {
            const int grey = 255 - std::clamp(param, 0, 10000) * 255 / 10000;
            FCell.background = QColor(grey, grey, grey);
        }
        break;
    default:
        break;
    }
}

void TTableDefinitions::borderWord(TKw kw, int param, const QList<QColor> &colors) {
    switch (kw) {
    case TKw::K_clbrdrt:
        FBorder = &FCell.borders[0];
        break;
    case TKw::K_clbrdrl:
        FBorder = &FCell.borders[1];
        break;
    case TKw::K_clbrdrb:
        FBorder = &FCell.borders[2];
        break;
    case TKw::K_clbrdrr:
        FBorder = &FCell.borders[3];
        break;
    case TKw::K_trbrdrt:
    case TKw::K_trbrdrl:
    case TKw::K_trbrdrb:
    case TKw::K_trbrdrr:
    case TKw::K_trbrdrh:
    case TKw::K_trbrdrv: {
        const int side = kw == TKw::K_trbrdrt   ? 0
                         : kw == TKw::K_trbrdrl ? 1
                         : kw == TKw::K_trbrdrb ? 2
                         : kw == TKw::K_trbrdrr ? 3
                         : kw == TKw::K_trbrdrh ? 4
                                                : 5;
        FBorder = &FRows[std::size_t(FLevel)].borders[side];
        break;
    }
    case TKw::K_brdrs:
    case TKw::K_brdrth:
    case TKw::K_brdrdb:
    case TKw::K_brdrdot:
    case TKw::K_brdrdash:
    case TKw::K_brdrdashsm:
    case TKw::K_brdrdashd:
    case TKw::K_brdrdashdd:
    case TKw::K_brdrtriple:
    case TKw::K_brdrsh:
    case TKw::K_brdrengrave:
    case TKw::K_brdremboss:
    case TKw::K_brdrinset:
    case TKw::K_brdroutset:
    case TKw::K_brdrhair:
    case TKw::K_brdrwavy:
    case TKw::K_brdrnone:
    case TKw::K_brdrnil:
    case TKw::K_brdrtbl:
        if (FBorder) {
            FBorder->present = true;
            FBorder->style = borderStyleOf(kw);
            if (FBorder->widthPx <= 0)
                FBorder->widthPx = 1;
        }
        break;
    case TKw::K_brdrw:
        if (FBorder)
            FBorder->widthPx =
                std::max(0.5, units::pixelsFromTwips(std::clamp(param, 0, units::cTwipsPerInch)));
        break;
    case TKw::K_brdrcf:
        if (FBorder && param >= 0 && param < colors.size())
            FBorder->color = colors[param];
        break;
    default:
        break;
    }
}

} // namespace qv::zirur::rtf
