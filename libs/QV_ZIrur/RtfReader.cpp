/*
 * Turns RTF bytes into a TDocument in one pass over the tokens. Each group works on a copy of its
 * parent's state, so closing a brace restores the earlier formatting and destination. Raw bytes
 * collect until another kind of token arrives, are decoded with the code page in force, and go
 * where the group's destination sends them. Body text waits as a run until its format changes or a
 * structural step needs it in the document. Fields remember cursor positions, so pending text has
 * to be flushed before a position is taken.
 */
#include "RtfReader.h"

#include "CodePage.h"
#include "RtfTokenizer.h"
#include "ZError.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace qv::zirur {

namespace {

// Where the text of a group goes.
enum class TDest { Body, Skip, FontTable, ColorTable, Info, Title, Author, FieldInst };

// Character formatting of one group. It is copied into child groups, and \plain puts these
// defaults back.
struct TCharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int font = -1; // -1: the document's default font
    // Twice the point size, so 24 means 12 pt; charFormat() halves it.
    int halfPoints = 24;
    int color = 0;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
};

// Paragraph formatting of one group, with lengths in twips (1/1440 inch). \pard puts these
// defaults back.
struct TParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
};

struct TGroupState {
    TDest dest = TDest::Body;
    TCharState chr;
    TParaState para;
    int uc = 1;
    int field = -1; // index into the open fields, inherited by child groups
    // Byte offset of the opening brace, kept for the message when the file ends too early.
    qint64 openedAt = 0;
};

// Also answers the first codePage() call, made before the root brace has been read; with no fonts
// known that yields the default code page.
TGroupState outsideState() {
    TGroupState state;
    state.dest = TDest::Skip;
    return state;
}

// A font table entry. Code page 0 means none is known, and codePage() then falls back to the one
// for the whole file.
struct TFont {
    QString name;
    int codePage = 0;
};

// A field whose group is still open. Its instruction text collects here, and finishField() decides
// at the closing brace what becomes of it.
struct TOpenField {
    int depth = 0; // stack size of the group that holds \field
    QString instruction;
    bool hasResult = false;
    // Document position where the result begins; it stays right because text is inserted only
    // after it while the field is open.
    int resultStart = 0;
    QTextCharFormat resultFormat;
};

// Destinations whose content is never shown.
const QSet<QByteArray> &skippedDestinations() {
    // These words must be known by name because they can appear without \*. Otherwise they would
    // be read past as unknown words, and a footer's text or a picture's hex data would land in the
    // body.
    static const QSet<QByteArray> names = {"stylesheet",
                                           "pict",
                                           "header",
                                           "headerl",
                                           "headerr",
                                           "headerf",
                                           "footer",
                                           "footerl",
                                           "footerr",
                                           "footerf",
                                           "footnote",
                                           "listtable",
                                           "listoverridetable",
                                           "revtbl",
                                           "rsidtbl",
                                           "object",
                                           "objdata",
                                           "themedata",
                                           "colorschememapping",
                                           "latentstyles",
                                           "datastore",
                                           "xmlnstbl",
                                           "generator",
                                           "pgdsctbl",
                                           "shp",
                                           "shpinst",
                                           "shprslt",
                                           "nonshppict",
                                           "private",
                                           "annotation",
                                           "atnid",
                                           "atnauthor",
                                           "txe",
                                           "xe",
                                           "tc",
                                           "bkmkstart",
                                           "bkmkend",
                                           "filetbl",
                                           "mmathPr",
                                           "docvar",
                                           "userprops",
                                           "pn",
                                           "do",
                                           "fldtype",
                                           "template",
                                           "blipuid",
                                           "picprop",
                                           "ftnsep",
                                           "ftnsepc",
                                           "aftnsep",
                                           "aftnsepc",
                                           "ftncn",
                                           "aftncn",
                                           "fchars",
                                           "lchars",
                                           "pgptbl",
                                           "protusertbl",
                                           "mhtmltag",
                                           "htmltag"};
    return names;
}

