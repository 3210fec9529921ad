// The RTF reader at work: the token loop and its group stack, the control
// words handed to the unit that acts on them, the text and its runs, and
// the structure (paragraphs, tables, flows, fields, pictures) recorded as it
// is read. Internal to the reader; RtfReader.h is its face.
//
// Its parts live in units of their own: RtfState.h (the records), the
// header tables, the format cache, the table definitions and field
// instructions. Its own code is split by job:
//   RtfReader.cpp               the token loop, groups, text and runs
//   RtfReaderDestinations.cpp   destinations: where a group's text goes
//   RtfReaderWords.cpp          control words, one function per group
//   RtfReaderStructure.cpp      paragraphs, tables, flows, fields, pictures
#pragma once

#include "ZError.h"
#include "rtf/CodePage.h"
#include "rtf/FormatCache.h"
#include "rtf/RtfHeaderTables.h"
#include "rtf/RtfKeywords.h"
#include "rtf/RtfPictures.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfRecord.h"
#include "rtf/RtfState.h"
#include "rtf/RtfTokenizer.h"
#include "rtf/TableDefinitions.h"

#include <QByteArray>
#include <QString>
#include <QTextOption>

#include <array>
#include <memory>
#include <vector>

namespace qv::zirur::rtf {

class TRtfReader {
public:
    TRtfReader(const QByteArray &bytes, const QString &fileName);

    std::unique_ptr<TRtfParse::TData> read();

private:
    [[noreturn]] void fail(qint64 offset, const QString &what) const {
        throw EZirurError(FFileName, offset, what);
    }
    // Refuses the file at the token being read when `used` passes `limit`.
    void charge(qint64 used, qint64 limit, const char *what) const {
        if (used > limit)
            fail(FOffset, overBudget(what, limit));
    }
    void checkText() const { charge(FStore.text.size(), cMaxTextChars, "characters of text"); }

    TGroupState &state() { return FStack.back(); }
    const TGroupState &state() const { return FStack.back(); }
    TFlow &flow() { return *FFlows[std::size_t(state().flow)]; }
    const TFlow &flow() const { return *FFlows[std::size_t(state().flow)]; }

    // Groups.
    qint64 checkStart() const; // where the file's first group opens
    void beginBody();
    void openGroup(qint64 offset);
    void closeGroup();
    void finishBody();
    void binary(const TRtfToken &token, TRtfTokenizer &tokens);

    // Control words: word() hands each to the function of its group.
    void word(const TRtfToken &token, bool starred);
    bool headerTableWord(TKw kw, int param);
    void specialWord(TKw kw);
    void documentWord(TKw kw, const TRtfToken &token);
    void markWord(TKw kw);
    void paragraphWord(TKw kw, const TRtfToken &token);
    void tabWord(TKw kw, int param);
    void paraBorderWord(TKw kw, int param);
    void paraBorderLineWord(TKw kw, int param);
    QList<TParaBorder *> paraBordersInForce();
    void characterWord(TKw kw, const TRtfToken &token);
    void pageWord(TKw kw, int param, bool on);
    bool sectionWord(TKw kw, bool on);
    bool numberingWord(TKw kw, int param);
    void sectionEnd();
    void finishSection();
    TSectionSetup &section() { return sectionSetup(*FDocument, int(FDocument->sections.size())); }
    void tableWord(TKw kw, int param);
    void symbol(const TRtfToken &token);

    // Destinations: what the group's text becomes.
    void headerDestination(TKw kw);
    void infoTimeWord(TKw kw, int param);
    void listDestination(TKw kw);
    void pnDestination(TKw kw);
    void fieldDestination(TKw kw, int param);
    void formFieldWord(TKw kw, int param);
    void fieldResult();
    bool showFormField(const TField &field);
    void shapeDestination(TKw kw);
    void flowDestination(TKw kw);
    void groupDestination(TKw kw);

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
    bool runOpen() const { return FStore.text.size() > FRunStart; }
    // A run of its own, after the open one.
    void addRun(const QString &text, int format);
    void endParagraphIn(TRecorder &into);

