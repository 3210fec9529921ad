#include "QvLeakTracker.h"

#include <mutex>
#include <unordered_map>

namespace {
struct TRegistry {
    std::mutex lock;
    std::unordered_map<const void *, TLiveBlock> blocks;
};

// Never destroyed: the report runs at the very end of the program and blocks
// may be released from other static destructors.
TRegistry &Registry() {
    static auto *registry = new TRegistry;
    return *registry;
}
} // namespace

void QvTrackAllocation(const void *block, std::size_t size, const char *kind) {
    auto &r = Registry();
    std::lock_guard guard(r.lock);
    r.blocks[block] = TLiveBlock{kind ? kind : "block", size};
}

void QvUntrackAllocation(const void *block) {
    auto &r = Registry();
    std::lock_guard guard(r.lock);
    r.blocks.erase(block);
}

std::vector<TLiveBlock> QvLiveAllocations() {
    auto &r = Registry();
    std::lock_guard guard(r.lock);
    std::vector<TLiveBlock> out;
    out.reserve(r.blocks.size());
    for (const auto &entry : r.blocks)
        out.push_back(entry.second);
    return out;
}
