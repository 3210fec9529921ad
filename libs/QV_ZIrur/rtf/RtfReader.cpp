#include "rtf/RtfReader.h"

#include "ZError.h"
#include "rtf/CodePage.h"
#include "rtf/RtfBuilder.h"
#include "rtf/RtfKeywords.h"
#include "rtf/RtfPictures.h"
#include "rtf/RtfTokenizer.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <vector>

namespace qv::zirur {

namespace {

using namespace rtf;

// Where the text of a group goes.
enum class TDest : unsigned char {
    Body,
    Skip,
    FontTable,
    ColorTable,
    Info,
    Title,
    Author,
    FieldInst,
    ListTable,
    LevelText,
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
    int mergeField = -1; // index of the merge field whose result this is
    int linkField = -1;  // index of the hyperlink field whose result this is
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
    QList<QTextOption::Tab> tabs;
};

// What a paragraph format is made of: equal keys make equal formats.
struct TParaKey {
    Qt::Alignment alignment;
    int left, right, first, before, after, line;
    int listLevel; // of the list the paragraph is in, -1 for none
    bool lineMultiple, pageBreakBefore;
    QList<QTextOption::Tab> tabs;
    bool operator==(const TParaKey &) const = default;
};

size_t qHash(const TParaKey &k, size_t seed = 0) {
    return qHashMulti(seed, int(k.alignment), k.left, k.right, k.first, k.before, k.after, k.line,
                      k.listLevel, k.lineMultiple, k.pageBreakBefore, k.tabs.size());
}

size_t qHash(const TCharState &c, size_t seed = 0) {
    return qHashMulti(seed, c.font, c.halfPoints, c.color, c.highlight,
                      (c.bold << 0) | (c.italic << 1) | (c.underline << 2) | (c.strike << 3) |
                          (c.hidden << 4) | (c.caps << 5) | (c.smallCaps << 6) | (c.vertical << 7));
}

struct TGroupState {
    TDest dest = TDest::Body;
    TDest uprOuter = TDest::Body; // where \ud inside \upr sends text
    TCharState chr;
    TParaState para;
    int uc = 1;
    int field = -1;         // the innermost \field group this group is in
    int flow = 0;           // index into the flows
    bool nestProps = false; // inside \*\nesttableprops
    qint64 openedAt = 0;
};

struct TFont {
    QString name;
    int codePage = 0;
};

struct TField {
    enum class Kind { Other, Merge, Link };
    int depth = 0; // stack size of the group that holds \field
    QString instruction;
    Kind kind = Kind::Other;
    QString key;
    QString href;
    qint64 id = 0;
    bool hasResult = false;
    bool emitted = false; // the result showed something
    bool broken = false;  // the result went past a paragraph end
    TCharState resultChr;
};

struct TListLevel {
    int format = 0; // \levelnfc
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
    QString before, after;
};

enum class TFlowKind : unsigned char { Body, Header, Footer, Notes };

// A text flow being read: the body, a header or footer, or a note. Each has
// its own record and open tables.
struct TFlow {
    int depth = 0; // stack size of the group it lives in; 0 for the body
    TFlowKind kind = TFlowKind::Body;
    bool outerParagraphEmpty = true; // of the flow it interrupts
    TFlowRecord record;
    std::vector<std::unique_ptr<TTable>> tables; // [0] is level 1
    // Legacy numbering: paragraphs in a row share a list.
    int legacyId = 0;
    int legacyKind = -1, legacyLevel = -1;
    bool lastWasLegacy = false;
};

// Destinations whose content is never shown; \* marks most others.
bool isSkippedDestination(TKw kw) {
    switch (kw) {
    case TKw::K_stylesheet:
    case TKw::K_annotation:
    case TKw::K_do:
    case TKw::K_xe:
    case TKw::K_tc:
    case TKw::K_txe:
    case TKw::K_rxe:
    case TKw::K_fldtype:
    case TKw::K_datafield:
    case TKw::K_private:
    case TKw::K_comment:
    case TKw::K_pntext:
    case TKw::K_listtext:
    case TKw::K_nonesttables:
    case TKw::K_nonshppict:
    case TKw::K_shprslt:
    case TKw::K_objdata:
    case TKw::K_listname:
    case TKw::K_levelnumbers:
    case TKw::K_listpicture:
        return true;
    default:
        return false;
    }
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

int clampTwips(int twips) {
    return std::clamp(twips, -31680, 31680);
}

// Twips to the document's unit, 1/96 inch.
qreal twipsToPixels(int twips) {
    return twips / 15.0;
}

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

// What a QTextDocument would read as structure (paragraph and frame marks,
// object characters, control characters) becomes plain text.
char16_t sanitized(char16_t c) {
    if (c >= 0x20 && c < 0x2028)
        return c;
    if (c < 0x20 && c != u'\t')
        return u' ';
    if (c == 0x2029)
        return 0x2028;
    if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC)
        return 0xFFFD;
    return c;
}

void sanitize(QString &text, qsizetype from) {
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = from; i < text.size(); ++i)
        p[i] = sanitized(p[i]);
}

// --- field instructions -----------------------------------------------------

// The words of a field instruction: quoted strings are one word; a switch
// ("\*", "\l") is a word of its own and takes the next word when it has one.
struct TFieldWord {
    QString text;
    bool isSwitch = false;
};

QList<TFieldWord> splitInstruction(const QString &instruction) {
    QList<TFieldWord> words;
    const qsizetype size = instruction.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = instruction[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TFieldWord word;
        word.text.reserve(size - i); // one allocation per word
        if (c == QLatin1Char('"')) {
            ++i;
            while (i < size && instruction[i] != QLatin1Char('"')) {
                if (instruction[i] == QLatin1Char('\\') && i + 1 < size &&
                    (instruction[i + 1] == QLatin1Char('"') ||
                     instruction[i + 1] == QLatin1Char('\\')))
                    ++i;
                word.text += instruction[i];
                ++i;
            }
            ++i; // the closing quote
        } else if (c == QLatin1Char('\\')) {
            word.isSwitch = true;
            ++i;
            while (i < size && !instruction[i].isSpace() && instruction[i] != QLatin1Char('"'))
                word.text += instruction[i++];
        } else {
            while (i < size && !instruction[i].isSpace() && instruction[i] != QLatin1Char('"')) {
                if (instruction[i] == QLatin1Char('\\') && i + 1 < size &&
                    instruction[i + 1] == QLatin1Char('\\'))
                    ++i;
                word.text += instruction[i++];
            }
        }
        words.append(word);
    }
    return words;
}

bool switchTakesArgument(const QString &name) {
    return name.size() == 1 && QStringLiteral("*@#bflot").contains(name[0].toLower());
}

// The field's type, its first argument and the arguments of its switches.
struct TFieldCode {
    QString type;
    QString argument;
    QHash<QString, QString> switches;
};

TFieldCode parseFieldCode(const QString &instruction) {
    TFieldCode code;
    const QList<TFieldWord> words = splitInstruction(instruction);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TFieldWord &word = words[i];
        if (i == 0 && !word.isSwitch) {
            code.type = word.text.toUpper();
            continue;
        }
        if (word.isSwitch) {
            QString argument;
            if (switchTakesArgument(word.text) && i + 1 < words.size() && !words[i + 1].isSwitch)
                argument = words[++i].text;
            code.switches.insert(word.text.toLower(), argument);
            continue;
        }
        if (code.argument.isEmpty())
            code.argument = word.text;
    }
    return code;
}

// --- the reader -------------------------------------------------------------

} // namespace

struct TRtfParse::TData {
    std::unique_ptr<TDocument> document;
    TStore store;
    TFlowRecord body;
    std::unique_ptr<TFlowRecord> header, footer;
    // Footnotes and endnotes, one after the other: they follow the body.
    TFlowRecord notes;
};

namespace {

class TRtfReader {
public:
    TRtfReader(const QByteArray &bytes, const QString &fileName)
        : FBytes(bytes)
        , FFileName(fileName)
        , FParse(std::make_unique<TRtfParse::TData>())
        , FDocument((FParse->document = std::make_unique<TDocument>()).get())
        , FStore(FParse->store) {}

    std::unique_ptr<TRtfParse::TData> read();

private:
    [[noreturn]] void fail(qint64 offset, const QString &what) const {
        throw EZirurError(FFileName, offset, what);
    }

    TGroupState &state() { return FStack.back(); }
    const TGroupState &state() const { return FStack.back(); }
    TFlow &flow() { return *FFlows[std::size_t(state().flow)]; }

    void openGroup(qint64 offset);
    void closeGroup();
    void word(const TRtfToken &token, bool starred);
    bool destination(TKw kw, bool starred);
    void symbol(const TRtfToken &token);

    // Text.
    void addBytes(QByteArrayView bytes);
    void addBodyText(QByteArrayView bytes, int codePage);
    void flushBytes();
    void addUnit(char16_t unit);
    void putUnit(char16_t unit);
    void addUnicode(int code);
    void endSurrogate();
    void addSideText(const QString &text);
    void beginRun();
    void flushRun();
    void emitRun();

