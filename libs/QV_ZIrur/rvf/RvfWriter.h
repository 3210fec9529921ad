// Writes the native Editor Format (.rvf): a versioned, line-based UTF-8 text
// that holds everything the document model holds. docs/rvf-format.md
// describes it. Pure: document in, bytes out.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>

namespace qv::zirur {

// Writes the lowest version that holds all the document has (RvfNames.h).
QByteArray writeRvf(const TDocument &document);

} // namespace qv::zirur
