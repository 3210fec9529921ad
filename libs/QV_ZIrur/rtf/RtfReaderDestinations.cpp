// The RTF reader's destinations: the control words that decide where the
// text of their group goes (the header tables, a field's instruction or
// result, a picture, a header, footer or note, or nowhere).
#include "rtf/RtfReaderImpl.h"

namespace qv::zirur::rtf {

// Acts on control words by changing the current group's state, mostly its dest, after testing the
// dest already in force. A word found outside the group it belongs in usually turns its own group
// to Skip, so its text cannot leak into the body; a few, such as \list, are then simply ignored.
// The order of words matters: a field's instruction has to be read before its result, and a shape
// property's name before its value. Fields, pictures and list entries also note the stack depth at
// which they opened.
void TRtfReader::headerDestination(TKw kw) {
    TGroupState &s = state();
    switch (kw) {
    case TKw::K_fonttbl:
        s.dest = TDest::FontTable;
        break;
    case TKw::K_falt:
        s.dest = s.dest == TDest::FontTable ? TDest::FontAlt : TDest::Skip;
        break;
    case TKw::K_colortbl:
        s.dest = TDest::ColorTable;
        FTables.beginColors();
        // Cached formats go together with the old colours, so none made before this table is
        // reused after it.
        FFormats.reset();
        break;
    case TKw::K_info:
        s.dest = TDest::Info;
        break;
    case TKw::K_title:
    case TKw::K_author:
        s.dest = s.dest == TDest::Info ? (kw == TKw::K_title ? TDest::Title : TDest::Author)
                                       : TDest::Skip;
        // Tested on the new dest, so a second \title in \info replaces the first, while a \title
        // elsewhere clears nothing.
        if (s.dest == TDest::Title)
            FDocument->title.clear();
        else if (s.dest == TDest::Author)
            FDocument->author.clear();
        break;
    case TKw::K_creatim:
    case TKw::K_revtim:
        s.dest = s.dest == TDest::Info
                     ? (kw == TKw::K_creatim ? TDest::CreateTime : TDest::SaveTime)
                     : TDest::Skip;
        // Starts from a blank date, so parts of \creatim cannot carry over into \revtim.
        FInfoTime = {};
        break;
    case TKw::K_pn:
    case TKw::K_pntxtb:
    case TKw::K_pntxta:
        pnDestination(kw);
        break;
    default:
        listDestination(kw);
        break;
    }
}

// A part of the date being read. The date is set again after each part, so
// the last word leaves it whole; a date that is no real day is none.
void TRtfReader::infoTimeWord(TKw kw, int param) {
    const TDest dest = state().dest;
    if (dest != TDest::CreateTime && dest != TDest::SaveTime)
        return;
    TInfoTime &t = FInfoTime;
    switch (kw) {
    case TKw::K_yr:
        t.year = param;
        break;
    case TKw::K_mo:
        t.month = param;
        break;
    case TKw::K_dy:
        t.day = param;
        break;
    case TKw::K_hr:
        t.hour = param;
        break;
    case TKw::K_min:
        t.minute = param;
        break;
    default:
        t.second = param;
        break;
    }
    // \yr2024\mo2\dy30 makes an invalid QDate, so a null QDateTime replaces whatever the earlier
    // parts had given.
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second);
    (dest == TDest::CreateTime ? FDocument->created : FDocument->saved) =
        date.isValid() && t.year >= 1 && t.year <= 9999 && time.isValid() ? QDateTime(date, time)
                                                                          : QDateTime();
}

void TRtfReader::listDestination(TKw kw) {
    TGroupState &s = state();
    const int depth = int(FStack.size());
    switch (kw) {
    case TKw::K_listtable:
    case TKw::K_listoverridetable:
        s.dest = TDest::ListTable;
        break;
    // \list, \listlevel and \listoverride leave dest at ListTable, so words in the groups nested
    // in them still pass the same test.
    case TKw::K_list:
        if (s.dest == TDest::ListTable)
            FTables.openList(depth);
        break;
    case TKw::K_listlevel:
        if (s.dest == TDest::ListTable)
            FTables.openLevel(depth);
        break;
    case TKw::K_leveltext:
        s.dest =
            s.dest == TDest::ListTable && FTables.readingLevel() ? TDest::LevelText : TDest::Skip;
        break;
    case TKw::K_listoverride:
        if (s.dest == TDest::ListTable)
            FTables.openOverride(depth);
        break;
    default:
        break;
    }
}

