// The tables at the head of an RTF file that its text refers to by number:
// the fonts (with the document's code page and the code page of each font),
// the colours, the list definitions with their overrides (\ls), and Word 95's
// paragraph numbering (\pn). The reader hands them the words and text of
// their destinations; the formats and the text decoder ask them.
#pragma once

#include "rtf/RtfKeywords.h"
#include "rtf/RtfRecord.h"
#include "rtf/RtfState.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace qv::zirur::rtf {

class THeaderTables {
public:
    // --- code pages and fonts. Calls that return bool return true when the
    // formats made so far no longer hold.

    void setDocumentCodePage(int codePage) { FCodePage = codePage; }
    void setDefaultFont(int font) { FDefaultFont = font; }
    // The code page of text in `font` (-1: the default font) or, in the font
    // table, of the entry being read. Asked before every token: the last
    // answer is kept.
    int codePage(bool inFontTable, int font) {
        const int f = inFontTable ? FFontEntry : (font >= 0 ? font : FDefaultFont);
        if (f == FCp.font && FFontsVersion == FCp.fontsVersion && FCodePage == FCp.document)
            return FCp.value;
        return lookUpCodePage(f);
    }
    // Of the code page codePage() last answered.
    bool singleByte() const { return FCp.singleByte; }
    int doubleByteCodePage() const { return FCp.doubleByte; } // 0: no lead bytes

    bool fontTableWord(TKw kw, int param);
    bool addFontText(const QString &text);
    // Text of the entry's \falt.
    bool addFontAlternative(const QString &text);
    bool finishFont();
    // The families to set text in `font` in (-1: the default font), best
    // first; a font the table lacks is the default font (FontFamilies.h).
    QStringList fontFamilies(int font) const;
    // The name the table gives `font` (-1: the default font); empty when it lacks it.
    QString fontName(int font) const;

    // --- colours

    void beginColors();
    void colorWord(TKw kw, int param);
    bool addColorText(const QString &text);
    const QList<QColor> &colors() const { return FColors; }
    bool hasColor(int index) const {
        return index >= 0 && index < FColors.size() && FColors[index].isValid();
    }

    // --- list definitions and overrides; `depth` is the stack size of the
    // group that opens the part.

    void openList(int depth);
    void openLevel(int depth);
    bool readingLevel() const { return FListRead.levelDepth >= 0; }
    void openOverride(int depth);
    void listTableWord(TKw kw, int param);
    void addLevelText(const QString &text);
    // The group at `depth` closes: the parts it opened are done.
    void closeListGroup(int depth);
    // Changes whenever a list or override is added.
    int listsVersion() const { return FListsVersion; }

    // --- legacy numbering

    // A new \pn definition; -1 when there are too many.
    int addPn();
    void pnWord(int pn, TKw kw, int param);
    void addPnText(int pn, bool before, const QString &text);

    // --- what a paragraph's list is

    // The level of the list a paragraph is in, -1 for none.
    int listLevelOf(const TParaState &p) const;
    // The list a paragraph is in (id 0: none). Legacy numbering counts
    // numbered paragraphs in a row of `legacy`'s flow as one list.
    TListRef listRefOf(const TParaState &p, TLegacyList &legacy) const;

private:
    int lookUpCodePage(int font);
    bool setFontKind(TKw kw);
    TListRef listRefOfTable(const TParaState &p, const TListDef &def) const;
    TListRef listRefOfPn(const TPnDef &pn, TLegacyList &legacy) const;
    const TListDef *listDefOf(const TParaState &p) const;

    // The last code page answered, and what it was asked for.
    struct TCodePageMemo {
        int font = -2, fontsVersion = -1, document = -1, value = 1252;
        bool singleByte = true;
        int doubleByte = 0;
    };
    // The list, level and override being read.
    struct TListReading {
        TListDef list;
        TListLevel level;
        int listDepth = -1, levelDepth = -1, overrideDepth = -1;
        int overrideList = 0, overrideLs = 0;
    };

    int FCodePage = 1252;
    int FDefaultFont = -1;
    QHash<int, TFont> FFonts;
    // Each font's families, made when a format first asks (a letter's
    // formats share a few fonts); any change to the table forgets them.
    mutable QHash<int, QStringList> FFamilies;
    int FFontsVersion = 0;
    int FFontEntry = -1; // the entry being read
    QString FFontName;   // its name so far
    TCodePageMemo FCp;

    QList<QColor> FColors;
    int FRed = -1, FGreen = -1, FBlue = -1; // of the entry being read

    QHash<int, TListDef> FLists;
    QHash<int, int> FOverrides; // \ls -> \listid
    int FListsVersion = 0;
    TListReading FListRead;

    std::vector<TPnDef> FPnDefs;
};

} // namespace qv::zirur::rtf
