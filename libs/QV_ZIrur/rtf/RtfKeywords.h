// The control words the RTF reader acts on, looked up without allocating.
// The words themselves are listed once, in RtfKeywords.def; the enum, the
// group of each word and the lookup table are all expanded from that list.
#pragma once

#include <QByteArrayView>

#include <iterator>

namespace qv::zirur::rtf {

enum class TKw : unsigned short {
    Unknown,
#define QV_RTF_KEYWORD(name, group) K_##name,
#include "rtf/RtfKeywords.def"
#undef QV_RTF_KEYWORD
    Count
};

// What kind of word a keyword is, so the reader hands it to the one place
// that acts on it. Destination groups open a group's destination wherever
// they stand; the others mean something in the body text or in one header
// destination only.
enum class TKwGroup : unsigned char {
    Unknown,    // not a keyword
    Ignored,    // known, and read past
    Document,   // code pages, the default font, \uc and \u
    Mark,       // paragraph, section, page, cell and row marks
    Special,    // a character of its own (\emdash, \tab, ...) or a note's number
    Paragraph,  // paragraph properties and tab stops
    Character,  // character properties
    Page,       // page size, margins and section breaks
    TableDef,   // row and cell definitions and their borders
    FontTable,  // words of the font table
    ColorTable, // words of the colour table
    ListTable,  // words of list definitions and overrides
    Pn,         // words of Word 95's paragraph numbering
    Picture,    // words of a picture
    HeaderDest, // the header tables and the document's info
    InfoTime,   // the parts of a date in the info (\creatim, \revtim)
    FieldDest,  // a field, its instruction and its result
    ShapeDest,  // pictures, shapes and objects
    FlowDest,   // headers, footers and notes
    GroupDest,  // destinations that only change how their group is read
    SkipDest,   // destinations whose content is never shown
};

inline constexpr TKwGroup cKeywordGroups[] = {
    TKwGroup::Unknown,
#define QV_RTF_KEYWORD(name, group) TKwGroup::group,
#include "rtf/RtfKeywords.def"
#undef QV_RTF_KEYWORD
};
static_assert(std::size(cKeywordGroups) == std::size_t(TKw::Count));

constexpr TKwGroup groupOf(TKw kw) {
    return cKeywordGroups[std::size_t(kw)];
}

// The keyword a control word stands for; Unknown for every other word.
TKw keyword(QByteArrayView word);

} // namespace qv::zirur::rtf