QString specialCharacter(const QByteArray &word) {
    // Words that stand for one character; an empty result means the word is something else. \cell
    // becomes a tab and \row ends the paragraph, so a table row reads as one tab-separated line.
    // U+2028 breaks the line but stays in the paragraph.
    static const QHash<QByteArray, char16_t> table = {
        {"emdash", u'\u2014'},    {"endash", u'\u2013'},  {"bullet", u'\u2022'},
        {"lquote", u'\u2018'},    {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'},
        {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'}, {"enspace", u'\u2002'},
        {"qmspace", u'\u2005'},   {"line", u'\u2028'},    {"tab", u'\t'},
        {"cell", u'\t'},          {"zwj", u'\u200D'},     {"zwnj", u'\u200C'}};
    const auto found = table.constFind(word);
    return found == table.cend() ? QString() : QString(QChar(*found));
}

int clampTwips(int twips) {
    // 31680 twips are 22 inches, so absurd indents or spacing cannot push the text far off the
    // page.
    return std::clamp(twips, -31680, 31680);
}

// Twips to the document's unit, 1/96 inch.
qreal twipsToPixels(int twips) {
    // 1440 twips per inch divided by 96 pixels per inch is 15: an indent of 720 twips becomes 48
    // pixels.
    return twips / 15.0;
}

// One reader reads one file: read() moves the document out at the end, leaving nothing for a
// second call to write into. The bytes are held by reference and must outlive the reader.
class TRtfReader {
public:
    TRtfReader(const QByteArray &bytes, const QString &fileName)
        : FBytes(bytes)
        , FFileName(fileName)
        , FDocument(std::make_unique<TDocument>())
        , FCursor(FDocument->text()) {}

    std::unique_ptr<TDocument> read();

private:
    [[noreturn]] void fail(qint64 offset, const QString &what) const {
        throw EZirurError(atOffset(FFileName, offset, what));
    }

    // Outside the root group (only reached at its very end) nothing is shown.
    TGroupState &state() { return FStack.isEmpty() ? FOutside : FStack.last(); }
    const TGroupState &state() const { return FStack.isEmpty() ? FOutside : FStack.last(); }

    void openGroup(qint64 offset);
    void closeGroup();
    void word(const TRtfToken &token);
    void symbol(const TRtfToken &token);
    bool destination(const QByteArray &name, bool starred);

    void addBytes(const QByteArray &bytes);
    void flushBytes();
    void addText(const QString &text);
    void flushText();
    void paragraphBreak();
    void applyParagraph();
    void dropClosingParagraph();

    int codePage() const;
    QTextCharFormat charFormat() const;
    void finishField(const TOpenField &field);
    void finishFontEntry();

    const QByteArray &FBytes;
    QString FFileName;
    // Must stay declared before FCursor: members are initialised in declaration order, and the
    // cursor is built from this document.
    std::unique_ptr<TDocument> FDocument;
    QTextCursor FCursor;
    TCodePageDecoder FDecoder;

    QList<TGroupState> FStack;
    TGroupState FOutside = outsideState();
    QList<TOpenField> FFields;
    QHash<int, TFont> FFonts;
    QList<QColor> FColors;
    int FDefaultFont = -1;
    int FCodePage = 1252;
    int FSkip = 0;         // characters still to drop after \uN
    bool FStarred = false; // the last token was \*
    bool FSawParagraphBreak = false;

    // Text bytes not yet decoded. They are gathered so that a multi-byte character written as
    // several \'hh tokens reaches the decoder whole.
    QByteArray FPendingBytes;
    // Decoded body text that shares FPendingFormat and is not yet in the document.
    QString FPendingText;
    QTextCharFormat FPendingFormat;

    // Number of the font table entry being read, or -1 before the first.
    int FFontEntry = -1;
    QString FFontName;
    // -1 means the component was not given, which tells an "auto" entry from black.
    int FRed = -1, FGreen = -1, FBlue = -1;
};

std::unique_ptr<TDocument> TRtfReader::read() {
    if (FBytes.isEmpty())
        throw EZirurError(QStringLiteral("%1: the file is empty").arg(FFileName));
    qint64 start = 0;
    // Leading white space is tolerated here just as in looksLikeRtf(), so a file accepted there is
    // not refused here.
    while (start < FBytes.size() && QChar::isSpace(static_cast<uchar>(FBytes[start])))
        ++start;
    if (!FBytes.mid(start, 5).startsWith("{\\rtf"))
        fail(start, QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")"));

    TRtfTokenizer tokens(FBytes, start);
    for (;;) {
        // Told again before every token, because a brace, a font change or a \fcharset can alter
        // the code page between two tokens.
        tokens.setCodePage(codePage());
        const TRtfToken token = tokens.next();
        using Kind = TRtfToken::Kind;
        if (token.kind == Kind::End)
            fail(token.offset, QStringLiteral("the file ends inside a group opened at byte %1")
                                   .arg(FStack.isEmpty() ? start : FStack.last().openedAt));
        // Decoding has to happen before the token takes effect: a \f or a closing brace could
        // switch the code page under bytes that were written for the old one.
        if (token.kind != Kind::Text && token.kind != Kind::HexByte)
            flushBytes();
        if (token.kind == Kind::GroupStart) {
            openGroup(token.offset);
            continue;
        }
        if (token.kind == Kind::GroupEnd) {
            // The root group's last text must go in while its state is still on the stack;
            // afterwards applyParagraph() does nothing and the last paragraph would lose its
            // format.
            if (FStack.size() == 1)
                flushText();
            closeGroup();
            if (FStack.isEmpty())
                break; // whatever follows the last brace is not part of the document
            continue;
        }
        // \* counts for the very next token only, so the flag is read and cleared in one step.
        const bool starred = std::exchange(FStarred, false);
        if (token.kind == Kind::Word && token.word == "bin") {
            // Raw bytes, in any destination: skipped so they are never read as RTF.
            tokens.binary(token.hasParam ? token.param : 0);
            continue;
        }
        if (FSkip > 0) {
            if (token.kind == Kind::Text) {
                const int take = std::min<int>(FSkip, static_cast<int>(token.word.size()));
                FSkip -= take;
                if (take < token.word.size())
                    addBytes(token.word.mid(take));
            } else {
                --FSkip;
            }
            continue;
        }
        // Words in a skipped group are not interpreted at all, so they cannot change fonts,
        // colours or fields.
        if (state().dest == TDest::Skip)
            continue;
        switch (token.kind) {
        case Kind::Text:
            addBytes(token.word);
            break;
        case Kind::HexByte:
            addBytes(QByteArray(1, static_cast<char>(token.byte)));
            break;
        case Kind::Symbol:
            symbol(token);
            break;
        case Kind::Word:
            // Destinations are tried first. A starred word that is not one of them silences the
            // rest of its group, and the closing brace brings back the parent's destination.
            if (!destination(token.word, starred)) {
                if (starred)
                    state().dest = TDest::Skip;
                else
                    word(token);
            }
            break;
        default:
            break;
        }
    }
    flushText();
    // Comes last, since only with all text in the document can an empty final block be recognised.
    dropClosingParagraph();
    return std::move(FDocument);
}

void TRtfReader::openGroup(qint64 offset) {
    // Checked before the push, so the stack holds at most cMaxRtfDepth groups.
    if (FStack.size() >= cMaxRtfDepth)
        fail(offset, QStringLiteral("groups nested deeper than %1").arg(cMaxRtfDepth));
    FSkip = 0;
    FStarred = false;
    // The root starts from plain defaults and not from FOutside, whose Skip destination would be
    // inherited by every group and hide the whole text.
    TGroupState next = FStack.isEmpty() ? TGroupState{} : FStack.last();
    next.openedAt = offset;
    FStack.append(next);
}

void TRtfReader::closeGroup() {
    FSkip = 0;
    FStarred = false;
    // Popped first, so the code below already runs with the parent as the current state.
    const TGroupState closing = FStack.takeLast();
    // Stores the name of an entry that ended without its semicolon.
    if (closing.dest == TDest::FontTable)
        finishFontEntry();
    // Child groups inherit the field index, so the depth must match too. If \field was read with 2
    // groups open, closing its \fldinst group leaves 2, and 2 is not 3; closing the field's own
    // group leaves 1, and 2 equals 2.
    if (closing.field >= 0 && closing.field == FFields.size() - 1 &&
        FFields.last().depth == FStack.size() + 1) {
        // finishField() takes the cursor position as the end of the result, so pending text has to
        // be in the document by now.
        flushText();
        finishField(FFields.takeLast());
    }
}

void TRtfReader::dropClosingParagraph() {
    // Writers end the last paragraph with \par too; that mark opens no new paragraph.
    if (FSawParagraphBreak && FCursor.block().length() == 1 && FCursor.blockNumber() > 0) {
        // A block of length 1 holds nothing but its separator. Deleting that joins it to the
        // paragraph before, whose format is set again so the empty block's cannot replace it.
        const QTextBlockFormat last = FCursor.block().previous().blockFormat();
        FCursor.deletePreviousChar();
        FCursor.setBlockFormat(last);
    }
}

// Returns true when the word is used up here. A destination set on the current group lasts until
// its brace closes and is inherited by the groups inside.
bool TRtfReader::destination(const QByteArray &name, bool starred) {
    TGroupState &current = state();
    if (name == "fonttbl") {
        current.dest = TDest::FontTable;
        return true;
    }
    if (name == "colortbl") {
        current.dest = TDest::ColorTable;
        FColors.clear();
        FRed = FGreen = FBlue = -1;
        return true;
    }
    if (name == "info") {
        current.dest = TDest::Info;
        return true;
    }
    if (name == "title" || name == "author") {
        // Counts only directly inside \info; anywhere else the group is dropped, so its text
        // cannot end up in the title, the author or the body.
        if (current.dest == TDest::Info)
            current.dest = name == "title" ? TDest::Title : TDest::Author;
        else
            current.dest = TDest::Skip;
        return true;
    }
    if (name == "field") {
        if (current.dest != TDest::Body)
            return true; // a field inside an instruction is part of its text
        flushText();
        TOpenField field;
        // Remembered so that closeGroup() can tell the field's own closing brace from those of the
        // groups inside it.
        field.depth = static_cast<int>(FStack.size());
        FFields.append(field);
        current.field = static_cast<int>(FFields.size() - 1);
        return true;
    }
    if (name == "fldinst") {
        // An instruction without an open field is dropped, not shown as text.
        current.dest =
            current.field >= 0 && current.dest == TDest::Body ? TDest::FieldInst : TDest::Skip;
        return true;
    }
    if (name == "fldrslt") {
        if (current.field >= 0 && current.dest == TDest::Body) {
            // Text before the result may still be pending; without this flush the start position
            // would be too early and the field would swallow that text.
            flushText();
            TOpenField &field = FFields[current.field];
            field.hasResult = true;
            field.resultStart = FCursor.position();
            // Kept for a result that turns out empty: the placeholder then still gets the look
            // intended for it.
            field.resultFormat = charFormat();
        }
        return true;
    }
    if (skippedDestinations().contains(name)) {
        current.dest = TDest::Skip;
        return true;
    }
    Q_UNUSED(starred);
    return false;
}

void TRtfReader::word(const TRtfToken &token) {
    const QByteArray &w = token.word;
    const int p = token.param;
    // Toggles are on when bare or non-zero: \b and \b1 switch bold on, \b0 switches it off.
    const bool on = !token.hasParam || p != 0;
    TGroupState &s = state();

    if (const QString special = specialCharacter(w); !special.isEmpty()) {
        addText(special);
        return;
    }
    // Page, section and row ends are kept as ordinary paragraph ends.
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
        paragraphBreak();
        return;
    }
    if (w == "u" && token.hasParam) {
        const int code = p < 0 ? p + 65536 : p;
        if (code > 0 && code <= 0xFFFF)
            addText(QString(QChar(static_cast<char16_t>(code))));
        // Set even when the code was out of range, since the fallback characters follow in any
        // case.
        FSkip = s.uc;
        return;
    }
    // Formatting changes end the text run that has the old format.
    if (w == "uc")
        s.uc = std::clamp(token.hasParam ? p : 1, 0, 16);
    else if (w == "ansicpg" && p > 0)
        FCodePage = p;
    else if (w == "ansi")
        FCodePage = 1252;
    else if (w == "mac")
        FCodePage = 10000;
    else if (w == "pc")
        FCodePage = 437;
    else if (w == "pca")
        FCodePage = 850;
    else if (w == "deff")
        FDefaultFont = p;
    else if (w == "pard")
        s.para = TParaState{};
    else if (w == "plain")
        s.chr = TCharState{};
    else if (w == "ql")
        s.para.alignment = Qt::AlignLeft;
    else if (w == "qc")
        s.para.alignment = Qt::AlignHCenter;
    else if (w == "qr")
        s.para.alignment = Qt::AlignRight;
    else if (w == "qj")
        s.para.alignment = Qt::AlignJustify;
    else if (w == "li")
        s.para.leftTwips = clampTwips(p);
    else if (w == "ri")
        s.para.rightTwips = clampTwips(p);
    else if (w == "fi")
        s.para.firstTwips = clampTwips(p);
    else if (w == "sb")
        s.para.beforeTwips = std::max(0, clampTwips(p));
    else if (w == "sa")
        s.para.afterTwips = std::max(0, clampTwips(p));
    else if (w == "b")
        s.chr.bold = on;
    else if (w == "i")
        s.chr.italic = on;
    else if (w == "strike" || w == "striked")
        s.chr.strike = on;
    else if (w == "ulnone")
        s.chr.underline = false;
    else if (w.startsWith("ul") && w != "ulc")
        s.chr.underline = on;
    else if (w == "super")
        s.chr.vertical = QTextCharFormat::AlignSuperScript;
    else if (w == "sub")
        s.chr.vertical = QTextCharFormat::AlignSubScript;
    else if (w == "nosupersub")
        s.chr.vertical = QTextCharFormat::AlignNormal;
    else if (w == "f") {
        // \f has two meanings: in the font table it begins an entry, replacing an earlier one with
        // that number; elsewhere it selects the font for the text that follows.
        if (s.dest == TDest::FontTable) {
            finishFontEntry();
            FFontEntry = p;
            FFonts.insert(p, TFont{});
        } else {
            s.chr.font = p;
        }
    } else if (w == "fcharset" && s.dest == TDest::FontTable && FFontEntry >= 0)
        FFonts[FFontEntry].codePage = TCodePageDecoder::codePageOfCharset(p);
    else if (w == "fs")
        s.chr.halfPoints = std::clamp(token.hasParam ? p : 24, 2, 3276);
    else if (w == "cf")
        s.chr.color = p;
    else if (w == "red")
        FRed = std::clamp(p, 0, 255);
    else if (w == "green")
        FGreen = std::clamp(p, 0, 255);
    else if (w == "blue")
        FBlue = std::clamp(p, 0, 255);
    // Every other word is read past: RTF says a reader ignores what it does not know.
}