    // Structure.
    TRecorder &sink();
    int paragraphLevel() const;
    void prepareContent();
    void syncTables(int level, bool openAll);
    void closeTable();
    void paragraphEnd();
    void cellEnd(bool nested);
    void rowEnd(bool nested);
    int nestedLevel() const;
    void emitImage();
    void emitPlaceholder(const QString &text);
    void openFlow(TFlowKind kind);
    void addNoteMark();
    void closeFlow();
    void finishBody();

    bool runOpen() const { return FStore.text.size() > FRunStart; }
    // A run of its own, after the open one.
    void addRun(const QString &text, int format);
    void endParagraphIn(TRecorder &into);

    // The code page of text in the current state; asked before every token.
    int codePage() {
        const TGroupState &s = state();
        const int font =
            s.dest == TDest::FontTable ? FFontEntry : (s.chr.font >= 0 ? s.chr.font : FDefaultFont);
        if (font == FCpFont && FFontsVersion == FCpFontsVersion && FCodePage == FCpDocument)
            return FCpValue;
        return codePageOf(font);
    }
    int codePageOf(int font);

    // Formats, as indexes into the store.
    int charFormat() { return charFormat(state().chr); }
    int charFormat(const TCharState &c);
    // Of a state outside fields.
    QTextCharFormat charFormatOf(const TCharState &c) const;
    QTextCharFormat fieldFormatOf(const TCharState &c);
    int plainFormat(const TCharState &c);
    bool hasColor(const TCharState &c) const {
        return c.color >= 0 && c.color < FColors.size() && FColors[c.color].isValid();
    }
    void formatsChanged() {
        FCharValid = false;
        FCharIndexes.clear();
        FRecentCount = FRecentNext = 0;
    }
    int para();
    int listLevelOf(const TParaState &p) const;
    QTextBlockFormat blockFormatOf(const TParaKey &k) const;
    int listOf(const TParaState &p);
    TListRef listRefOf(const TParaState &p);
    void touchPara() {
        flushRun();
        state().para.version = ++FVersion;
    }

    // Tables of the header.
    void finishFontEntry();
    void finishField();
    void finishPicture();
    void finishListLevel();
    void finishList();

    QByteArray FBytes;
    QString FFileName;
    std::unique_ptr<TRtfParse::TData> FParse;
    TDocument *FDocument;
    TStore &FStore;
    TCodePageDecoder FDecoder;

    std::vector<TGroupState> FStack;
    std::vector<std::unique_ptr<TFlow>> FFlows;
    std::vector<TField> FFields;
    QHash<int, TFont> FFonts;
    int FFontsVersion = 0;
    QList<QColor> FColors;
    int FDefaultFont = -1;
    int FCodePage = 1252;
    int FSkip = 0; // characters still to drop after \uN
    char16_t FHighSurrogate = 0;
    quint64 FVersion = 1;

    // Pending bytes and the run of text they join.
    QByteArray FPending;
    // The open run is the store's text from here to its end.
    qsizetype FRunStart = 0;
    TCharState FRunChr;
    TDest FPendingDest = TDest::Body;
    int FPendingCodePage = 1252;

    // Caches.
    int FCpFont = -2, FCpFontsVersion = -1, FCpDocument = -1, FCpValue = 1252;
    bool FCpSingleByte = true; // of FCpValue
    std::array<char16_t, 256> FBodyTable{};
    int FBodyTableCodePage = -1;
    int FCpDoubleByte = 0; // FCpValue when it has lead bytes
    bool FCharValid = false;
    TCharState FCharKey;
    int FCharIndex = 0;
    QHash<TCharState, int> FCharIndexes; // of states outside fields
    std::array<std::pair<TCharState, int>, 4> FRecent{};
    int FRecentCount = 0, FRecentNext = 0;
    quint64 FParaVersion = 0;
    int FParaListVersion = -1;
    int FParaIndex = -1;
    QHash<TParaKey, int> FParaIndexes;
    QHash<quint64, int> FListIndexes; // by list id and level

    // Header tables.
    int FFontEntry = -1;
    QString FFontName;
    int FRed = -1, FGreen = -1, FBlue = -1;
    QHash<int, TListDef> FLists;
    QHash<int, int> FOverrides; // \ls -> \listid
    int FListsVersion = 0;
    TListDef FListBuild;
    TListLevel FLevelBuild;
    int FListDepth = -1, FLevelDepth = -1, FOverrideDepth = -1;
    int FOverrideList = 0, FOverrideLs = 0;
    std::vector<TPnDef> FPnDefs;

    // Tables.
    std::array<TRowDef, cMaxTableDepth + 1> FRowDefs;
    int FDefLevel = 1;
    TCellDef FCellDef;
    TBorder *FBorder = nullptr;
    QTextOption::TabType FTabType = QTextOption::LeftTab;

    // Pictures and shapes.
    bool FInPicture = false;
    int FPictureDepth = -1;
    TPicture FPicture;
    QString FShapeName;

    // Sections, headers and footers.
    int FSections = 0;
    bool FSectionBreak = false;
    bool FSectionNoPage = false;
    int FHeaderRank = 0, FFooterRank = 0;
    int FNoteCount = 0;
    bool FStarred = false;
    bool FParagraphEmpty = true; // nothing shown since the last paragraph mark
    bool FRowOpen = false;       // a row was defined and has not ended yet
    bool FGroupStart = false;    // the last token opened a group
};

std::unique_ptr<TRtfParse::TData> TRtfReader::read() {
    if (FBytes.isEmpty())
        fail(0, QStringLiteral("the file is empty"));
    if (FBytes.size() > cMaxRtfBytes)
        fail(0, QStringLiteral("the file is larger than %1 MB").arg(cMaxRtfBytes >> 20));
    qint64 start = 0;
    while (start < FBytes.size() && QChar::isSpace(static_cast<uchar>(FBytes[start])))
        ++start;
    if (!FBytes.mid(start, 5).startsWith("{\\rtf"))
        fail(start, QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")"));

    auto body = std::make_unique<TFlow>();
    // Enough cells for any table the input could really fill.
    body->record.cellBudget = 100000 + FBytes.size() / 4;
    body->record.mergeBudget = 50'000'000 + qint64(FBytes.size()) * 64;
    // Most of a file is text, in runs of a few dozen bytes: one reservation
    // each instead of many reallocations (pages never written cost nothing).
    FStore.text.reserve(FBytes.size() / 2);
    body->record.content.reserve(std::size_t(FBytes.size() / 32));
    FFlows.push_back(std::move(body));

    TRtfTokenizer tokens(FBytes, start);
    FStack.reserve(64);
    using Kind = TRtfToken::Kind;
    bool started = false;
    for (;;) {
        if (!FStack.empty()) {
            codePage();
            tokens.setDoubleByteCodePage(FCpDoubleByte);
        }
        const TRtfToken token = tokens.next();
        if (token.kind == Kind::End) {
            if (FStack.empty() && started)
                break;
            fail(token.offset, QStringLiteral("the file ends inside a group opened at byte %1")
                                   .arg(FStack.empty() ? start : FStack.back().openedAt));
        }
        if (token.kind != Kind::Text && token.kind != Kind::HexByte)
            flushBytes();
        if (token.kind == Kind::GroupStart) {
            if (FStack.empty() && started)
                break; // whatever follows the last brace is not part of the document
            openGroup(token.offset);
            started = true;
            FGroupStart = true;
            continue;
        }
        // \* marks a destination only as the first word of its group.
        const bool groupStart = std::exchange(FGroupStart, false);
        if (token.kind == Kind::Symbol && token.symbol == '*') {
            FStarred = groupStart;
            continue;
        }
        if (token.kind == Kind::GroupEnd) {
            if (FStack.empty())
                break;
            closeGroup();
            continue;
        }
        if (FStack.empty())
            break;
        const bool starred = std::exchange(FStarred, false);
        if (token.kind == Kind::Word && token.text == "bin") {
            // Raw bytes, in any destination: never read as RTF.
            const qint64 count = token.hasParam ? std::max(0, token.param) : 0;
            const QByteArrayView raw = tokens.binary(count);
            if (raw.size() < count)
                fail(token.offset,
                     QStringLiteral("\\bin%1 runs past the end of the file").arg(count));
            if (FSkip > 0)
                --FSkip;
            else if (state().dest == TDest::Pict)
                FPicture.addBinary(raw);
            continue;
        }
        if (FSkip > 0) {
            if (token.kind == Kind::Text) {
                const qsizetype take = std::min<qsizetype>(FSkip, token.text.size());
                FSkip -= int(take);
                if (take < token.text.size() && state().dest != TDest::Skip)
                    addBytes(token.text.sliced(take));
            } else {
                --FSkip;
            }
            continue;
        }
        const TDest dest = state().dest;
        if (dest == TDest::Skip)
            continue;
        switch (token.kind) {
        case Kind::Text:
            if (dest == TDest::Pict)
                FPicture.addHex(token.text);
            else
                addBytes(token.text);
            break;
        case Kind::HexByte:
            if (dest != TDest::Pict) {
                const char byte = static_cast<char>(token.byte);
                addBytes(QByteArrayView(&byte, 1));
            }
            break;
        case Kind::Symbol:
            symbol(token);
            break;
        case Kind::Word:
            word(token, starred);
            break;
        default:
            break;
        }
    }