void TRtfReader::pnDestination(TKw kw) {
    TGroupState &s = state();
    if (kw != TKw::K_pn) {
        s.dest = s.dest == TDest::Pn ? (kw == TKw::K_pntxtb ? TDest::PnBefore : TDest::PnAfter)
                                     : TDest::Skip;
        return;
    }
    // -1 stands for a \pn outside the body; a negative answer from addPn() is treated alike. The
    // group is then skipped and the paragraph keeps its numbering.
    const int pn = s.dest == TDest::Body ? FTables.addPn() : -1;
    if (pn < 0) {
        s.dest = TDest::Skip;
        return;
    }
    s.dest = TDest::Pn;
    touchPara();
    // The numbering belongs to the paragraph around its group.
    state().para.pn = pn;
    // The \pn group's own state ends with it, so the number is also written one level down the
    // stack; the root group has no such level. The outer state gets a new version too, as
    // touchPara() gave the current one: from FVersion 7, the inner becomes 8 and the outer 9.
    if (FStack.size() >= 2) {
        TParaState &outer = FStack[FStack.size() - 2].para;
        outer.pn = pn;
        outer.version = ++FVersion;
    }
}

void TRtfReader::fieldDestination(TKw kw, int param) {
    TGroupState &s = state();
    switch (kw) {
    case TKw::K_formfield:
    case TKw::K_ffl:
    case TKw::K_fftype:
    case TKw::K_ffres:
    case TKw::K_ffdefres:
        formFieldWord(kw, param);
        break;
    case TKw::K_field:
        if (s.dest != TDest::Body)
            break; // a field inside an instruction is part of its text
        flushRun();
        FFields.push_back(TField{});
        FFields.back().depth = int(FStack.size());
        s.field = int(FFields.size() - 1);
        break;
    case TKw::K_fldinst:
        s.dest = s.field >= 0 && s.dest == TDest::Body ? TDest::FieldInst : TDest::Skip;
        break;
    case TKw::K_fldrslt:
        if (s.dest == TDest::FieldInst)
            s.dest = TDest::Skip;
        else if (s.field >= 0 && s.dest == TDest::Body)
            fieldResult();
        break;
    default:
        break;
    }
}

// The form field's description in its instruction: its kind, the state
// of a check box, a drop-down's entries and the one chosen.
void TRtfReader::formFieldWord(TKw kw, int param) {
    TGroupState &s = state();
    if (s.field < 0 || std::size_t(s.field) >= FFields.size())
        return;
    TField &field = FFields[std::size_t(s.field)];
    if (kw == TKw::K_formfield) {
        if (s.dest == TDest::FieldInst)
            s.dest = TDest::FormField;
        return;
    }
    if (s.dest != TDest::FormField)
        return;
    switch (kw) {
    case TKw::K_ffl:
        s.dest = TDest::FormEntry;
        if (field.formEntries.size() < cMaxFormEntries)
            field.formEntries.append(QString());
        break;
    case TKw::K_fftype:
        field.formType = param;
        break;
    case TKw::K_ffres:
        field.formResult = param;
        break;
    default:
        field.formDefault = param;
        break;
    }
}

// What a check box or drop-down shows, as Word and LibreOffice draw it: a
// box, crossed when checked, and the entry chosen (the result names it;
// 25 says to take the default). Their stored results are no guide: Word
// writes none for a box, and a drop-down's may be any entry. Returns
// whether it showed the field.
bool TRtfReader::showFormField(const TField &field) {
    const QString type = parseFieldCode(field.instruction).type;
    const int chosen = field.formResult == 25 ? field.formDefault : field.formResult;
    QString shown;
    if (type == QLatin1String("FORMCHECKBOX"))
        shown = chosen != 0 ? QStringLiteral("\u2612") : QStringLiteral("\u2610");
    else if (type == QLatin1String("FORMDROPDOWN") && chosen >= 0 &&
             chosen < field.formEntries.size())
        shown = field.formEntries[chosen];
    else
        return false;
    for (const QChar c : shown)
        putUnit(c.unicode());
    return true;
}