void TRtfReader::symbol(const TRtfToken &token) {
    switch (token.symbol) {
    case '\\':
    case '{':
    case '}':
        addBytes(QByteArray(1, token.symbol));
        break;
    case '~':
        addText(QString(QChar(0x00A0)));
        break;
    case '_':
        addText(QString(QChar(0x2011)));
        break;
    case '\n':
        // A backslash before a line end means the same as \par.
        paragraphBreak();
        break;
    case '*':
        FStarred = true;
        break;
    default:
        break; // \- optional hyphen, \: index entry, \| formula: nothing to show
    }
}

int TRtfReader::codePage() const {
    const TGroupState &s = state();
    // A font's name is decoded with the charset of its own entry. Other text uses the group's
    // font, then the \deff font, and the file's code page when that font is unknown or has none.
    const int font =
        s.dest == TDest::FontTable ? FFontEntry : (s.chr.font >= 0 ? s.chr.font : FDefaultFont);
    const auto found = FFonts.constFind(font);
    if (found != FFonts.cend() && found->codePage != 0)
        return found->codePage;
    return FCodePage;
}

void TRtfReader::addBytes(const QByteArray &bytes) {
    FPendingBytes += bytes;
}

void TRtfReader::flushBytes() {
    if (FPendingBytes.isEmpty())
        return;
    // Emptied before addText() is called, because addText() calls flushBytes() in turn; with the
    // bytes still there the two would call each other without end.
    const QByteArray bytes = std::exchange(FPendingBytes, QByteArray());
    addText(FDecoder.decode(bytes, codePage()));
}

