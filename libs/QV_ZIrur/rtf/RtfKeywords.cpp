#include "rtf/RtfKeywords.h"

#include <array>
#include <cstring>

namespace qv::zirur::rtf {

namespace {

struct TEntry {
    const char *name;
    TKw kw;
};

constexpr TEntry cEntries[] = {{"rtf", TKw::K_rtf},
                               {"ansi", TKw::K_ansi},
                               {"mac", TKw::K_mac},
                               {"pc", TKw::K_pc},
                               {"pca", TKw::K_pca},
                               {"ansicpg", TKw::K_ansicpg},
                               {"deff", TKw::K_deff},
                               {"uc", TKw::K_uc},
                               {"u", TKw::K_u},
                               {"upr", TKw::K_upr},
                               {"ud", TKw::K_ud},
                               {"par", TKw::K_par},
                               {"sect", TKw::K_sect},
                               {"page", TKw::K_page},
                               {"line", TKw::K_line},
                               {"lbr", TKw::K_lbr},
                               {"tab", TKw::K_tab},
                               {"cell", TKw::K_cell},
                               {"nestcell", TKw::K_nestcell},
                               {"row", TKw::K_row},
                               {"nestrow", TKw::K_nestrow},
                               {"emdash", TKw::K_emdash},
                               {"endash", TKw::K_endash},
                               {"bullet", TKw::K_bullet},
                               {"lquote", TKw::K_lquote},
                               {"rquote", TKw::K_rquote},
                               {"ldblquote", TKw::K_ldblquote},
                               {"rdblquote", TKw::K_rdblquote},
                               {"emspace", TKw::K_emspace},
                               {"enspace", TKw::K_enspace},
                               {"qmspace", TKw::K_qmspace},
                               {"zwj", TKw::K_zwj},
                               {"zwnj", TKw::K_zwnj},
                               {"zwbo", TKw::K_zwbo},
                               {"zwnbo", TKw::K_zwnbo},
                               {"ltrmark", TKw::K_ltrmark},
                               {"rtlmark", TKw::K_rtlmark},
                               {"chftn", TKw::K_chftn},
                               {"pard", TKw::K_pard},
                               {"plain", TKw::K_plain},
                               {"ql", TKw::K_ql},
                               {"qc", TKw::K_qc},
                               {"qr", TKw::K_qr},
                               {"qj", TKw::K_qj},
                               {"qd", TKw::K_qd},
                               {"li", TKw::K_li},
                               {"ri", TKw::K_ri},
                               {"fi", TKw::K_fi},
                               {"lin", TKw::K_lin},
                               {"rin", TKw::K_rin},
                               {"sb", TKw::K_sb},
                               {"sa", TKw::K_sa},
                               {"sl", TKw::K_sl},
                               {"slmult", TKw::K_slmult},
                               {"intbl", TKw::K_intbl},
                               {"itap", TKw::K_itap},
                               {"ls", TKw::K_ls},
                               {"ilvl", TKw::K_ilvl},
                               {"pagebb", TKw::K_pagebb},
                               {"keepn", TKw::K_keepn},
                               {"tx", TKw::K_tx},
                               {"tb", TKw::K_tb},
                               {"tqr", TKw::K_tqr},
                               {"tqc", TKw::K_tqc},
                               {"tqdec", TKw::K_tqdec},
                               {"tldot", TKw::K_tldot},
                               {"tlhyph", TKw::K_tlhyph},
                               {"tlul", TKw::K_tlul},
                               {"tlth", TKw::K_tlth},
                               {"tleq", TKw::K_tleq},
                               {"tlmdot", TKw::K_tlmdot},
                               {"b", TKw::K_b},
                               {"i", TKw::K_i},
                               {"ul", TKw::K_ul},
                               {"uld", TKw::K_uld},
                               {"uldb", TKw::K_uldb},
                               {"uldash", TKw::K_uldash},
                               {"uldashd", TKw::K_uldashd},
                               {"uldashdd", TKw::K_uldashdd},
                               {"ulw", TKw::K_ulw},
                               {"ulwave", TKw::K_ulwave},
                               {"ulhwave", TKw::K_ulhwave},
                               {"ululdbwave", TKw::K_ululdbwave},
                               {"ulth", TKw::K_ulth},
                               {"ulthd", TKw::K_ulthd},
                               {"ulthdash", TKw::K_ulthdash},
                               {"ulnone", TKw::K_ulnone},
                               {"strike", TKw::K_strike},
                               {"striked", TKw::K_striked},
                               {"caps", TKw::K_caps},
                               {"scaps", TKw::K_scaps},
                               {"v", TKw::K_v},
                               {"super", TKw::K_super},
                               {"sub", TKw::K_sub},
                               {"nosupersub", TKw::K_nosupersub},
                               {"up", TKw::K_up},
                               {"dn", TKw::K_dn},
                               {"f", TKw::K_f},
                               {"fs", TKw::K_fs},
                               {"cf", TKw::K_cf},
                               {"cb", TKw::K_cb},
                               {"highlight", TKw::K_highlight},
                               {"chcbpat", TKw::K_chcbpat},
                               {"fcharset", TKw::K_fcharset},
                               {"cpg", TKw::K_cpg},
                               {"red", TKw::K_red},
                               {"green", TKw::K_green},
                               {"blue", TKw::K_blue},
                               {"fonttbl", TKw::K_fonttbl},
                               {"colortbl", TKw::K_colortbl},
                               {"stylesheet", TKw::K_stylesheet},
                               {"info", TKw::K_info},
                               {"title", TKw::K_title},
                               {"author", TKw::K_author},
                               {"listtable", TKw::K_listtable},
                               {"listoverridetable", TKw::K_listoverridetable},
                               {"list", TKw::K_list},
                               {"listlevel", TKw::K_listlevel},
                               {"leveltext", TKw::K_leveltext},
                               {"levelnumbers", TKw::K_levelnumbers},
                               {"listname", TKw::K_listname},
                               {"listoverride", TKw::K_listoverride},
                               {"listid", TKw::K_listid},
                               {"levelnfc", TKw::K_levelnfc},
                               {"levelnfcn", TKw::K_levelnfcn},
                               {"levelstartat", TKw::K_levelstartat},
                               {"listpicture", TKw::K_listpicture},
                               {"pn", TKw::K_pn},
                               {"pntext", TKw::K_pntext},
                               {"pnlvlblt", TKw::K_pnlvlblt},
                               {"pnlvlbody", TKw::K_pnlvlbody},
                               {"pnlvlcont", TKw::K_pnlvlcont},
                               {"pnlvl", TKw::K_pnlvl},
                               {"pndec", TKw::K_pndec},
                               {"pnucltr", TKw::K_pnucltr},
                               {"pnlcltr", TKw::K_pnlcltr},
                               {"pnucrm", TKw::K_pnucrm},
                               {"pnlcrm", TKw::K_pnlcrm},
                               {"pnstart", TKw::K_pnstart},
                               {"pntxta", TKw::K_pntxta},
                               {"pntxtb", TKw::K_pntxtb},
                               {"listtext", TKw::K_listtext},
                               {"field", TKw::K_field},
                               {"fldinst", TKw::K_fldinst},
                               {"fldrslt", TKw::K_fldrslt},
                               {"pict", TKw::K_pict},
                               {"shppict", TKw::K_shppict},
                               {"nonshppict", TKw::K_nonshppict},
                               {"shp", TKw::K_shp},
                               {"shpinst", TKw::K_shpinst},
                               {"shptxt", TKw::K_shptxt},
                               {"shprslt", TKw::K_shprslt},
                               {"sn", TKw::K_sn},
                               {"sv", TKw::K_sv},
                               {"object", TKw::K_object},
                               {"objdata", TKw::K_objdata},
                               {"result", TKw::K_result},
                               {"picw", TKw::K_picw},
                               {"pich", TKw::K_pich},
                               {"picwgoal", TKw::K_picwgoal},
                               {"pichgoal", TKw::K_pichgoal},
                               {"picscalex", TKw::K_picscalex},
                               {"picscaley", TKw::K_picscaley},
                               {"pngblip", TKw::K_pngblip},
                               {"jpegblip", TKw::K_jpegblip},
                               {"wmetafile", TKw::K_wmetafile},
                               {"emfblip", TKw::K_emfblip},
                               {"macpict", TKw::K_macpict},
                               {"dibitmap", TKw::K_dibitmap},
                               {"wbitmap", TKw::K_wbitmap},
                               {"pmmetafile", TKw::K_pmmetafile},
                               {"bin", TKw::K_bin},
                               {"header", TKw::K_header},
                               {"headerl", TKw::K_headerl},
                               {"headerr", TKw::K_headerr},
                               {"headerf", TKw::K_headerf},
                               {"footer", TKw::K_footer},
                               {"footerl", TKw::K_footerl},
                               {"footerr", TKw::K_footerr},
                               {"footerf", TKw::K_footerf},
                               {"trowd", TKw::K_trowd},
                               {"cellx", TKw::K_cellx},
                               {"clmgf", TKw::K_clmgf},
                               {"clmrg", TKw::K_clmrg},
                               {"clvmgf", TKw::K_clvmgf},
                               {"clvmrg", TKw::K_clvmrg},
                               {"clbrdrt", TKw::K_clbrdrt},
                               {"clbrdrl", TKw::K_clbrdrl},
                               {"clbrdrb", TKw::K_clbrdrb},
                               {"clbrdrr", TKw::K_clbrdrr},
                               {"trbrdrt", TKw::K_trbrdrt},
                               {"trbrdrl", TKw::K_trbrdrl},
                               {"trbrdrb", TKw::K_trbrdrb},
                               {"trbrdrr", TKw::K_trbrdrr},
                               {"trbrdrh", TKw::K_trbrdrh},
                               {"trbrdrv", TKw::K_trbrdrv},
                               {"brdrs", TKw::K_brdrs},
                               {"brdrth", TKw::K_brdrth},
                               {"brdrdb", TKw::K_brdrdb},
                               {"brdrdot", TKw::K_brdrdot},
                               {"brdrdash", TKw::K_brdrdash},
                               {"brdrdashsm", TKw::K_brdrdashsm},
                               {"brdrdashd", TKw::K_brdrdashd},
                               {"brdrdashdd", TKw::K_brdrdashdd},
                               {"brdrtriple", TKw::K_brdrtriple},
                               {"brdrsh", TKw::K_brdrsh},
                               {"brdrengrave", TKw::K_brdrengrave},
                               {"brdremboss", TKw::K_brdremboss},
                               {"brdrinset", TKw::K_brdrinset},
                               {"brdroutset", TKw::K_brdroutset},
                               {"brdrw", TKw::K_brdrw},
                               {"brdrcf", TKw::K_brdrcf},
                               {"brdrnone", TKw::K_brdrnone},
                               {"brdrnil", TKw::K_brdrnil},
                               {"brdrtbl", TKw::K_brdrtbl},
                               {"brdrhair", TKw::K_brdrhair},
                               {"brdrwavy", TKw::K_brdrwavy},
                               {"trgaph", TKw::K_trgaph},
                               {"trleft", TKw::K_trleft},
                               {"trqc", TKw::K_trqc},
                               {"trqr", TKw::K_trqr},
                               {"trql", TKw::K_trql},
                               {"trhdr", TKw::K_trhdr},
                               {"clcbpat", TKw::K_clcbpat},
                               {"clcfpat", TKw::K_clcfpat},
                               {"clshdng", TKw::K_clshdng},
                               {"clvertalt", TKw::K_clvertalt},
                               {"clvertalc", TKw::K_clvertalc},
                               {"clvertalb", TKw::K_clvertalb},
                               {"clpadl", TKw::K_clpadl},
                               {"clpadr", TKw::K_clpadr},
                               {"paperw", TKw::K_paperw},
                               {"paperh", TKw::K_paperh},
                               {"margl", TKw::K_margl},
                               {"margr", TKw::K_margr},
                               {"margt", TKw::K_margt},
                               {"margb", TKw::K_margb},
                               {"pgwsxn", TKw::K_pgwsxn},
                               {"pghsxn", TKw::K_pghsxn},
                               {"marglsxn", TKw::K_marglsxn},
                               {"margrsxn", TKw::K_margrsxn},
                               {"margtsxn", TKw::K_margtsxn},
                               {"margbsxn", TKw::K_margbsxn},
                               {"sbknone", TKw::K_sbknone},
                               {"sbkcol", TKw::K_sbkcol},
                               {"sbkpage", TKw::K_sbkpage},
                               {"sbkeven", TKw::K_sbkeven},
                               {"sbkodd", TKw::K_sbkodd},
                               {"sectd", TKw::K_sectd},
                               {"nonesttables", TKw::K_nonesttables},
                               {"nesttableprops", TKw::K_nesttableprops},
                               {"footnote", TKw::K_footnote},
                               {"annotation", TKw::K_annotation},
                               {"do", TKw::K_do},
                               {"xe", TKw::K_xe},
                               {"tc", TKw::K_tc},
                               {"txe", TKw::K_txe},
                               {"rxe", TKw::K_rxe},
                               {"fldtype", TKw::K_fldtype},
                               {"datafield", TKw::K_datafield},
                               {"private", TKw::K_private},
                               {"comment", TKw::K_comment}};

constexpr unsigned cSlots = 1024; // a power of two, well above the entry count

unsigned hashOf(const char *data, qsizetype size) {
    unsigned hash = 2166136261u;
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return hash;
}

// Open addressing with linear probing, built once.
struct TTable {
    std::array<short, cSlots> index{};
    std::array<unsigned char, cSlots> length{}; // of the name in the slot
    TTable() {
        index.fill(-1);
        for (short i = 0; i < short(std::size(cEntries)); ++i) {
            const char *name = cEntries[i].name;
            const std::size_t size = std::strlen(name);
            unsigned slot = hashOf(name, qsizetype(size)) & (cSlots - 1);
            while (index[slot] >= 0)
                slot = (slot + 1) & (cSlots - 1);
            index[slot] = i;
            length[slot] = static_cast<unsigned char>(size);
        }
    }
};

// Words are short: comparing in place beats calling memcmp.
bool sameLetters(const char *name, QByteArrayView word) {
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (name[i] != word[i])
            return false;
    }
    return true;
}

const TTable &table() {
    static const TTable built;
    return built;
}

} // namespace

TKw keyword(QByteArrayView word) {
    // RTF caps control words at 32 letters; longer ones are nobody's.
    if (word.isEmpty() || word.size() > 32)
        return TKw::Unknown;
    const TTable &t = table();
    unsigned slot = hashOf(word.data(), word.size()) & (cSlots - 1);
    for (;;) {
        const short index = t.index[slot];
        if (index < 0)
            return TKw::Unknown;
        if (t.length[slot] == word.size() && sameLetters(cEntries[index].name, word))
            return cEntries[index].kw;
        slot = (slot + 1) & (cSlots - 1);
    }
}

} // namespace qv::zirur::rtf
