// What every fuzz target shares: one Qt application for the whole run.
#pragma once

namespace qvfuzz {

// Creates the offscreen QGuiApplication the readers' image and font code
// expects; safe to call more than once.
void ensureApplication();

} // namespace qvfuzz