    FParse->body = std::move(FFlows.front()->record);
    return std::move(FParse);
}

// --- groups -----------------------------------------------------------------

void TRtfReader::openGroup(qint64 offset) {
    if (FStack.size() >= std::size_t(cMaxRtfDepth))
        fail(offset, QStringLiteral("groups nested deeper than %1").arg(cMaxRtfDepth));
    FSkip = 0;
    FStarred = false;
    TGroupState next = FStack.empty() ? TGroupState{} : FStack.back();
    next.openedAt = offset;
    FStack.push_back(next);
}

void TRtfReader::closeGroup() {
    FSkip = 0;
    FStarred = false;
    endSurrogate();
    const int depth = int(FStack.size());
    const TDest dest = state().dest;
    if (dest == TDest::FontTable)
        finishFontEntry();
    if (FInPicture && FPictureDepth == depth)
        finishPicture();
    if (FLevelDepth == depth)
        finishListLevel();
    if (FListDepth == depth)
        finishList();
    if (FOverrideDepth == depth) {
        if (FOverrideLs != 0)
            FOverrides.insert(FOverrideLs, FOverrideList);
        ++FListsVersion;
        FOverrideDepth = -1;
    }
    if (!FFields.empty() && FFields.back().depth == depth) {
        flushRun();
        finishField();
    }
    if (FFlows.size() > 1 && FFlows.back()->depth == depth) {
        closeFlow();
        state().flow = 0;
    }
    if (depth == 1)
        finishBody();
    FStack.pop_back();
}

void TRtfReader::finishBody() {
    // The body ends: open tables close, the last paragraph gets its format.
    flushRun();
    TFlow &body = flow();
    while (!body.tables.empty())
        closeTable();
    body.record.lastPara = para();
    body.record.lastList = listOf(state().para);
}

// --- control words ----------------------------------------------------------

bool TRtfReader::destination(TKw kw, bool starred) {
    TGroupState &s = state();
    switch (kw) {
    case TKw::K_fonttbl:
        s.dest = TDest::FontTable;
        return true;
    case TKw::K_colortbl:
        s.dest = TDest::ColorTable;
        FColors.clear();
        FRed = FGreen = FBlue = -1;
        formatsChanged();
        return true;
    case TKw::K_info:
        s.dest = TDest::Info;
        return true;
    case TKw::K_title:
    case TKw::K_author:
        s.dest = s.dest == TDest::Info ? (kw == TKw::K_title ? TDest::Title : TDest::Author)
                                       : TDest::Skip;
        if (s.dest == TDest::Title)
            FDocument->title.clear();
        else if (s.dest == TDest::Author)
            FDocument->author.clear();
        return true;
    case TKw::K_listtable:
    case TKw::K_listoverridetable:
        s.dest = TDest::ListTable;
        return true;
    case TKw::K_list:
        if (s.dest == TDest::ListTable) {
            FListBuild = TListDef{};
            FListDepth = int(FStack.size());
        }
        return true;
    case TKw::K_listlevel:
        if (s.dest == TDest::ListTable && FListDepth >= 0) {
            FLevelBuild = TListLevel{};
            FLevelDepth = int(FStack.size());
        }
        return true;
    case TKw::K_leveltext:
        s.dest = s.dest == TDest::ListTable && FLevelDepth >= 0 ? TDest::LevelText : TDest::Skip;
        return true;
    case TKw::K_listoverride:
        if (s.dest == TDest::ListTable) {
            FOverrideDepth = int(FStack.size());
            FOverrideList = FOverrideLs = 0;
        }
        return true;
    case TKw::K_pn:
        if (s.dest == TDest::Body && FPnDefs.size() < 100000) {
            FPnDefs.push_back(TPnDef{});
            s.dest = TDest::Pn;
            touchPara();
            // The numbering belongs to the paragraph around its group.
            const int pn = int(FPnDefs.size() - 1);
            state().para.pn = pn;
            if (FStack.size() >= 2) {
                TParaState &outer = FStack[FStack.size() - 2].para;
                outer.pn = pn;
                outer.version = ++FVersion;
            }
        } else {
            s.dest = TDest::Skip;
        }
        return true;
    case TKw::K_pntxtb:
    case TKw::K_pntxta:
        s.dest = s.dest == TDest::Pn ? (kw == TKw::K_pntxtb ? TDest::PnBefore : TDest::PnAfter)
                                     : TDest::Skip;
        return true;
    case TKw::K_field:
        if (s.dest != TDest::Body)
            return true; // a field inside an instruction is part of its text
        flushRun();
        FFields.push_back(TField{});
        FFields.back().depth = int(FStack.size());
        s.field = int(FFields.size() - 1);
        return true;
    case TKw::K_fldinst:
        s.dest = s.field >= 0 && s.dest == TDest::Body ? TDest::FieldInst : TDest::Skip;
        return true;
    case TKw::K_fldrslt:
        if (s.dest == TDest::FieldInst) {
            s.dest = TDest::Skip;
            return true;
        }
        if (s.field >= 0 && s.dest == TDest::Body) {
            flushRun();
            TField &field = FFields[std::size_t(s.field)];
            field.hasResult = true;
            const TFieldCode code = parseFieldCode(field.instruction);
            if (code.type == QLatin1String("MERGEFIELD") && !code.argument.isEmpty()) {
                field.kind = TField::Kind::Merge;
                field.key = code.argument;
                field.id = newFieldId();
                s.chr.mergeField = s.field;
            } else if (code.type == QLatin1String("HYPERLINK") &&
                       (!code.argument.isEmpty() || code.switches.contains(QStringLiteral("l")))) {
                field.kind = TField::Kind::Link;
                field.href = code.argument;
                const QString bookmark = code.switches.value(QStringLiteral("l"));
                if (!bookmark.isEmpty())
                    field.href += QLatin1Char('#') + bookmark;
                s.chr.linkField = s.field;
            }
            field.resultChr = s.chr;
        }
        return true;
    case TKw::K_pict:
        if (s.dest == TDest::Body || (s.dest == TDest::ShapeValue && FShapeName == "pib")) {
            flushRun();
            s.dest = TDest::Pict;
            FInPicture = true;
            FPictureDepth = int(FStack.size());
            FPicture = TPicture{};
        } else {
            s.dest = TDest::Skip;
        }
        return true;
    case TKw::K_shppict:
    case TKw::K_shp:
    case TKw::K_object:
    case TKw::K_result:
        return true; // their content shows
    case TKw::K_shpinst:
        s.dest = s.dest == TDest::Body ? TDest::ShapeInst : TDest::Skip;
        return true;
    case TKw::K_sn:
        if (s.dest == TDest::ShapeInst) {
            s.dest = TDest::ShapeName;
            FShapeName.clear();
        } else {
            s.dest = TDest::Skip;
        }
        return true;
    case TKw::K_sv:
        s.dest = s.dest == TDest::ShapeInst ? TDest::ShapeValue : TDest::Skip;
        return true;
    case TKw::K_shptxt:
        s.dest = s.dest == TDest::ShapeInst ? TDest::Body : TDest::Skip;
        return true;
    case TKw::K_header:
    case TKw::K_headerr:
    case TKw::K_headerf:
    case TKw::K_headerl:
    case TKw::K_footer:
    case TKw::K_footerr:
    case TKw::K_footerf:
    case TKw::K_footerl: {
        const bool footer = kw == TKw::K_footer || kw == TKw::K_footerr || kw == TKw::K_footerf ||
                            kw == TKw::K_footerl;
        const int rank = (kw == TKw::K_header || kw == TKw::K_headerr || kw == TKw::K_footer ||
                          kw == TKw::K_footerr)
                             ? 3
                         : (kw == TKw::K_headerf || kw == TKw::K_footerf) ? 2
                                                                          : 1;
        // Not on the root group: the whole document cannot be a header.
        if (s.dest == TDest::Body && s.flow == 0 && FStack.size() > 1 &&
            rank > (footer ? FFooterRank : FHeaderRank)) {
            (footer ? FFooterRank : FHeaderRank) = rank;
            openFlow(footer ? TFlowKind::Footer : TFlowKind::Header);
        } else {
            s.dest = TDest::Skip;
        }
        return true;
    }
    case TKw::K_footnote: {
        // Footnotes and endnotes of the body follow it, numbered in order.
        if (s.dest == TDest::Body && s.flow == 0 && FStack.size() > 1) {
            ++FNoteCount;
            openFlow(TFlowKind::Notes);
        } else {
            s.dest = TDest::Skip;
        }
        return true;
    }
    case TKw::K_nesttableprops:
        s.nestProps = true;
        return true;
    case TKw::K_upr:
        s.uprOuter = s.dest;
        s.dest = TDest::Upr;
        return true;
    case TKw::K_ud:
        if (s.dest == TDest::Upr)
            s.dest = s.uprOuter;
        return true;
    default:
        break;
    }
    if (isSkippedDestination(kw)) {
        s.dest = TDest::Skip;
        return true;
    }
    Q_UNUSED(starred);
    return false;
}