void TRtfReader::fieldResult() {
    flushRun();
    TGroupState &s = state();
    TField &field = FFields[std::size_t(s.field)];
    field.hasResult = true;
    if (showFormField(field)) {
        s.dest = TDest::Skip;
        return;
    }
    const TFieldTarget target = recognizeField(field.instruction);
    if (target.kind == TFieldKind::Merge) {
        field.kind = TFieldKind::Merge;
        field.key = target.key;
        field.id = newFieldId();
        s.chr.mergeField = s.field;
    } else if (target.kind == TFieldKind::Link) {
        field.kind = TFieldKind::Link;
        field.href = target.href;
        s.chr.linkField = s.field;
    } else if (target.kind == TFieldKind::Computed) {
        field.kind = TFieldKind::Computed;
        if (field.lang == 0)
            field.lang = s.lang > 0 ? s.lang : FSections.defaultLang;
        s.chr.computedField = s.field;
    }
    field.resultChr = s.chr;
}

void TRtfReader::shapeDestination(TKw kw) {
    TGroupState &s = state();
    switch (kw) {
    case TKw::K_pict:
        // In a shape, just the value of the property named "pib" is read as a picture; that name
        // comes from the \sn group before it.
        if (s.dest == TDest::Body || (s.dest == TDest::ShapeValue && FPicture.shapeName == "pib")) {
            flushRun();
            s.dest = TDest::Pict;
            FPicture.open = true;
            FPicture.depth = int(FStack.size());
            FPicture.picture = TPicture{};
        } else {
            s.dest = TDest::Skip;
        }
        break;
    case TKw::K_shpinst:
        s.dest = s.dest == TDest::Body ? TDest::ShapeInst : TDest::Skip;
        break;
    case TKw::K_sn:
        if (s.dest == TDest::ShapeInst) {
            s.dest = TDest::ShapeName;
            FPicture.shapeName.clear();
        } else {
            s.dest = TDest::Skip;
        }
        break;
    case TKw::K_sv:
        s.dest = s.dest == TDest::ShapeInst ? TDest::ShapeValue : TDest::Skip;
        break;
    case TKw::K_shptxt:
        // Text inside a shape returns to Body, so it is read like the text around the shape.
        s.dest = s.dest == TDest::ShapeInst ? TDest::Body : TDest::Skip;
        break;
    default:
        break; // \shppict, \shp, \object, \result: their content shows
    }
}

void TRtfReader::flowDestination(TKw kw) {
    TGroupState &s = state();
    // Not on the root group: the whole document cannot be a header.
    const bool bodyGroup = s.dest == TDest::Body && s.flow == 0 && FStack.size() > 1;
    if (kw == TKw::K_footnote) {
        // Footnotes and endnotes of the body follow it, numbered in order.
        if (bodyGroup) {
            ++FSections.noteCount;
            openFlow(TFlowKind::Notes);
        } else {
            s.dest = TDest::Skip;
        }
        return;
    }
    const bool footer =
        kw == TKw::K_footer || kw == TKw::K_footerr || kw == TKw::K_footerf || kw == TKw::K_footerl;
    const TPageKind kind = kw == TKw::K_headerf || kw == TKw::K_footerf   ? TPageKind::First
                           : kw == TKw::K_headerl || kw == TKw::K_footerl ? TPageKind::Left
                                                                          : TPageKind::All;
    // Header and footer of one kind sit side by side: a kind of value 1 gives slot 2 for the
    // header and 3 for the footer.
    const int slot = int(kind) * 2 + (footer ? 1 : 0);
    // Each section keeps the first of each kind (\header and \headerr both
    // serve all pages).
    const int section = int(FDocument->sections.size());
    auto &frames = FParse->frames;
    // Grown on demand, as a section gets an entry when its first header or footer arrives; this
    // must precede the lookup below.
    if (bodyGroup && std::size_t(section) >= frames.size())
        frames.resize(std::size_t(section) + 1);
    if (bodyGroup && !frames[std::size_t(section)][std::size_t(slot)]) {
        openFlow(footer ? TFlowKind::Footer : TFlowKind::Header);
        // flow() follows the group's state, so these lines reach the new flow only after
        // openFlow().
        flow().frameSection = section;
        flow().frameSlot = slot;
    } else {
        s.dest = TDest::Skip;
    }
}

void TRtfReader::groupDestination(TKw kw) {
    TGroupState &s = state();
    switch (kw) {
    case TKw::K_nesttableprops:
        s.nestProps = true;
        break;
    case TKw::K_upr:
        s.uprOuter = s.dest;
        s.dest = TDest::Upr;
        break;
    case TKw::K_ud:
        if (s.dest == TDest::Upr)
            s.dest = s.uprOuter;
        break;
    default:
        break;
    }
}

} // namespace qv::zirur::rtf
