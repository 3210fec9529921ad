// The plain records the RTF reader keeps while it reads: what a group has in
// force (destination, character and paragraph properties), the entries of
// the header tables, open fields, and the text flows being recorded. Data
// only; the units that read into them say what the fields mean.
#pragma once

#include "model/FieldInstruction.h"
#include "model/FontFamilies.h"
#include "model/ParagraphDecor.h"
#include "rtf/RtfRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <memory>
#include <vector>

namespace qv::zirur::rtf {

// Where the text of a group goes.
enum class TDest : unsigned char {
    Body,
    Skip,
    FontTable,
    FontAlt, // \falt inside a font table entry
    ColorTable,
    Info,
    Title,
    Author,
    CreateTime, // \creatim: the words of its date set the document's
    SaveTime,   // \revtim
    FieldInst,
    ListTable,
    LevelText,
    FormField, // \*\formfield in an instruction: its words count, its text does not
    FormEntry, // \ffl: an entry of a drop-down form field
    Pn,
    PnBefore,
    PnAfter,
    Pict,
    ShapeInst,
    ShapeName,
    ShapeValue,
    Upr, // the ANSI half of \upr: words count, text does not
};

// Character properties; compared as a whole to tell whether a run goes on.
struct TCharState {
    int font = -1; // -1: the document's default font
    int halfPoints = 24;
    int color = 0;
    int highlight = 0;
    int mergeField = -1;    // index of the merge field whose result this is
    int linkField = -1;     // index of the hyperlink field whose result this is
    int computedField = -1; // index of the computed field whose result this is
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool caps = false;
    bool smallCaps = false;
    signed char vertical = 0; // 1 super, 2 sub
    bool operator==(const TCharState &) const = default;
};

inline size_t qHash(const TCharState &c, size_t seed = 0) {
    return qHashMulti(seed, c.font, c.halfPoints, c.color, c.highlight,
                      (c.bold << 0) | (c.italic << 1) | (c.underline << 2) | (c.strike << 3) |
                          (c.hidden << 4) | (c.caps << 5) | (c.smallCaps << 6) | (c.vertical << 7));
}

struct TParaState {
    quint64 version = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
    int line = 0;
    bool lineMultiple = false;
    bool inTable = false;
    int tableLevel = -1; // \itap; -1 when not given
    int list = 0;        // \ls
    int listLevel = 0;   // \ilvl
    int pn = -1;         // index into the legacy numbering definitions
    bool pageBreakBefore = false;
    bool keepNext = false;     // \keepn
    bool widowControl = false; // \widctlpar, or \widowctrl for the document
    bool beforeAuto = false;   // \sbauto: the space of HTML paragraphs
    bool afterAuto = false;    // \saauto
    int style = 0;             // \s: the paragraph style's number
    bool contextual = false;   // \contextualspace
    QList<QTextOption::Tab> tabs;
    QList<TTabLeader> tabLeaders; // one per tab stop
    TParaBorders borders;
    int shading = 0;     // \shading, in hundredths of a percent
    int shadingBack = 0; // \cbpat: colour table index, 0 none
    int shadingFore = 0; // \cfpat
};

struct TGroupState {
    TDest dest = TDest::Body;
    TDest uprOuter = TDest::Body; // where \ud inside \upr sends text
    TCharState chr;
    TParaState para;
    int uc = 1;
    int field = -1;         // the innermost \field group this group is in
    int lang = 0;           // \lang: a Windows language id, 0 the document's
    int flow = 0;           // index into the flows
    bool nestProps = false; // inside \*\nesttableprops
    // The sides of the paragraph border the next \brdrs, \brdrw ... describe
    // (bits by TBorderSide); 0 while they describe a table's border. The
    // group's own, so a note's or header's \pard leaves the paragraph it
    // interrupts as it was.
    unsigned paraBorderSides = 0;
    qint64 openedAt = 0;
};

struct TFont {
    QString name;
    QString alternative; // \falt
    TFontKind kind = TFontKind::Unknown;
    int codePage = 0;
};

// A drop-down form field's entries, as many as Word allows, and their length.
inline constexpr qsizetype cMaxFormEntries = 25;
inline constexpr qsizetype cMaxFormEntryChars = 255;

struct TField {
    int depth = 0; // stack size of the group that holds \field
    QString instruction;
    TFieldKind kind = TFieldKind::Other;
    QString key;
    QString href;
    qint64 id = 0;
    int lang = 0; // of the instruction's text
    bool hasResult = false;
    bool emitted = false; // the result showed something
    bool broken = false;  // the result went past a paragraph end
    // A form field (\*\formfield): \fftype (1 check box, 2 drop-down), the
    // result \ffres (25: the default), the default \ffdefres, the entries \ffl.
    int formType = -1;
    int formResult = 25;
    int formDefault = 0;
    QStringList formEntries;
    TCharState resultChr;
};

struct TListLevel {
    int format = 0; // \levelnfc
    int start = 1;  // \levelstartat
    QString text;   // \leveltext, with its length character
    int left = 0, first = 0;
};

struct TListDef {
    int id = 0;
    QList<TListLevel> levels;
};

// Word 95's paragraph numbering (\pn).
struct TPnDef {
    enum class Kind { Bullet, Decimal, UpperAlpha, LowerAlpha, UpperRoman, LowerRoman, Continue };
    Kind kind = Kind::Decimal;
    int level = 0;
    int start = 1; // \pnstart
    QString before, after;
};

// Legacy numbering in one flow: paragraphs in a row share a list.
struct TLegacyList {
    int id = 0;
    int kind = -1, level = -1;
    bool lastWasLegacy = false;
};

enum class TFlowKind : unsigned char { Body, Header, Footer, Notes };

// A text flow being read: the body, a header or footer, or a note. Each has
// its own record and open tables.
struct TFlow {
    int depth = 0; // stack size of the group it lives in; 0 for the body
    TFlowKind kind = TFlowKind::Body;
    int frameSection = 0;            // a header or footer: its section
    int frameSlot = -1;              // and its slot, as in TRtfParse::TData::frames
    bool outerParagraphEmpty = true; // of the flow it interrupts
    TFlowRecord record;
    std::vector<std::unique_ptr<TTable>> tables; // [0] is level 1
    TLegacyList legacy;
};

// More sections than this are read as page breaks in the last one: each
// costs a record of its own.
inline constexpr int cMaxSections = 4096;

// The parts of a date of the info group (\yr, \mo ...) as read so far.
struct TInfoTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The page of a file that names none: US Letter with one-inch margins, as
// LibreOffice sets such a file (Word itself keeps 1.25 inches at the sides).
inline const TPageSetup cRtfDefaultPage{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

// Sections, and the headers, footers and notes they hold.
struct TSections {
    int count = 0;                         // of \sect read: the index of the section being read
    bool breakPending = false;             // a \sect whose break the next content takes
    bool noPageBreak = false;              // \sbknone, \sbkcol
    bool landscape = false;                // \lndscpsxn of the section being read
    TPageSetup defaults = cRtfDefaultPage; // the document's page setup, which \sectd restores
    int noteCount = 0;
    int defaultLang = 0; // \deflang
};

} // namespace qv::zirur::rtf
