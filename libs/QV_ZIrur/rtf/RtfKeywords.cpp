// The lookup of control words: an open-addressing hash table over the names
// of RtfKeywords.def, built once; a slot keeps its name's length so most
// misses cost one comparison.
#include "rtf/RtfKeywords.h"

#include <array>
#include <cstring>

namespace qv::zirur::rtf {

namespace {

struct TEntry {
    const char *name;
    TKw kw;
};

constexpr TEntry cEntries[] = {
#define QV_RTF_KEYWORD(name, group) {#name, TKw::K_##name},
#include "rtf/RtfKeywords.def"
#undef QV_RTF_KEYWORD
};
static_assert(std::size(cEntries) + 1 == std::size_t(TKw::Count));

constexpr bool sameName(const char *a, const char *b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Two lines of the list with one name would leave the second unreachable.
constexpr bool namesAreUnique() {
    for (std::size_t i = 0; i < std::size(cEntries); ++i) {
        for (std::size_t j = i + 1; j < std::size(cEntries); ++j) {
            if (sameName(cEntries[i].name, cEntries[j].name))
                return false;
        }
    }
    return true;
}
static_assert(namesAreUnique(), "RtfKeywords.def names a word twice");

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