void TRtfReader::word(const TRtfToken &token, bool starred) {
    const TKw kw = keyword(token.text);
    if (kw == TKw::Unknown) {
        // RTF: a reader ignores the words it does not know, and skips the
        // destinations marked with \* that it does not know.
        if (starred)
            state().dest = TDest::Skip;
        return;
    }
    if (destination(kw, starred))
        return;

    const int p = token.param;
    const bool on = !token.hasParam || p != 0;
    TGroupState &s = state();
    const TDest dest = s.dest;

    if (const char16_t special = specialCharacter(kw)) {
        addUnit(special);
        return;
    }
    if (kw == TKw::K_chftn) {
        if (dest == TDest::Body)
            addNoteMark();
        return;
    }

    // Words that mean something in the header tables.
    if (dest == TDest::FontTable) {
        if (kw == TKw::K_f) {
            finishFontEntry();
            FFontEntry = p;
            FFonts.insert(p, TFont{});
            ++FFontsVersion;
            formatsChanged();
        } else if (kw == TKw::K_fcharset && FFontEntry >= 0) {
            const int cp = TCodePageDecoder::codePageOfCharset(p);
            if (cp != 0 || FFonts[FFontEntry].codePage == 0)
                FFonts[FFontEntry].codePage = cp;
            ++FFontsVersion;
        } else if (kw == TKw::K_cpg && FFontEntry >= 0 && p > 0) {
            FFonts[FFontEntry].codePage = p;
            ++FFontsVersion;
        }
        return;
    }
    if (dest == TDest::ColorTable) {
        if (kw == TKw::K_red)
            FRed = std::clamp(p, 0, 255);
        else if (kw == TKw::K_green)
            FGreen = std::clamp(p, 0, 255);
        else if (kw == TKw::K_blue)
            FBlue = std::clamp(p, 0, 255);
        return;
    }
    if (dest == TDest::ListTable) {
        if (FLevelDepth >= 0) {
            if (kw == TKw::K_levelnfc || kw == TKw::K_levelnfcn)
                FLevelBuild.format = p;
            else if (kw == TKw::K_li || kw == TKw::K_lin)
                FLevelBuild.left = clampTwips(p);
            else if (kw == TKw::K_fi)
                FLevelBuild.first = clampTwips(p);
        } else if (kw == TKw::K_listid) {
            if (FOverrideDepth >= 0)
                FOverrideList = p;
            else if (FListDepth >= 0)
                FListBuild.id = p;
        } else if (kw == TKw::K_ls && FOverrideDepth >= 0) {
            FOverrideLs = p;
        }
        return;
    }
    if (dest == TDest::Pn) {
        if (s.para.pn < 0 || s.para.pn >= int(FPnDefs.size()))
            return;
        TPnDef &pn = FPnDefs[std::size_t(s.para.pn)];
        switch (kw) {
        case TKw::K_pnlvlblt:
            pn.kind = TPnDef::Kind::Bullet;
            break;
        case TKw::K_pnlvlcont:
            pn.kind = TPnDef::Kind::Continue;
            break;
        case TKw::K_pnlvl:
            pn.level = std::clamp(p - 1, 0, 8);
            break;
        case TKw::K_pndec:
            pn.kind = TPnDef::Kind::Decimal;
            break;
        case TKw::K_pnucltr:
            pn.kind = TPnDef::Kind::UpperAlpha;
            break;
        case TKw::K_pnlcltr:
            pn.kind = TPnDef::Kind::LowerAlpha;
            break;
        case TKw::K_pnucrm:
            pn.kind = TPnDef::Kind::UpperRoman;
            break;
        case TKw::K_pnlcrm:
            pn.kind = TPnDef::Kind::LowerRoman;
            break;
        default:
            break;
        }
        return;
    }
    if (dest == TDest::Pict) {
        switch (kw) {
        case TKw::K_pngblip:
            FPicture.kind = TPicture::Kind::Png;
            break;
        case TKw::K_jpegblip:
            FPicture.kind = TPicture::Kind::Jpeg;
            break;
        case TKw::K_wmetafile:
        case TKw::K_emfblip:
        case TKw::K_macpict:
        case TKw::K_dibitmap:
        case TKw::K_wbitmap:
        case TKw::K_pmmetafile:
            FPicture.kind = TPicture::Kind::Other;
            break;
        case TKw::K_picw:
            FPicture.width = std::clamp(p, 0, 1 << 20);
            break;
        case TKw::K_pich:
            FPicture.height = std::clamp(p, 0, 1 << 20);
            break;
        case TKw::K_picwgoal:
            FPicture.goalWidth = std::clamp(p, 0, 31680);
            break;
        case TKw::K_pichgoal:
            FPicture.goalHeight = std::clamp(p, 0, 31680);
            break;
        case TKw::K_picscalex:
            FPicture.scaleX = std::clamp(p, 1, 1000);
            break;
        case TKw::K_picscaley:
            FPicture.scaleY = std::clamp(p, 1, 1000);
            break;
        default:
            break;
        }
        return;
    }

    switch (kw) {
    // Document.
    case TKw::K_ansicpg:
        if (p > 0)
            FCodePage = p;
        break;
    case TKw::K_ansi:
        FCodePage = 1252;
        break;
    case TKw::K_mac:
        FCodePage = 10000;
        break;
    case TKw::K_pc:
        FCodePage = 437;
        break;
    case TKw::K_pca:
        FCodePage = 850;
        break;
    case TKw::K_deff:
        FDefaultFont = p;
        formatsChanged();
        break;
    case TKw::K_uc:
        s.uc = std::clamp(token.hasParam ? p : 1, 0, 16);
        break;
    case TKw::K_u:
        if (token.hasParam) {
            const int code = p < 0 ? p + 65536 : p;
            addUnicode(code > 0xFFFF ? 0xFFFD : code);
            FSkip = s.uc;
        }
        break;

    // Paragraph and section marks.
    case TKw::K_par:
        paragraphEnd();
        break;
    case TKw::K_page:
        // A break inside a paragraph splits it; at a paragraph's start it
        // only moves that paragraph to the next page.
        flushRun();
        if (!FParagraphEmpty)
            paragraphEnd();
        if (state().dest == TDest::Body) {
            prepareContent();
            sink().pageBreak();
        }
        break;
    case TKw::K_sect:
        paragraphEnd();
        ++FSections;
        FSectionBreak = true;
        break;
    case TKw::K_sectd:
        FSectionNoPage = false;
        break;
    case TKw::K_sbknone:
    case TKw::K_sbkcol:
        FSectionNoPage = true;
        break;
    case TKw::K_sbkpage:
    case TKw::K_sbkeven:
    case TKw::K_sbkodd:
        FSectionNoPage = false;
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

    // Paragraph properties.
    case TKw::K_pard:
        touchPara();
        state().para = TParaState{};
        state().para.version = ++FVersion;
        break;
    case TKw::K_ql:
    case TKw::K_qd:
        touchPara();
        s.para.alignment = Qt::AlignLeft;
        break;
    case TKw::K_qc:
        touchPara();
        s.para.alignment = Qt::AlignHCenter;
        break;
    case TKw::K_qr:
        touchPara();
        s.para.alignment = Qt::AlignRight;
        break;
    case TKw::K_qj:
        touchPara();
        s.para.alignment = Qt::AlignJustify;
        break;
    case TKw::K_li:
        touchPara();
        s.para.left = clampTwips(p);
        break;
    case TKw::K_ri:
        touchPara();
        s.para.right = clampTwips(p);
        break;
    case TKw::K_fi:
        touchPara();
        s.para.first = clampTwips(p);
        break;
    case TKw::K_sb:
        touchPara();
        s.para.before = std::max(0, clampTwips(p));
        break;
    case TKw::K_sa:
        touchPara();
        s.para.after = std::max(0, clampTwips(p));
        break;
    case TKw::K_sl:
        touchPara();
        s.para.line = clampTwips(p);
        break;
    case TKw::K_slmult:
        touchPara();
        s.para.lineMultiple = on;
        break;
    case TKw::K_intbl:
        touchPara();
        s.para.inTable = true;
        break;
    case TKw::K_itap:
        touchPara();
        s.para.tableLevel = std::clamp(p, 0, cMaxTableDepth);
        break;
    case TKw::K_ls:
        touchPara();
        s.para.list = std::max(0, p);
        break;
    case TKw::K_ilvl:
        touchPara();
        s.para.listLevel = std::clamp(p, 0, 8);
        break;
    case TKw::K_pagebb:
        touchPara();
        s.para.pageBreakBefore = on;
        break;
    case TKw::K_tqr:
        FTabType = QTextOption::RightTab;
        break;
    case TKw::K_tqc:
        FTabType = QTextOption::CenterTab;
        break;
    case TKw::K_tqdec:
        FTabType = QTextOption::DelimiterTab;
        break;
    case TKw::K_tx:
    case TKw::K_tb:
        touchPara();
        if (s.para.tabs.size() < 64) {
            QTextOption::Tab tab(twipsToPixels(std::clamp(p, 0, 31680)), FTabType,
                                 FTabType == QTextOption::DelimiterTab ? QChar(QLatin1Char('.'))
                                                                       : QChar());
            s.para.tabs.append(tab);
        }
        FTabType = QTextOption::LeftTab;
        break;

    // Character properties.
    case TKw::K_plain: {
        const TCharState old = s.chr;
        s.chr = TCharState{};
        s.chr.mergeField = old.mergeField;
        s.chr.linkField = old.linkField;
        break;
    }
    case TKw::K_b:
        s.chr.bold = on;
        break;
    case TKw::K_i:
        s.chr.italic = on;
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
        s.chr.underline = on;
        break;
    case TKw::K_ulnone:
        s.chr.underline = false;
        break;
    case TKw::K_strike:
    case TKw::K_striked:
        s.chr.strike = on;
        break;
    case TKw::K_caps:
        s.chr.caps = on;
        break;
    case TKw::K_scaps:
        s.chr.smallCaps = on;
        break;
    case TKw::K_v:
        s.chr.hidden = on;
        break;
    case TKw::K_super:
        s.chr.vertical = 1;
        break;
    case TKw::K_sub:
        s.chr.vertical = 2;
        break;
    case TKw::K_nosupersub:
        s.chr.vertical = 0;
        break;
    case TKw::K_up:
        s.chr.vertical = token.hasParam && p == 0 ? 0 : 1;
        break;
    case TKw::K_dn:
        s.chr.vertical = token.hasParam && p == 0 ? 0 : 2;
        break;
    case TKw::K_f:
        s.chr.font = p;
        break;
    case TKw::K_fs:
        s.chr.halfPoints = std::clamp(token.hasParam ? p : 24, 2, 3276);
        break;
    case TKw::K_cf:
        s.chr.color = std::max(0, p);
        break;
    case TKw::K_cb:
    case TKw::K_highlight:
    case TKw::K_chcbpat:
        s.chr.highlight = std::max(0, p);
        break;

    // Page setup: twips; a section's own values count in the first section.
    case TKw::K_paperw:
    case TKw::K_pgwsxn:
        if (kw == TKw::K_paperw || FSections == 0)
            FDocument->page.sizePt.setWidth(std::clamp(p, 1440, 31680) / 20.0);
        break;
    case TKw::K_paperh:
    case TKw::K_pghsxn:
        if (kw == TKw::K_paperh || FSections == 0)
            FDocument->page.sizePt.setHeight(std::clamp(p, 1440, 31680) / 20.0);
        break;
    case TKw::K_margl:
    case TKw::K_marglsxn:
        if (kw == TKw::K_margl || FSections == 0)
            FDocument->page.marginsPt.setLeft(std::clamp(p, 0, 15840) / 20.0);
        break;
    case TKw::K_margr:
    case TKw::K_margrsxn:
        if (kw == TKw::K_margr || FSections == 0)
            FDocument->page.marginsPt.setRight(std::clamp(p, 0, 15840) / 20.0);
        break;
    case TKw::K_margt:
    case TKw::K_margtsxn:
        if (kw == TKw::K_margt || FSections == 0)
            FDocument->page.marginsPt.setTop(std::clamp(p, 0, 15840) / 20.0);
        break;
    case TKw::K_margb:
    case TKw::K_margbsxn:
        if (kw == TKw::K_margb || FSections == 0)
            FDocument->page.marginsPt.setBottom(std::clamp(p, 0, 15840) / 20.0);
        break;

    // Table definitions.
    case TKw::K_trowd:
        FDefLevel = s.nestProps
                        ? std::clamp(paragraphLevel(), 2, std::max(2, int(flow().tables.size())))
                        : 1;
        FDefLevel = std::min(FDefLevel, cMaxTableDepth);
        FRowDefs[std::size_t(FDefLevel)] = TRowDef{};
        FCellDef = TCellDef{};
        FBorder = nullptr;
        if (FDefLevel == 1)
            FRowOpen = true;
        break;
    case TKw::K_cellx: {
        TRowDef &def = FRowDefs[std::size_t(FDefLevel)];
        FCellDef.rightTwips = std::clamp(p, -31680, 31680 * 4);
        if (def.cells.size() < cMaxTableColumns)
            def.cells.append(FCellDef);
        FCellDef = TCellDef{};
        FBorder = nullptr;
        break;
    }
    case TKw::K_trgaph:
        FRowDefs[std::size_t(FDefLevel)].gapTwips = std::clamp(p, 0, 1440);
        break;
    case TKw::K_trleft:
        FRowDefs[std::size_t(FDefLevel)].leftTwips = clampTwips(p);
        break;
    case TKw::K_trql:
        FRowDefs[std::size_t(FDefLevel)].alignment = Qt::AlignLeft;
        break;
    case TKw::K_trqc:
        FRowDefs[std::size_t(FDefLevel)].alignment = Qt::AlignHCenter;
        break;
    case TKw::K_trqr:
        FRowDefs[std::size_t(FDefLevel)].alignment = Qt::AlignRight;
        break;
    case TKw::K_trhdr:
        FRowDefs[std::size_t(FDefLevel)].header = true;
        break;
    case TKw::K_clmgf:
        FCellDef.mergeFirst = true;
        break;
    case TKw::K_clmrg:
        FCellDef.merged = true;
        break;
    case TKw::K_clvmgf:
        FCellDef.vMergeFirst = true;
        break;
    case TKw::K_clvmrg:
        FCellDef.vMerged = true;
        break;
    case TKw::K_clvertalt:
        FCellDef.vertical = QTextCharFormat::AlignTop;
        FCellDef.hasVertical = true;
        break;
    case TKw::K_clvertalc:
        FCellDef.vertical = QTextCharFormat::AlignMiddle;
        FCellDef.hasVertical = true;
        break;
    case TKw::K_clvertalb:
        FCellDef.vertical = QTextCharFormat::AlignBottom;
        FCellDef.hasVertical = true;
        break;
    case TKw::K_clcbpat:
        if (p > 0 && p < FColors.size() && FColors[p].isValid())
            FCellDef.background = FColors[p];
        break;
    case TKw::K_clshdng:
        // Shading without a pattern colour: that much black on white.
        if (!FCellDef.background.isValid() && p > 0) {
            const int grey = 255 - std::clamp(p, 0, 10000) * 255 / 10000;
            FCellDef.background = QColor(grey, grey, grey);
        }
        break;
    case TKw::K_clbrdrt:
        FBorder = &FCellDef.borders[0];
        break;
    case TKw::K_clbrdrl:
        FBorder = &FCellDef.borders[1];
        break;
    case TKw::K_clbrdrb:
        FBorder = &FCellDef.borders[2];
        break;
    case TKw::K_clbrdrr:
        FBorder = &FCellDef.borders[3];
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
        FBorder = &FRowDefs[std::size_t(FDefLevel)].borders[side];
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
            FBorder->widthPx = std::max(0.5, std::clamp(p, 0, 1440) / 15.0);
        break;
    case TKw::K_brdrcf:
        if (FBorder && p >= 0 && p < FColors.size())
            FBorder->color = FColors[p];
        break;
    default:
        break; // the rest is read past
    }
}