void TRtfReader::addText(const QString &text) {
    // Bytes that came earlier in the file must be placed ahead of this text.
    flushBytes();
    TGroupState &s = state();
    switch (s.dest) {
    case TDest::Body: {
        const QTextCharFormat format = charFormat();
        // One run has one format, so the old run is written out before text in a new format is
        // collected.
        if (!FPendingText.isEmpty() && format != FPendingFormat)
            flushText();
        FPendingFormat = format;
        FPendingText += text;
        break;
    }
    case TDest::FontTable:
        // A semicolon ends a font name; characters before it may arrive in several pieces.
        for (const QChar c : text) {
            if (c == QLatin1Char(';'))
                finishFontEntry();
            else
                FFontName += c;
        }
        break;
    case TDest::ColorTable:
        // Each semicolon closes one entry, and its position is the number used by \cf. In
        // ";\red255\green0\blue0;" the first semicolon gives entry 0, an invalid QColor, and the
        // second gives entry 1, red.
        for (const QChar c : text) {
            if (c != QLatin1Char(';'))
                continue;
            // An entry without components is "auto": the default colour.
            FColors.append(
                FRed < 0 && FGreen < 0 && FBlue < 0
                    ? QColor()
                    : QColor(std::max(FRed, 0), std::max(FGreen, 0), std::max(FBlue, 0)));
            FRed = FGreen = FBlue = -1;
        }
        break;
    case TDest::Title:
        FDocument->title += text;
        break;
    case TDest::Author:
        FDocument->author += text;
        break;
    case TDest::FieldInst:
        if (s.field >= 0 && s.field < FFields.size())
            FFields[s.field].instruction += text;
        break;
    case TDest::Info:
    case TDest::Skip:
        break;
    }
}

