// Registry of the blocks whose lifetime the boundary makes explicit: every
// BSTR from the allocator and every counted library object. A clean run frees
// all of them before the program ends, so whatever is left is a real leak.
#pragma once

#include "QvBoundary.h"

#include <cstddef>
#include <string>
#include <vector>

struct TLiveBlock {
    std::string kind;
    std::size_t size = 0;
};

QV_EXPORT void QvTrackAllocation(const void *block, std::size_t size, const char *kind);
QV_EXPORT void QvUntrackAllocation(const void *block);
QV_EXPORT std::vector<TLiveBlock> QvLiveAllocations();
