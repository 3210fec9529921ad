// The formats of the reader's record: each distinct character, paragraph
// and list format is made once, stored, and referred to by its number. Runs
// ask for the format of the state in force thousands of times between
// changes, so the last answer, and the last few character formats, are
// found without hashing.
#pragma once

#include "rtf/RtfRecord.h"
#include "rtf/RtfState.h"

#include <QHash>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextOption>

#include <array>
#include <utility>
#include <vector>

namespace qv::zirur::rtf {

class THeaderTables;

// What a paragraph format is made of: equal keys make equal formats.
struct TParaKey {
    Qt::Alignment alignment;
    int left, right, first, before, after, line;
    int listLevel; // of the list the paragraph is in, -1 for none
    bool lineMultiple, pageBreakBefore, keepNext, widowControl;
    QList<QTextOption::Tab> tabs;
    QList<TTabLeader> tabLeaders;
    TParaBorders borders;
    int shading, shadingBack, shadingFore;
    int styleSpacing; // with \contextualspace the style's number, else -1
    bool operator==(const TParaKey &) const = default;
};

inline size_t qHash(const TParaKey &k, size_t seed = 0) {
    return qHashMulti(seed, int(k.alignment), k.left, k.right, k.first, k.before, k.after, k.line,
                      k.listLevel, k.lineMultiple, k.pageBreakBefore, k.keepNext, k.widowControl,
                      k.tabs.size(), k.borders[BorderBottom].widthPx, k.shadingBack);
}

class TFormatCache {
public:
    // Formats go into `store`; fonts, colours and lists come from `tables`,
    // the fields a run belongs to from `fields`.
    TFormatCache(TStore &store, const THeaderTables &tables, const std::vector<TField> &fields)
        : FStore(store)
        , FTables(tables)
        , FFields(fields) {}

    // The character format of `chr`, as an index into the store.
    int charFormat(const TCharState &chr) {
        if (FCharValid && FCharKey == chr)
            return FCharIndex;
        return makeCharFormat(chr);
    }
    // The next charFormat() looks again: a field it refers to changed.
    void forgetLast() { FCharValid = false; }
    // Fonts or colours changed: no character format made so far is reused.
    void reset() {
        FCharValid = false;
        FCharIndexes.clear();
        FRecentCount = FRecentNext = 0;
    }

    // The paragraph format of `p`, as an index into the store.
    int para(const TParaState &p, int listsVersion) {
        if (FParaIndex >= 0 && p.version == FParaVersion && FParaListVersion == listsVersion)
            return FParaIndex;
        return makePara(p, listsVersion);
    }

    // The list `p` is in, as an index into the store's lists (0: none).
    int list(const TParaState &p, TLegacyList &legacy);

private:
    int makeCharFormat(const TCharState &chr);
    int makePara(const TParaState &p, int listsVersion);
    int plainFormat(const TCharState &chr);
    // Of a state outside fields.
    QTextCharFormat charFormatOf(const TCharState &c) const;
    QTextCharFormat fieldFormatOf(const TCharState &c);
    QTextBlockFormat blockFormatOf(const TParaKey &k) const;
    void addDecor(QTextBlockFormat &format, const TParaKey &k) const;

    TStore &FStore;
    const THeaderTables &FTables;
    const std::vector<TField> &FFields;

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
};

} // namespace qv::zirur::rtf