void TRtfReader::symbol(const TRtfToken &token) {
    switch (token.symbol) {
    case '\\':
    case '{':
    case '}': {
        const char byte = token.symbol;
        addBytes(QByteArrayView(&byte, 1));
        break;
    }
    case '~':
        addUnit(u'\u00A0');
        break;
    case '_':
        addUnit(u'\u2011');
        break;
    case '-':
        addUnit(u'\u00AD');
        break;
    case '\n':
        paragraphEnd();
        break;
    case '\t':
        addUnit(u'\t');
        break;
    case '*':
        FStarred = true;
        break;
    default:
        break; // \: index entry, \| formula, a broken \' escape: nothing to show
    }
}

// --- text -------------------------------------------------------------------

int TRtfReader::codePageOf(int font) {
    FCpFont = font;
    FCpFontsVersion = FFontsVersion;
    FCpDocument = FCodePage;
    const auto found = FFonts.constFind(font);
    FCpValue = found != FFonts.cend() && found->codePage != 0 ? found->codePage : FCodePage;
    FCpSingleByte = !TCodePageDecoder::isMultiByte(FCpValue);
    FCpDoubleByte = TCodePageDecoder::isLeadByte(FCpValue, 0x81) ? FCpValue : 0;
    return FCpValue;
}

void TRtfReader::addBytes(QByteArrayView bytes) {
    if (FPending.isEmpty()) {
        const int cp = codePage();
        // Each byte of a single-byte code page is a character of its own:
        // body text needs no gathering.
        if (FCpSingleByte && state().dest == TDest::Body) {
            addBodyText(bytes, cp);
            return;
        }
        FPendingDest = state().dest;
        FPendingCodePage = cp;
    }
    FPending.append(bytes);
}