void TRtfReader::flushText() {
    // May come back into flushText() through addText() when the format has changed. The old run is
    // then inserted first, and the new one follows below.
    flushBytes();
    if (FPendingText.isEmpty())
        return;
    FCursor.insertText(FPendingText, FPendingFormat);
    FPendingText.clear();
    applyParagraph();
}

void TRtfReader::applyParagraph() {
    // With no group left there is no format to apply, and defaults would wipe the last
    // paragraph's.
    if (FStack.isEmpty())
        return;
    const TParaState &p = state().para;
    QTextBlockFormat format;
    format.setAlignment(p.alignment);
    format.setLeftMargin(twipsToPixels(p.leftTwips));
    format.setRightMargin(twipsToPixels(p.rightTwips));
    format.setTextIndent(twipsToPixels(p.firstTwips));
    format.setTopMargin(twipsToPixels(p.beforeTwips));
    format.setBottomMargin(twipsToPixels(p.afterTwips));
    // Replaces the whole block format, so the state at the last flush of a paragraph is the one
    // that stays.
    FCursor.setBlockFormat(format);
}

void TRtfReader::paragraphBreak() {
    // A break inside a field instruction, a font table or the information group must not split the
    // body.
    if (state().dest != TDest::Body)
        return;
    flushText();
    // flushText() sets the paragraph format only when it had text to insert; an empty paragraph
    // gets its format here.
    applyParagraph();
    FCursor.insertBlock();
    FSawParagraphBreak = true;
}