    // Structure.
    TRecorder &sink() {
        TFlow &f = flow();
        if (f.tables.empty())
            return f.record.content;
        return f.tables.back()->current();
    }
    int paragraphLevel() const {
        const TParaState &p = state().para;
        if (p.tableLevel > 0)
            return p.tableLevel;
        // Some writers mark cells with \cell alone: a defined row that has
        // not ended takes the text too.
        return p.inTable || (FTableDefs.rowOpen() && state().flow == 0) ? 1 : 0;
    }
    // Before content: the tables its paragraph is in open or close, and a
    // pending section break is recorded.
    void prepareContent() {
        const int level = paragraphLevel();
        if (level != int(flow().tables.size()))
            syncTables(level, false);
        // A section starts with the body's next content, not a header's.
        if (FSections.breakPending && state().flow == 0) {
            FSections.breakPending = false;
            if (FSections.count < int(FDocument->sections.size()) + 1)
                sink().sectionStart(FSections.count);
            else if (!FSections.noPageBreak)
                sink().pageBreak();
        }
    }
    void syncTables(int level, bool openAll);
    void closeTable();
    void paragraphEnd();
    void pageBreak();
    void cellEnd(bool nested);
    void rowEnd(bool nested);
    int nestedLevel() const;
    void emitPlaceholder(const QString &text);
    void chargeCells(TTable &table, qint64 cells);
    void finishPicture();
    QString pictureName(const TImage &image);
    void openFlow(TFlowKind kind);
    void addNoteMark();
    void closeFlow();
    void finishField();

    // The code page of text in the current state; asked before every token.
    int codePage() {
        const TGroupState &s = state();
        return FTables.codePage(s.dest == TDest::FontTable || s.dest == TDest::FontAlt, s.chr.font);
    }
    // Formats, as indexes into the store.
    int charFormat() { return FFormats.charFormat(state().chr); }
    int para() { return FFormats.para(state().para, FTables.listsVersion()); }
    int listOf(const TParaState &p) { return FFormats.list(p, flow().legacy); }
    void touchPara() {
        flushRun();
        state().para.version = ++FVersion;
    }

    // Bytes of text not yet decoded, in a code page that needs them whole.
    struct TPendingBytes {
        QByteArray bytes;
        TDest dest = TDest::Body;
        int codePage = 1252;
    };
    // The \pict group being read, and the shape property it may belong to.
    struct TPictureReading {
        bool open = false;
        int depth = -1;
        TPicture picture;
        QString shapeName;
    };

    QByteArray FBytes;
    QString FFileName;
    std::unique_ptr<TRtfParse::TData> FParse;
    TDocument *FDocument;
    TStore &FStore;

    std::vector<TGroupState> FStack;
    std::vector<std::unique_ptr<TFlow>> FFlows;
    std::vector<TField> FFields;
    THeaderTables FTables;
    TFormatCache FFormats;
    TTableDefinitions FTableDefs;
    TPictureReading FPicture;
    TSections FSections;
    TInfoTime FInfoTime;        // of the \creatim or \revtim being read
    quint64 FVersion = 1;       // of paragraph states
    bool FWidowControl = false; // \widowctrl: for every paragraph

    // What the document claims so far (model/Budgets.h), and where: the
    // offset of the token being read.
    qint64 FOffset = 0;
    qint64 FTableCells = 0;
    qint64 FPicturePixels = 0;

    // Text.
    TCodePageDecoder FDecoder;
    TPendingBytes FPending;
    // The open run is the store's text from here to its end.
    qsizetype FRunStart = 0;
    TCharState FRunChr;
    // The body's single-byte code page, with the text rules applied.
    std::array<char16_t, 256> FBodyTable{};
    int FBodyTableCodePage = -1;
    int FSkip = 0; // characters still to drop after \uN
    char16_t FHighSurrogate = 0;
    QTextOption::TabType FTabType = QTextOption::LeftTab;
    TTabLeader FTabLeader = TTabLeader::None;

    bool FStarred = false;
    bool FParagraphEmpty = true; // nothing shown since the last paragraph mark
    bool FGroupStart = false;    // the last token opened a group
};

} // namespace qv::zirur::rtf