void TRtfReader::addBodyText(QByteArrayView bytes, int codePage) {
    endSurrogate();
    if (state().chr.hidden)
        return;
    beginRun();
    const qsizetype from = FStore.text.size();
    if (TCodePageDecoder::isMultiByte(codePage)) {
        FDecoder.decodeAppend(FStore.text, bytes, codePage);
        sanitize(FStore.text, from);
        return;
    }
    // One lookup per byte, into the code page's table with the text rules
    // already applied.
    if (codePage != FBodyTableCodePage) {
        const auto &decoded = FDecoder.singleByteTable(codePage);
        std::transform(decoded.begin(), decoded.end(), FBodyTable.begin(), sanitized);
        FBodyTableCodePage = codePage;
    }
    FStore.text.resize(from + bytes.size());
    char16_t *to = reinterpret_cast<char16_t *>(FStore.text.data()) + from;
    for (const char byte : bytes)
        *to++ = FBodyTable[static_cast<unsigned char>(byte)];
}

void TRtfReader::flushBytes() {
    if (FPending.isEmpty())
        return;
    if (FPendingDest == TDest::Body) {
        addBodyText(FPending, FPendingCodePage);
    } else {
        endSurrogate();
        QString text;
        FDecoder.decodeAppend(text, FPending, FPendingCodePage);
        addSideText(text);
    }
    FPending.truncate(0); // keeps its buffer for the next text
}

void TRtfReader::addUnicode(int code) {
    if (code <= 0)
        return;
    flushBytes();
    const auto unit = static_cast<char16_t>(code);
    if (QChar::isHighSurrogate(unit)) {
        endSurrogate();
        FHighSurrogate = unit;
    } else if (QChar::isLowSurrogate(unit)) {
        if (FHighSurrogate) {
            putUnit(std::exchange(FHighSurrogate, char16_t(0)));
            putUnit(unit);
        } else {
            putUnit(u'\uFFFD');
        }
    } else {
        addUnit(unit);
    }
}

void TRtfReader::endSurrogate() {
    // A high surrogate that no low one followed cannot be shown.
    if (FHighSurrogate) {
        FHighSurrogate = 0;
        putUnit(u'\uFFFD');
    }
}

void TRtfReader::addUnit(char16_t unit) {
    flushBytes();
    endSurrogate();
    putUnit(unit);
}

void TRtfReader::putUnit(char16_t unit) {
    if (state().dest == TDest::Body) {
        if (state().chr.hidden)
            return;
        beginRun();
        const qsizetype from = FStore.text.size();
        FStore.text.append(QChar(unit));
        sanitize(FStore.text, from);
        return;
    }
    addSideText(QString(QChar(unit)));
}

void TRtfReader::addSideText(const QString &text) {
    TGroupState &s = state();
    switch (s.dest) {
    case TDest::FontTable:
        for (const QChar c : text) {
            if (c == QLatin1Char(';'))
                finishFontEntry();
            else
                FFontName += c;
        }
        break;
    case TDest::ColorTable:
        for (const QChar c : text) {
            if (c != QLatin1Char(';'))
                continue;
            // An entry without components is "auto": the default colour.
            formatsChanged();
            FColors.append(
                FRed < 0 && FGreen < 0 && FBlue < 0
                    ? QColor()
                    : QColor(std::max(FRed, 0), std::max(FGreen, 0), std::max(FBlue, 0)));
            FRed = FGreen = FBlue = -1;
        }
        break;
    case TDest::Title:
        if (FDocument->title.size() < 4096)
            FDocument->title += text;
        break;
    case TDest::Author:
        if (FDocument->author.size() < 4096)
            FDocument->author += text;
        break;
    case TDest::FieldInst:
        if (s.field >= 0 && std::size_t(s.field) < FFields.size() &&
            FFields[std::size_t(s.field)].instruction.size() < 65536)
            FFields[std::size_t(s.field)].instruction += text;
        break;
    case TDest::LevelText:
        if (FLevelBuild.text.size() < 256)
            FLevelBuild.text += text;
        break;
    case TDest::PnBefore:
    case TDest::PnAfter:
        if (s.para.pn >= 0 && std::size_t(s.para.pn) < FPnDefs.size()) {
            QString &target = s.dest == TDest::PnBefore ? FPnDefs[std::size_t(s.para.pn)].before
                                                        : FPnDefs[std::size_t(s.para.pn)].after;
            if (target.size() < 64)
                target += text;
        }
        break;
    case TDest::ShapeName:
        if (FShapeName.size() < 64)
            FShapeName += text;
        break;
    default:
        break;
    }
}

void TRtfReader::beginRun() {
    const TCharState &chr = state().chr;
    if (runOpen() && !(FRunChr == chr))
        emitRun();
    FRunChr = chr;
}

void TRtfReader::flushRun() {
    flushBytes();
    emitRun();
}

void TRtfReader::emitRun() {
    if (!runOpen())
        return;
    prepareContent();
    const TCharState &chr = FRunChr;
    if (chr.mergeField >= 0 && std::size_t(chr.mergeField) < FFields.size())
        FFields[std::size_t(chr.mergeField)].emitted = true;
    // The run's own format, which may differ from the state's now.
    const qsizetype end = FStore.text.size();
    sink().text(FRunStart, end - FRunStart, charFormat(chr), para());
    FRunStart = end;
    FParagraphEmpty = false;
}

void TRtfReader::addRun(const QString &text, int format) {
    emitRun();
    FStore.text += text;
    const qsizetype end = FStore.text.size();
    sink().text(FRunStart, end - FRunStart, format, para());
    FRunStart = end;
}

void TRtfReader::endParagraphIn(TRecorder &into) {
    into.paragraphEnd(para(), listOf(state().para), charFormat());
}

// --- structure --------------------------------------------------------------

TRecorder &TRtfReader::sink() {
    TFlow &f = flow();
    if (f.tables.empty())
        return f.record.content;
    return f.tables.back()->current();
}

int TRtfReader::paragraphLevel() const {
    const TParaState &p = state().para;
    if (p.tableLevel > 0)
        return p.tableLevel;
    // Some writers mark cells with \cell alone: a defined row that has not
    // ended takes the text too.
    return p.inTable || (FRowOpen && state().flow == 0) ? 1 : 0;
}

void TRtfReader::prepareContent() {
    const int level = paragraphLevel();
    if (level != int(flow().tables.size()))
        syncTables(level, false);
    if (FSectionBreak) {
        FSectionBreak = false;
        if (!FSectionNoPage)
            sink().pageBreak();
    }
}

void TRtfReader::syncTables(int level, bool openAll) {
    TFlow &f = flow();
    level = std::clamp(level, 0, cMaxTableDepth);
    while (int(f.tables.size()) > level) {
        // Text in the middle of a row belongs to it, \intbl or not; a table
        // ends between rows.
        const TTable &open = *f.tables.back();
        if (!openAll && (!open.cells.empty() || !open.cell->isEmpty()))
            break;
        closeTable();
    }
    // Inside a table, a level skipped by \itap opens one table, not several.
    if (!openAll && !f.tables.empty())
        level = std::min(level, int(f.tables.size()) + 1);
    while (int(f.tables.size()) < level)
        f.tables.push_back(std::make_unique<TTable>());
}

void TRtfReader::closeTable() {
    TFlow &f = flow();
    auto table = std::move(f.tables.back());
    f.tables.pop_back();
    table->finish();
    if (f.tables.empty())
        f.record.content.table(std::move(table));
    else
        f.tables.back()->current().table(std::move(table));
}

void TRtfReader::paragraphEnd() {
    const TDest dest = state().dest;
    if (dest != TDest::Body)
        return;
    endSurrogate();
    flushRun();
    prepareContent();
    // A merge field's result ends with its paragraph.
    const int merge = state().chr.mergeField;
    if (merge >= 0 && std::size_t(merge) < FFields.size() && !FFields[std::size_t(merge)].broken) {
        FFields[std::size_t(merge)].broken = true;
        FCharValid = false;
    }
    endParagraphIn(sink());
    FParagraphEmpty = true;
}

int TRtfReader::nestedLevel() const {
    const int depth = int(const_cast<TRtfReader *>(this)->flow().tables.size());
    return std::clamp(paragraphLevel(), 2, std::max(2, depth));
}

void TRtfReader::cellEnd(bool nested) {
    if (state().dest != TDest::Body)
        return;
    flushRun();
    syncTables(nested ? nestedLevel() : 1, true);
    TTable &table = *flow().tables.back();
    // "text\par\cell" is one paragraph: generators end cells both ways.
    if (!table.current().endsWithParagraph())
        endParagraphIn(table.current());
    table.endCell();
    FParagraphEmpty = true;
}

void TRtfReader::rowEnd(bool nested) {
    if (state().dest != TDest::Body)
        return;
    flushRun();
    const int level = nested ? nestedLevel() : 1;
    syncTables(level, true);
    const int defLevel = nested ? std::min(FDefLevel, level) : 1;
    if (!nested)
        FRowOpen = false;
    TTable &table = *flow().tables.back();
    table.def = FRowDefs[std::size_t(nested ? std::max(defLevel, 2) : 1)];
    table.endRow(table.def);
}

void TRtfReader::emitPlaceholder(const QString &text) {
    QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
    format.setForeground(QColor(Qt::gray));
    prepareContent();
    addRun(text, FStore.addChar(format));
}

