// Writes a document as Rich Text Format (a subset of RTF 1.9 that word
// processors and our own reader understand): fonts, colours, document
// information, page setup, headers and footers, paragraphs and character
// formats, tables (merged cells, borders, shading, nesting), lists,
// pictures (PNG/JPEG bytes as they are), links and merge fields. Text beyond
// ASCII goes as \uN with an ANSI fallback. Pure: document in, bytes out.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>

namespace qv::zirur {

QByteArray writeRtf(const TDocument &document);

} // namespace qv::zirur