QTextCharFormat TRtfReader::charFormat() const {
    const TCharState &c = state().chr;
    QTextCharFormat format;
    if (c.bold)
        format.setFontWeight(QFont::Bold);
    if (c.italic)
        format.setFontItalic(true);
    if (c.underline)
        format.setFontUnderline(true);
    if (c.strike)
        format.setFontStrikeOut(true);
    if (c.vertical != QTextCharFormat::AlignNormal)
        format.setVerticalAlignment(c.vertical);
    format.setFontPointSize(c.halfPoints / 2.0);
    // An unknown or unnamed font sets no family, so the document's default font applies.
    const auto font = FFonts.constFind(c.font >= 0 ? c.font : FDefaultFont);
    if (font != FFonts.cend() && !font->name.isEmpty())
        format.setFontFamilies(QStringList{font->name});
    // A colour number outside the table, or an "auto" entry, leaves the foreground unset.
    if (c.color >= 0 && c.color < FColors.size() && FColors[c.color].isValid())
        format.setForeground(FColors[c.color]);
    return format;
}

void TRtfReader::finishFontEntry() {
    // Runs at a semicolon, at the next \f and when a font table group closes, so often twice for
    // one entry. In "{\f0 Arial;}" the semicolon stores Arial and the brace finds an empty name; a
    // name once stored is kept.
    if (FFontEntry >= 0 && !FFontName.trimmed().isEmpty() && FFonts.contains(FFontEntry) &&
        FFonts[FFontEntry].name.isEmpty())
        FFonts[FFontEntry].name = FFontName.trimmed();
    FFontName.clear();
}