void TRtfReader::finishPicture() {
    FInPicture = false;
    FPictureDepth = -1;
    // The picture shows where its group stood: in the parent's destination.
    const std::optional<TPlacedImage> placed = makeImage(FPicture);
    FPicture = TPicture{};
    flushRun();
    if (!placed) {
        emitPlaceholder(QStringLiteral("[picture]"));
        return;
    }
    const QString name = FDocument->addImage(placed->image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(placed->displayPx.width());
    format.setHeight(placed->displayPx.height());
    prepareContent();
    sink().image(FStore.addChar(format), para());
    FParagraphEmpty = false;
}

void TRtfReader::openFlow(TFlowKind kind) {
    flushRun();
    auto f = std::make_unique<TFlow>();
    f->depth = int(FStack.size());
    f->kind = kind;
    f->outerParagraphEmpty = FParagraphEmpty;
    if (kind == TFlowKind::Notes) {
        // Every note goes on recording where the one before stopped.
        f->record = std::move(FParse->notes);
    } else {
        f->record.cellBudget = 10000 + FBytes.size() / 16;
        f->record.mergeBudget = 5'000'000 + qint64(FBytes.size()) * 8;
    }
    FFlows.push_back(std::move(f));
    FParagraphEmpty = true;
    state().flow = int(FFlows.size() - 1);
    // Tables of the body stay open around a header; the header starts plain.
    state().para = TParaState{};
    state().para.version = ++FVersion;
}

void TRtfReader::closeFlow() {
    flushRun();
    TFlow &f = flow();
    while (!f.tables.empty())
        closeTable();
    f.record.lastPara = para();
    f.record.lastList = listOf(state().para);
    switch (f.kind) {
    case TFlowKind::Header:
        FParse->header = std::make_unique<TFlowRecord>(std::move(f.record));
        break;
    case TFlowKind::Footer:
        FParse->footer = std::make_unique<TFlowRecord>(std::move(f.record));
        break;
    default:
        // A note's last paragraph ends with the note.
        if (!f.record.content.isEmpty() && !f.record.content.endsWithParagraph())
            endParagraphIn(f.record.content);
        FParse->notes = std::move(f.record);
        break;
    }
    FParagraphEmpty = f.outerParagraphEmpty;
    FFlows.pop_back();
}

void TRtfReader::addNoteMark() {
    // \chftn: in the text, the number of the note that follows; in a note,
    // its own number. Raised, unless the text already is.
    const int number = flow().kind == TFlowKind::Notes ? FNoteCount : FNoteCount + 1;
    const signed char vertical = state().chr.vertical;
    if (vertical == 0)
        state().chr.vertical = 1;
    for (const QChar digit : QString::number(number))
        addUnit(digit.unicode());
    state().chr.vertical = vertical;
}

// --- formats ----------------------------------------------------------------

int TRtfReader::charFormat(const TCharState &chr) {
    if (FCharValid && FCharKey == chr)
        return FCharIndex;
    // A field's format names the field, which the state knows only by its
    // place on the stack of open fields: never shared.
    FCharIndex = chr.mergeField >= 0 || chr.linkField >= 0 ? FStore.addChar(fieldFormatOf(chr))
                                                           : plainFormat(chr);
    FCharKey = chr;
    FCharValid = true;
    return FCharIndex;
}

int TRtfReader::plainFormat(const TCharState &chr) {
    // Text switches between a few formats ({\b ...} and back): those are
    // found without hashing.
    for (int i = 0; i < FRecentCount; ++i) {
        if (FRecent[std::size_t(i)].first == chr)
            return FRecent[std::size_t(i)].second;
    }
    const auto found = FCharIndexes.constFind(chr);
    int index = 0;
    if (found != FCharIndexes.cend()) {
        index = *found;
    } else {
        index = FStore.addChar(charFormatOf(chr));
        FCharIndexes.insert(chr, index);
    }
    FRecent[std::size_t(FRecentNext)] = {chr, index};
    FRecentNext = (FRecentNext + 1) % int(FRecent.size());
    FRecentCount = std::min(FRecentCount + 1, int(FRecent.size()));
    return index;
}

QTextCharFormat TRtfReader::fieldFormatOf(const TCharState &c) {
    TCharState plain = c;
    plain.mergeField = plain.linkField = -1;
    // The field's own properties on top of the shared plain format.
    QTextCharFormat format = FStore.chars[std::size_t(plainFormat(plain))];
    if (c.linkField >= 0 && std::size_t(c.linkField) < FFields.size()) {
        const TField &link = FFields[std::size_t(c.linkField)];
        format.setAnchor(true);
        format.setAnchorHref(link.href);
        format.setFontUnderline(true);
        if (!hasColor(c))
            format.setForeground(QColor(Qt::blue));
    }
    if (c.mergeField >= 0 && std::size_t(c.mergeField) < FFields.size()) {
        const TField &field = FFields[std::size_t(c.mergeField)];
        if (!field.broken) {
            format.setProperty(FieldKeyProperty, field.key);
            format.setProperty(FieldIdProperty, fieldIdValue(field.id));
        }
    }
    return format;
}

QTextCharFormat TRtfReader::charFormatOf(const TCharState &c) const {
    QTextCharFormat format;
    if (c.bold)
        format.setFontWeight(QFont::Bold);
    if (c.italic)
        format.setFontItalic(true);
    if (c.underline)
        format.setFontUnderline(true);
    if (c.strike)
        format.setFontStrikeOut(true);
    if (c.caps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (c.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    if (c.vertical == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    format.setFontPointSize(c.halfPoints / 2.0);
    const auto font = FFonts.constFind(c.font >= 0 ? c.font : FDefaultFont);
    if (font != FFonts.cend() && !font->name.isEmpty())
        format.setFontFamilies(QStringList{font->name});
    if (hasColor(c))
        format.setForeground(FColors[c.color]);
    if (c.highlight > 0 && c.highlight < FColors.size() && FColors[c.highlight].isValid())
        format.setBackground(FColors[c.highlight]);
    return format;
}

int TRtfReader::para() {
    const TParaState &p = state().para;
    if (FParaIndex >= 0 && p.version == FParaVersion && FParaListVersion == FListsVersion)
        return FParaIndex;
    FParaVersion = p.version;
    FParaListVersion = FListsVersion;
    const TParaKey key{p.alignment, p.left, p.right,        p.first,        p.before,
                       p.after,     p.line, listLevelOf(p), p.lineMultiple, p.pageBreakBefore,
                       p.tabs};
    const auto found = FParaIndexes.constFind(key);
    if (found != FParaIndexes.cend()) {
        FParaIndex = *found;
        return FParaIndex;
    }
    FParaIndex = int(FStore.paras.size());
    FStore.paras.push_back(TPara{blockFormatOf(key), quint64(FParaIndex) + 1});
    FParaIndexes.insert(key, FParaIndex);
    return FParaIndex;
}

int TRtfReader::listLevelOf(const TParaState &p) const {
    if (p.list > 0 && FLists.contains(FOverrides.value(p.list, -1)))
        return p.listLevel;
    if (p.pn >= 0 && std::size_t(p.pn) < FPnDefs.size() &&
        FPnDefs[std::size_t(p.pn)].kind != TPnDef::Kind::Continue)
        return FPnDefs[std::size_t(p.pn)].level;
    return -1;
}

QTextBlockFormat TRtfReader::blockFormatOf(const TParaKey &p) const {
    QTextBlockFormat format;
    format.setAlignment(p.alignment);
    qreal left = twipsToPixels(p.left);
    qreal first = twipsToPixels(p.first);
    const int listLevel = p.listLevel;
    if (listLevel >= 0) {
        // A list indents by its level itself; the paragraph keeps what is beyond.
        left = std::max<qreal>(0, left - 40 * (listLevel + 1));
        first = 0;
    }
    format.setLeftMargin(left);
    format.setRightMargin(twipsToPixels(p.right));
    format.setTextIndent(first);
    format.setTopMargin(twipsToPixels(p.before));
    format.setBottomMargin(twipsToPixels(p.after));
    if (p.line != 0) {
        if (p.lineMultiple)
            format.setLineHeight(std::abs(p.line) * 100.0 / 240.0,
                                 QTextBlockFormat::ProportionalHeight);
        else if (p.line > 0)
            format.setLineHeight(twipsToPixels(p.line), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(twipsToPixels(-p.line), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty())
        format.setTabPositions(p.tabs);
    if (p.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

int TRtfReader::listOf(const TParaState &p) {
    if (p.list <= 0 && p.pn < 0) {
        flow().lastWasLegacy = false;
        return 0;
    }
    const TListRef ref = listRefOf(p);
    if (ref.id == 0)
        return 0;
    // A writer uses the format of a list's first paragraph only.
    const quint64 key = (quint64(quint32(ref.id)) << 16) | quint64(quint16(ref.level));
    const auto found = FListIndexes.constFind(key);
    if (found != FListIndexes.cend())
        return *found;
    const int index = FStore.addList(ref);
    FListIndexes.insert(key, index);
    return index;
}

TListRef TRtfReader::listRefOf(const TParaState &p) {
    TListRef ref;
    TFlow &f = flow();
    const auto def = p.list > 0 ? FLists.constFind(FOverrides.value(p.list, -1)) : FLists.cend();
    if (def != FLists.cend()) {
        f.lastWasLegacy = false;
        const int level = std::clamp(p.listLevel, 0, 8);
        const TListLevel lvl = level < def->levels.size() ? def->levels[level] : TListLevel{};
        QTextListFormat format;
        format.setIndent(level + 1);
        QString prefix, suffix;
        // \leveltext: a length, then text with level placeholders (characters below 10).
        const QString text =
            lvl.text.isEmpty() ? QString() : lvl.text.mid(1, lvl.text[0].unicode());
        qsizetype firstHolder = -1, lastHolder = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() < 10) {
                if (firstHolder < 0)
                    firstHolder = i;
                lastHolder = i;
            }
        }
        if (firstHolder >= 0) {
            prefix = text.left(firstHolder);
            suffix = text.mid(lastHolder + 1);
        }
        switch (lvl.format) {
        case 255:
            return ref; // no number: not a list item
        case 23: {
            const QChar bullet = text.isEmpty() ? QChar(0x2022) : text[0];
            const char16_t b = bullet.unicode();
            format.setStyle(b == u'o' || b == 0x25CB || b == 0x25E6 ? QTextListFormat::ListCircle
                            : b == 0xF0A7 || b == 0x25AA || b == 0x25A0 || b == 0xF06E
                                ? QTextListFormat::ListSquare
                                : QTextListFormat::ListDisc);
            break;
        }
        case 1:
            format.setStyle(QTextListFormat::ListUpperRoman);
            break;
        case 2:
            format.setStyle(QTextListFormat::ListLowerRoman);
            break;
        case 3:
            format.setStyle(QTextListFormat::ListUpperAlpha);
            break;
        case 4:
            format.setStyle(QTextListFormat::ListLowerAlpha);
            break;
        default:
            format.setStyle(QTextListFormat::ListDecimal);
            break;
        }
        if (lvl.format != 23) {
            format.setNumberPrefix(prefix);
            format.setNumberSuffix(suffix);
        }
        ref.id = p.list;
        ref.level = level;
        ref.format = format;
        return ref;
    }
    if (p.pn >= 0 && std::size_t(p.pn) < FPnDefs.size()) {
        const TPnDef &pn = FPnDefs[std::size_t(p.pn)];
        if (pn.kind == TPnDef::Kind::Continue)
            return ref;
        // Numbered paragraphs in a row are one list.
        if (!f.lastWasLegacy || f.legacyKind != int(pn.kind) || f.legacyLevel != pn.level) {
            static int next = 0;
            f.legacyId = -(++next % 1000000 + 1);
            f.legacyKind = int(pn.kind);
            f.legacyLevel = pn.level;
        }
        f.lastWasLegacy = true;
        QTextListFormat format;
        format.setIndent(pn.level + 1);
        switch (pn.kind) {
        case TPnDef::Kind::Bullet:
            format.setStyle(QTextListFormat::ListDisc);
            break;
        case TPnDef::Kind::UpperAlpha:
            format.setStyle(QTextListFormat::ListUpperAlpha);
            break;
        case TPnDef::Kind::LowerAlpha:
            format.setStyle(QTextListFormat::ListLowerAlpha);
            break;
        case TPnDef::Kind::UpperRoman:
            format.setStyle(QTextListFormat::ListUpperRoman);
            break;
        case TPnDef::Kind::LowerRoman:
            format.setStyle(QTextListFormat::ListLowerRoman);
            break;
        default:
            format.setStyle(QTextListFormat::ListDecimal);
            break;
        }
        if (pn.kind != TPnDef::Kind::Bullet) {
            format.setNumberPrefix(pn.before);
            format.setNumberSuffix(pn.after);
        }
        ref.id = f.legacyId;
        ref.level = pn.level;
        ref.format = format;
        return ref;
    }
    f.lastWasLegacy = false;
    return ref;
}

// --- header tables and fields -----------------------------------------------

void TRtfReader::finishFontEntry() {
    if (FFontEntry >= 0 && !FFontName.trimmed().isEmpty() && FFonts.contains(FFontEntry) &&
        FFonts[FFontEntry].name.isEmpty()) {
        FFonts[FFontEntry].name = FFontName.trimmed().left(256);
        ++FFontsVersion;
        formatsChanged();
    }
    FFontName.clear();
}

void TRtfReader::finishListLevel() {
    if (FListBuild.levels.size() < 9)
        FListBuild.levels.append(FLevelBuild);
    FLevelBuild = TListLevel{};
    FLevelDepth = -1;
}

void TRtfReader::finishList() {
    FLists.insert(FListBuild.id, FListBuild);
    FListBuild = TListDef{};
    FListDepth = -1;
    ++FListsVersion;
}

void TRtfReader::finishField() {
    const TField field = FFields.back();
    const int index = int(FFields.size() - 1);
    if (field.kind == TField::Kind::Merge && !field.emitted) {
        // An empty result shows the key, so the field can be seen and filled.
        TCharState chr = field.hasResult ? field.resultChr : state().chr;
        chr.mergeField = index;
        const TCharState current = state().chr;
        state().chr = chr;
        FCharValid = false;
        QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
        format.setProperty(FieldKeyProperty, field.key);
        format.setProperty(FieldIdProperty, fieldIdValue(field.id));
        state().chr = current;
        FCharValid = false;
        prepareContent();
        addRun(fieldPlaceholder(field.key), FStore.addChar(format));
    } else if (field.kind == TField::Kind::Other && !field.hasResult) {
        // A merge field without a result part at all.
        const TFieldCode code = parseFieldCode(field.instruction);
        if (code.type == QLatin1String("MERGEFIELD") && !code.argument.isEmpty()) {
            QTextCharFormat format = FStore.chars[std::size_t(charFormat())];
            format.setProperty(FieldKeyProperty, code.argument);
            format.setProperty(FieldIdProperty, fieldIdValue(newFieldId()));
            prepareContent();
            addRun(fieldPlaceholder(code.argument), FStore.addChar(format));
        }
    }
    FFields.pop_back();
    FCharValid = false;
}

} // namespace

bool looksLikeRtf(const QByteArray &bytes) {
    qint64 start = 0;
    while (start < bytes.size() && QChar::isSpace(static_cast<uchar>(bytes[start])))
        ++start;
    return bytes.mid(start, 5) == "{\\rtf";
}

TRtfParse::TRtfParse(std::unique_ptr<TData> data)
    : FData(std::move(data)) {}
TRtfParse::TRtfParse(TRtfParse &&) noexcept = default;
TRtfParse &TRtfParse::operator=(TRtfParse &&) noexcept = default;
TRtfParse::~TRtfParse() = default;

namespace {

// Space above the notes that follow a body, in pixels (1/96 inch).
constexpr qreal cNotesGap = 24;

void buildFlow(TFlowRecord &flow, TFlowRecord *notes, QTextDocument &into, QTextDocument &images,
               const TStore &store) {
    // Building is not an edit the user can undo; one edit block keeps Qt
    // from laying out after every insertion.
    into.setUndoRedoEnabled(false);
    TDocTarget target;
    target.document = &into;
    target.images = &images;
    target.store = &store;
    target.cellBudget = flow.cellBudget;
    target.mergeBudget = flow.mergeBudget;
    QTextCursor cursor(&into);
    cursor.beginEditBlock();
    TDocWriter writer(target, cursor, true);
    flow.content.replay(writer);
    writer.finish(flow.lastPara >= 0 ? &store.paras[std::size_t(flow.lastPara)] : nullptr,
                  &store.lists[std::size_t(flow.lastList)]);
    if (notes && !notes->content.isEmpty()) {
        const int first = into.blockCount();
        TDocWriter after(target, writer.cursor(), false);
        notes->content.replay(after);
        after.finish(nullptr, nullptr);
        QTextCursor start(into.findBlockByNumber(first));
        QTextBlockFormat format = start.blockFormat();
        format.setTopMargin(std::max(format.topMargin(), cNotesGap));
        start.setBlockFormat(format);
    }
    cursor.endEditBlock();
    into.setUndoRedoEnabled(true);
}

} // namespace

std::unique_ptr<TDocument> TRtfParse::build() && {
    TData &data = *FData;
    QTextDocument &text = *data.document->text();
    buildFlow(data.body, &data.notes, text, text, data.store);
    const std::pair<TFlowRecord *, std::unique_ptr<QTextDocument> *> sides[] = {
        {data.header.get(), &data.document->header}, {data.footer.get(), &data.document->footer}};
    for (const auto &[flow, slot] : sides) {
        if (!flow)
            continue;
        *slot = std::make_unique<QTextDocument>();
        buildFlow(*flow, nullptr, **slot, text, data.store);
    }
    auto document = std::move(data.document);
    FData.reset();
    return document;
}

TRtfParse parseRtf(const QByteArray &bytes, const QString &fileName) {
    TRtfReader reader(bytes, fileName);
    return TRtfParse(reader.read());
}

std::unique_ptr<TDocument> readRtf(const QByteArray &bytes, const QString &fileName) {
    return parseRtf(bytes, fileName).build();
}

} // namespace qv::zirur
