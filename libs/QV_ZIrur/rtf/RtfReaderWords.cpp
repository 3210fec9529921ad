// The RTF reader's control words: word() finds the keyword and hands it to
// the function of its group (RtfKeywords.def names each word's group).
// Destinations and characters act wherever they stand; in a header table or
// a picture the words are that destination's; elsewhere they set the
// document, paragraph, character, page and table properties in force.
#include "model/Units.h"
#include "rtf/RtfReaderImpl.h"

#include <algorithm>

namespace qv::zirur::rtf {

// The reader finds leaders, sides and border lines by their place in
// RtfKeywords.def: these runs must stay together and in this order.
static_assert(int(TKw::K_tlmdot) - int(TKw::K_tldot) == cTabLeaderCount - 2);
static_assert(int(TKw::K_brdrr) - int(TKw::K_brdrt) == BorderRight - BorderTop);
static_assert(int(TKw::K_cfpat) - int(TKw::K_brdrt) == 10);
static_assert(int(TKw::K_brdrwavy) - int(TKw::K_brdrs) == 20);

namespace {

// Half a point: the width of a border line that names none.
constexpr int cDefaultBorderTwips = 10;

bool isBorderLineWord(TKw kw) {
    return kw >= TKw::K_brdrs && kw <= TKw::K_brdrwavy;
}

char16_t specialCharacter(TKw kw) {
    switch (kw) {
    case TKw::K_emdash:
        return u'\u2014';
    case TKw::K_endash:
        return u'\u2013';
    case TKw::K_bullet:
        return u'\u2022';
    case TKw::K_lquote:
        return u'\u2018';
    case TKw::K_rquote:
        return u'\u2019';
    case TKw::K_ldblquote:
        return u'\u201C';
    case TKw::K_rdblquote:
        return u'\u201D';
    case TKw::K_emspace:
        return u'\u2003';
    case TKw::K_enspace:
        return u'\u2002';
    case TKw::K_qmspace:
        return u'\u2005';
    case TKw::K_line:
    case TKw::K_lbr:
        return u'\u2028';
    case TKw::K_tab:
        return u'\t';
    case TKw::K_zwj:
        return u'\u200D';
    case TKw::K_zwnj:
        return u'\u200C';
    case TKw::K_zwbo:
        return u'\u200B';
    case TKw::K_zwnbo:
        return u'\uFEFF';
    default:
        return 0;
    }
}

} // namespace

void TRtfReader::word(const TRtfToken &token, bool starred) {
    const TKw kw = keyword(token.text);
    const TKwGroup group = groupOf(kw);
    switch (group) {
    case TKwGroup::Unknown:
        // RTF: a reader ignores the words it does not know, and skips the
        // destinations marked with \* that it does not know.
        if (starred)
            state().dest = TDest::Skip;
        return;
    case TKwGroup::HeaderDest:
        headerDestination(kw);
        return;
    case TKwGroup::InfoTime:
        infoTimeWord(kw, token.param);
        return;
    case TKwGroup::FieldDest:
        fieldDestination(kw, token.param);
        return;
    case TKwGroup::ShapeDest:
        shapeDestination(kw);
        return;
    case TKwGroup::FlowDest:
        flowDestination(kw);
        return;
    case TKwGroup::GroupDest:
        groupDestination(kw);
        return;
    case TKwGroup::SkipDest:
        state().dest = TDest::Skip;
        return;
    case TKwGroup::Special:
        specialWord(kw);
        return;
    default:
        break;
    }
    if (headerTableWord(kw, token.param))
        return;
    switch (group) {
    case TKwGroup::Document:
        documentWord(kw, token);
        break;
    case TKwGroup::Mark:
        markWord(kw);
        break;
    case TKwGroup::Paragraph:
        paragraphWord(kw, token);
        break;
    case TKwGroup::Character:
        characterWord(kw, token);
        break;
    case TKwGroup::Page:
        pageWord(kw, token.param, !token.hasParam || token.param != 0);
        break;
    case TKwGroup::TableDef:
        tableWord(kw, token.param);
        break;
    default:
        break; // the rest is read past
    }
}

bool TRtfReader::headerTableWord(TKw kw, int param) {
    // In these destinations every word is theirs; the others are read past.
    switch (state().dest) {
    case TDest::FontTable:
        if (FTables.fontTableWord(kw, param))
            FFormats.reset();
        return true;
    case TDest::ColorTable:
        FTables.colorWord(kw, param);
        return true;
    case TDest::ListTable:
        FTables.listTableWord(kw, param);
        return true;
    case TDest::Pn:
        FTables.pnWord(state().para.pn, kw, param);
        return true;
    case TDest::Pict:
        FPicture.picture.word(kw, param);
        return true;
    default:
        return false;
    }
}

void TRtfReader::specialWord(TKw kw) {
    if (kw == TKw::K_chftn) {
        if (state().dest == TDest::Body)
            addNoteMark();
        return;
    }
    addUnit(specialCharacter(kw));
}

void TRtfReader::documentWord(TKw kw, const TRtfToken &token) {
    const int p = token.param;
    switch (kw) {
    case TKw::K_ansicpg:
        if (p > 0)
            FTables.setDocumentCodePage(p);
        break;
    case TKw::K_ansi:
        FTables.setDocumentCodePage(1252);
        break;
    case TKw::K_mac:
        FTables.setDocumentCodePage(10000);
        break;
    case TKw::K_pc:
        FTables.setDocumentCodePage(437);
        break;
    case TKw::K_pca:
        FTables.setDocumentCodePage(850);
        break;
    case TKw::K_deff:
        FTables.setDefaultFont(p);
        FFormats.reset();
        break;
    case TKw::K_widowctrl:
        // For the whole document: every paragraph from here on.
        FWidowControl = true;
        touchPara();
        state().para.widowControl = true;
        break;
    case TKw::K_deftab:
        if (p > 0) {
            QTextOption option = FDocument->text()->defaultTextOption();
            option.setTabStopDistance(
                units::pixelsFromTwips(std::clamp(p, units::cTwipsPerPoint, units::cMaxTwips)));
            FDocument->text()->setDefaultTextOption(option);
        }
        break;
    case TKw::K_deflang:
        FSections.defaultLang = std::max(0, p);
        break;
    case TKw::K_expshrtn:
        FDocument->justifyBeforeLineBreaks = token.hasParam && p == 0;
        break;
    case TKw::K_uc:
        state().uc = std::clamp(token.hasParam ? p : 1, 0, 16);
        break;
    case TKw::K_u:
        if (token.hasParam) {
            const int code = p < 0 ? p + 65536 : p;
            addUnicode(code > 0xFFFF ? 0xFFFD : code);
            FSkip = state().uc;
        }
        break;
    default:
        break;
    }
}

void TRtfReader::markWord(TKw kw) {
    switch (kw) {
    case TKw::K_par:
        paragraphEnd();
        break;
    case TKw::K_page:
        pageBreak();
        break;
    case TKw::K_sect:
        sectionEnd();
        break;
    case TKw::K_cell:
        cellEnd(false);
        break;
    case TKw::K_nestcell:
        cellEnd(true);
        break;
    case TKw::K_row:
        rowEnd(false);
        break;
    case TKw::K_nestrow:
        rowEnd(true);
        break;
    default:
        break;
    }
}

void TRtfReader::paragraphWord(TKw kw, const TRtfToken &token) {
    const int p = token.param;
    const bool on = !token.hasParam || p != 0;
    if (kw == TKw::K_tqr || kw == TKw::K_tqc || kw == TKw::K_tqdec || kw == TKw::K_tx ||
        kw == TKw::K_tb || (kw >= TKw::K_tldot && kw <= TKw::K_tlmdot)) {
        tabWord(kw, p);
        return;
    }
    if (kw >= TKw::K_brdrt && kw <= TKw::K_cfpat) {
        paraBorderWord(kw, p);
        return;
    }
    touchPara();
    TParaState &para = state().para;
    switch (kw) {
    case TKw::K_pard:
        para = TParaState{};
        para.version = ++FVersion;
        state().paraBorderSides = 0;
        para.widowControl = FWidowControl;
        break;
    case TKw::K_ql:
    case TKw::K_qd:
        para.alignment = Qt::AlignLeft;
        break;
    case TKw::K_qc:
        para.alignment = Qt::AlignHCenter;
        break;
    case TKw::K_qr:
        para.alignment = Qt::AlignRight;
        break;
    case TKw::K_qj:
        para.alignment = Qt::AlignJustify;
        break;
    case TKw::K_li:
        para.left = units::clampTwips(p);
        break;
    case TKw::K_ri:
        para.right = units::clampTwips(p);
        break;
    case TKw::K_fi:
        para.first = units::clampTwips(p);
        break;
    case TKw::K_sb:
        para.before = std::max(0, units::clampTwips(p));
        break;
    case TKw::K_sa:
        para.after = std::max(0, units::clampTwips(p));
        break;
    case TKw::K_sl:
        para.line = units::clampTwips(p);
        break;
    case TKw::K_slmult:
        para.lineMultiple = on;
        break;
    case TKw::K_intbl:
        para.inTable = true;
        break;
    case TKw::K_itap:
        para.tableLevel = std::clamp(p, 0, cMaxTableDepth);
        break;
    case TKw::K_ls:
        para.list = std::max(0, p);
        break;
    case TKw::K_ilvl:
        para.listLevel = std::clamp(p, 0, 8);
        break;
    case TKw::K_pagebb:
        para.pageBreakBefore = on;
        break;
    case TKw::K_keepn:
        para.keepNext = on;
        break;
    case TKw::K_widctlpar:
    case TKw::K_nowidctlpar:
        para.widowControl = kw == TKw::K_widctlpar;
        break;
    case TKw::K_sbauto:
        para.beforeAuto = on;
        break;
    case TKw::K_saauto:
        para.afterAuto = on;
        break;
    case TKw::K_s:
        para.style = std::max(0, p);
        break;
    case TKw::K_contextualspace:
        para.contextual = on;
        break;
    default:
        break;
    }
}

void TRtfReader::tabWord(TKw kw, int param) {
    // \tqr, \tqc, \tqdec: the kind of the tab stop the next \tx sets.
    switch (kw) {
    case TKw::K_tqr:
        FTabType = QTextOption::RightTab;
        return;
    case TKw::K_tqc:
        FTabType = QTextOption::CenterTab;
        return;
    case TKw::K_tqdec:
        FTabType = QTextOption::DelimiterTab;
        return;
    case TKw::K_tldot:
    case TKw::K_tlhyph:
    case TKw::K_tlul:
    case TKw::K_tlth:
    case TKw::K_tleq:
    case TKw::K_tlmdot:
        // In the order of TTabLeader, as RtfKeywords.def lists them.
        FTabLeader = static_cast<TTabLeader>(int(kw) - int(TKw::K_tldot) + 1);
        return;
    default:
        break;
    }
    touchPara();
    TParaState &para = state().para;
    if (para.tabs.size() < 64) {
        QTextOption::Tab tab(
            units::pixelsFromTwips(std::clamp(param, 0, units::cMaxTwips)), FTabType,
            FTabType == QTextOption::DelimiterTab ? QChar(QLatin1Char('.')) : QChar());
        para.tabs.append(tab);
        para.tabLeaders.resize(para.tabs.size() - 1, TTabLeader::None);
        para.tabLeaders.append(FTabLeader);
    }
    FTabType = QTextOption::LeftTab;
    FTabLeader = TTabLeader::None;
}

void TRtfReader::paraBorderWord(TKw kw, int param) {
    touchPara();
    TParaState &para = state().para;
    const QList<QColor> &colors = FTables.colors();
    switch (kw) {
    case TKw::K_brdrt:
    case TKw::K_brdrl:
    case TKw::K_brdrb:
    case TKw::K_brdrr: {
        // In the order of TBorderSide, as RtfKeywords.def lists them.
        const int side = int(kw) - int(TKw::K_brdrt);
        state().paraBorderSides = 1u << side;
        para.borders[std::size_t(side)] = TParaBorder{};
        break;
    }
    case TKw::K_box:
        state().paraBorderSides = 0xF;
        para.borders = TParaBorders{};
        break;
    case TKw::K_brdrbtw:
    case TKw::K_brdrbar:
        // Lines between paragraphs and beside them: their words are read past.
        state().paraBorderSides = 0x10;
        break;
    case TKw::K_brsp:
        for (TParaBorder *border : paraBordersInForce())
            border->spacePx = units::pixelsFromTwips(std::clamp(param, 0, units::cTwipsPerInch));
        break;
    case TKw::K_shading:
        para.shading = std::clamp(param, 0, 10000);
        break;
    case TKw::K_cbpat:
        para.shadingBack = param > 0 && param < colors.size() ? param : 0;
        break;
    case TKw::K_cfpat:
        para.shadingFore = param > 0 && param < colors.size() ? param : 0;
        break;
    default:
        break;
    }
}

void TRtfReader::characterWord(TKw kw, const TRtfToken &token) {
    const int p = token.param;
    const bool on = !token.hasParam || p != 0;
    TCharState &chr = state().chr;
    switch (kw) {
    case TKw::K_plain: {
        const TCharState old = chr;
        chr = TCharState{};
        chr.mergeField = old.mergeField;
        chr.linkField = old.linkField;
        break;
    }
    case TKw::K_b:
        chr.bold = on;
        break;
    case TKw::K_i:
        chr.italic = on;
        break;
    case TKw::K_ul:
    case TKw::K_uld:
    case TKw::K_uldb:
    case TKw::K_uldash:
    case TKw::K_uldashd:
    case TKw::K_uldashdd:
    case TKw::K_ulw:
    case TKw::K_ulwave:
    case TKw::K_ulhwave:
    case TKw::K_ululdbwave:
    case TKw::K_ulth:
    case TKw::K_ulthd:
    case TKw::K_ulthdash:
        chr.underline = on;
        break;
    case TKw::K_ulnone:
        chr.underline = false;
        break;
    case TKw::K_strike:
    case TKw::K_striked:
        chr.strike = on;
        break;
    case TKw::K_caps:
        chr.caps = on;
        break;
    case TKw::K_scaps:
        chr.smallCaps = on;
        break;
    case TKw::K_v:
        chr.hidden = on;
        break;
    case TKw::K_super:
        chr.vertical = 1;
        break;
    case TKw::K_sub:
        chr.vertical = 2;
        break;
    case TKw::K_nosupersub:
        chr.vertical = 0;
        break;
    case TKw::K_up:
        chr.vertical = token.hasParam && p == 0 ? 0 : 1;
        break;
    case TKw::K_dn:
        chr.vertical = token.hasParam && p == 0 ? 0 : 2;
        break;
    case TKw::K_f:
        chr.font = p;
        break;
    case TKw::K_lang:
        // Kept by the group, not the run: only fields read it.
        state().lang = std::max(0, p);
        break;
    case TKw::K_fs:
        chr.halfPoints = std::clamp(token.hasParam ? p : 24, 2, 3276);
        break;
    case TKw::K_cf:
        chr.color = std::max(0, p);
        break;
    case TKw::K_cb:
    case TKw::K_highlight:
    case TKw::K_chcbpat:
        chr.highlight = std::max(0, p);
        break;
    default:
        break;
    }
}

void TRtfReader::sectionEnd() {
    // \sect ends the paragraph it stands in; straight after a paragraph mark
    // it adds no empty one, which a continuous section would show as a line
    // (Word and LibreOffice read "\par\sect" as one paragraph end).
    if (state().dest == TDest::Body) {
        flushRun();
        if (!FParagraphEmpty || !sink().endsWithParagraph())
            paragraphEnd();
    }
    // In a header or footer (or an instruction) \sect only ends the paragraph.
    if (state().flow != 0 || state().dest != TDest::Body)
        return;
    finishSection();
    ++FSections.count;
    if (FSections.count <= cMaxSections) {
        FDocument->sections.emplace_back();
        FDocument->sections.back().page = FSections.defaults;
    }
    FSections.breakPending = true;
}

void TRtfReader::finishSection() {
    TPageSetup &page = section().page;
    if (FSections.landscape && page.sizePt.width() < page.sizePt.height())
        page.sizePt.transpose();
    FSections.landscape = false;
}

// The words of the section being read: how it starts, whether it has a title
// page, its orientation; false for the others.
bool TRtfReader::sectionWord(TKw kw, bool on) {
    const bool later = !FDocument->sections.empty();
    const auto start = [&](TSectionStart value, bool noPageBreak) {
        FSections.noPageBreak = noPageBreak;
        if (later)
            FDocument->sections.back().start = value;
    };
    switch (kw) {
    case TKw::K_sbknone:
    case TKw::K_sbkcol:
        start(kw == TKw::K_sbknone ? TSectionStart::Continuous : TSectionStart::NewPage, true);
        return true;
    case TKw::K_sbkpage:
        start(TSectionStart::NewPage, false);
        return true;
    case TKw::K_sbkeven:
        start(TSectionStart::EvenPage, false);
        return true;
    case TKw::K_sbkodd:
        start(TSectionStart::OddPage, false);
        return true;
    case TKw::K_sectd:
        start(TSectionStart::NewPage, false);
        section().page = FSections.defaults;
        section().titlePage = false;
        section().numbering = {};
        FSections.landscape = false;
        return true;
    case TKw::K_titlepg:
        section().titlePage = on;
        return true;
    case TKw::K_facingp:
        FDocument->facingPages = on;
        return true;
    case TKw::K_lndscpsxn:
    case TKw::K_landscape:
        FSections.landscape = on;
        return true;
    default:
        return false;
    }
}

// The words of how the section being read numbers its pages.
bool TRtfReader::numberingWord(TKw kw, int param) {
    TPageNumbering &numbering = section().numbering;
    switch (kw) {
    case TKw::K_pgnstarts:
        numbering.start = std::clamp(param, 0, cMaxPageNumber);
        return true;
    case TKw::K_pgnrestart:
    case TKw::K_pgncont:
        numbering.restart = kw == TKw::K_pgnrestart;
        return true;
    case TKw::K_pgndec:
        numbering.format = TPageNumberFormat::Decimal;
        return true;
    case TKw::K_pgnucrm:
        numbering.format = TPageNumberFormat::UpperRoman;
        return true;
    case TKw::K_pgnlcrm:
        numbering.format = TPageNumberFormat::LowerRoman;
        return true;
    case TKw::K_pgnucltr:
        numbering.format = TPageNumberFormat::UpperLetter;
        return true;
    case TKw::K_pgnlcltr:
        numbering.format = TPageNumberFormat::LowerLetter;
        return true;
    default:
        return false;
    }
}

void TRtfReader::pageWord(TKw kw, int param, bool on) {
    // A header, footer or note is the section's content, not its setup: a
    // \sectd there (Word writes one after a field) would reset the title
    // page and the distances of the section it sits in.
    if (state().flow != 0)
        return;
    if (sectionWord(kw, on) || numberingWord(kw, param))
        return;
    // Twips. A margin may take up to half the largest page.
    const qreal paper =
        units::pointsFromTwips(std::clamp(param, units::cTwipsPerInch, units::cMaxTwips));
    const qreal margin = units::pointsFromTwips(std::clamp(param, 0, units::cMaxTwips / 2));
    // The document's words set what \sectd restores, and the first section
    // while it is read; a section's own words set that section.
    const bool ofDocument = kw == TKw::K_paperw || kw == TKw::K_paperh || kw == TKw::K_margl ||
                            kw == TKw::K_margr || kw == TKw::K_margt || kw == TKw::K_margb;
    TPageSetup *pages[2] = {&section().page, nullptr};
    if (ofDocument) {
        pages[0] = &FSections.defaults;
        if (FDocument->sections.empty())
            pages[1] = &FDocument->page;
    }
    // \headery and \footery are the section's own: \sectd puts back the
    // default half inch even after a document-level one, as Word and
    // LibreOffice read them.
    for (TPageSetup *page : pages) {
        if (!page)
            continue;
        switch (kw) {
        case TKw::K_paperw:
        case TKw::K_pgwsxn:
            page->sizePt.setWidth(paper);
            break;
        case TKw::K_paperh:
        case TKw::K_pghsxn:
            page->sizePt.setHeight(paper);
            break;
        case TKw::K_margl:
        case TKw::K_marglsxn:
            page->marginsPt.setLeft(margin);
            break;
        case TKw::K_margr:
        case TKw::K_margrsxn:
            page->marginsPt.setRight(margin);
            break;
        case TKw::K_margt:
        case TKw::K_margtsxn:
            page->marginsPt.setTop(margin);
            break;
        case TKw::K_margb:
        case TKw::K_margbsxn:
            page->marginsPt.setBottom(margin);
            break;
        case TKw::K_headery:
            page->headerPt = margin;
            break;
        case TKw::K_footery:
            page->footerPt = margin;
            break;
        default:
            break;
        }
    }
}

QList<TParaBorder *> TRtfReader::paraBordersInForce() {
    QList<TParaBorder *> borders;
    for (const TBorderSide side : cBorderSides)
        if (state().paraBorderSides & (1u << side))
            borders.append(&state().para.borders[std::size_t(side)]);
    return borders;
}

void TRtfReader::paraBorderLineWord(TKw kw, int param) {
    touchPara();
    const QList<QColor> &colors = FTables.colors();
    for (TParaBorder *border : paraBordersInForce()) {
        if (kw == TKw::K_brdrw) {
            border->widthPx =
                units::pixelsFromTwips(std::clamp(param, 1, units::cTwipsPerInch / 4));
        } else if (kw == TKw::K_brdrcf) {
            if (param > 0 && param < colors.size())
                border->color = colors[param];
        } else {
            border->style = borderStyleOf(kw);
            if (border->widthPx <= 0)
                border->widthPx = units::pixelsFromTwips(cDefaultBorderTwips);
        }
    }
}

void TRtfReader::tableWord(TKw kw, int param) {
    if (state().paraBorderSides != 0 && isBorderLineWord(kw)) {
        paraBorderLineWord(kw, param);
        return;
    }
    state().paraBorderSides = 0;
    if (kw == TKw::K_trowd) {
        const int level = state().nestProps ? std::clamp(paragraphLevel(), 2,
                                                         std::max(2, int(flow().tables.size())))
                                            : 1;
        FTableDefs.beginRow(level);
        return;
    }
    FTableDefs.word(kw, param, FTables.colors());
}

} // namespace qv::zirur::rtf
