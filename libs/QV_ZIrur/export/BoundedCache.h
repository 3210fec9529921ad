// What the PDF writer keeps for the whole process (faces, subsets, shaped
// text, pictures, line metrics, row growths), bounded by the bytes it holds
// rather than by its number of entries: entries vary from a few bytes to
// megabytes, and a count alone lets a long-running host grow with the size
// of what it meets. Least recently used entries go first; an entry larger
// than the whole bound is not kept at all (its user still has it).
// Thread-safe.
#pragma once

#include <QCache>
#include <QMutex>

#include <algorithm>
#include <optional>
#include <utility>

namespace qv::zirur::pdf {

template <class Key, class Value> class TBoundedCache {
public:
    explicit TBoundedCache(qsizetype maxBytes)
        : FEntries(maxBytes) {}

    std::optional<Value> find(const Key &key) {
        QMutexLocker lock(&FMutex);
        if (const Value *found = FEntries.object(key))
            return *found;
        return std::nullopt;
    }

    // Keeps value as costing `bytes` (the caller counts what it holds, key
    // included); false when it is larger than the bound and not kept.
    bool insert(const Key &key, Value value, qsizetype bytes) {
        QMutexLocker lock(&FMutex);
        return FEntries.insert(key, new Value(std::move(value)), std::max<qsizetype>(bytes, 1));
    }

    void clear() {
        QMutexLocker lock(&FMutex);
        FEntries.clear();
    }

    qsizetype bytes() const {
        QMutexLocker lock(&FMutex);
        return FEntries.totalCost();
    }

    // A tighter or looser bound; entries beyond it go at once.
    void setMaxBytes(qsizetype maxBytes) {
        QMutexLocker lock(&FMutex);
        FEntries.setMaxCost(maxBytes);
    }

    qsizetype maxBytes() const {
        QMutexLocker lock(&FMutex);
        return FEntries.maxCost();
    }

private:
    mutable QMutex FMutex;
    QCache<Key, Value> FEntries;
};

} // namespace qv::zirur::pdf
