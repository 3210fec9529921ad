// What every fuzz target shares: one Qt application for the whole run, and
// a walk over what a reader built.
#pragma once

namespace qv::zirur {
class TDocument;
}

namespace qvfuzz {

// Creates the offscreen QGuiApplication the readers' image and font code
// expects; safe to call more than once.
void ensureApplication();

// Reads everything a writer would read of the document, so that a broken
// structure shows.
void walk(const qv::zirur::TDocument &document);

} // namespace qvfuzz