// The key of "MERGEFIELD Key \* MERGEFORMAT" or "MERGEFIELD "Key"", or nothing
// when the instruction is another field.
QString mergeFieldKey(const QString &instruction) {
    const QString text = instruction.trimmed();
    const QString name = QStringLiteral("MERGEFIELD");
    if (!text.startsWith(name, Qt::CaseInsensitive))
        return {};
    QString rest = text.mid(name.size());
    // The name must end here, so "MERGEFIELDS x" is not taken for a merge field.
    if (!rest.isEmpty() && !rest[0].isSpace())
        return {};
    rest = rest.trimmed();
    if (rest.startsWith(QLatin1Char('"'))) {
        // Quotes allow spaces in a key: "First Name" is taken whole. Without a closing quote the
        // rest of the instruction is the key.
        const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
    }
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace())
        ++end;
    return rest.left(end);
}

void TRtfReader::finishField(const TOpenField &field) {
    const QString key = mergeFieldKey(field.instruction);
    if (key.isEmpty())
        return; // other fields just show their result
    const int end = FCursor.position();
    if (field.hasResult && end > field.resultStart) {
        // A separate cursor makes the selection, so FCursor stays at the end, where reading goes
        // on.
        QTextCursor range(FDocument->text());
        range.setPosition(field.resultStart);
        range.setPosition(end, QTextCursor::KeepAnchor);
        // A result that spans paragraphs cannot be one field; it stays text.
        if (range.selectedText().contains(QChar::ParagraphSeparator))
            return;
        // Merging adds the key and id and leaves bold, fonts and colours of the result alone. The
        // id is drawn once, so a result made of several runs is still one field.
        QTextCharFormat marks;
        marks.setProperty(FieldKeyProperty, key);
        marks.setProperty(FieldIdProperty, newFieldId());
        range.mergeCharFormat(marks);
        return;
    }
    // Reached when the result is missing or empty: a placeholder stands in for it, so the field is
    // not lost.
    insertField(FCursor, key, fieldPlaceholder(key),
                field.hasResult ? field.resultFormat : charFormat());
}

} // namespace

bool looksLikeRtf(const QByteArray &bytes) {
    qint64 start = 0;
    while (start < bytes.size() && QChar::isSpace(static_cast<uchar>(bytes[start])))
        ++start;
    // Fewer than five remaining bytes compare unequal, so short or empty input gives false.
    return bytes.mid(start, 5) == "{\\rtf";
}

// Builds a fresh reader for each call, so no state carries over between files. The file name is
// used in error messages only; unreadable input ends in an EZirurError.
std::unique_ptr<TDocument> readRtf(const QByteArray &bytes, const QString &fileName) {
    TRtfReader reader(bytes, fileName);
    return reader.read();
}

} // namespace qv::zirur
