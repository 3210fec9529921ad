// Writes a document as PDF: page size and margins from the document's page
// setup, headers and footers on every page, fonts embedded (so text prints
// and extracts), pictures embedded without lossy re-encoding, title and
// author in the document information. Needs a QGuiApplication for fonts and
// layout.
//
// Qt lays the document out; the drawing is caught by a paint engine of our
// own that writes PDF operators directly. That skips the per-document font
// embedding cost of QPdfWriter: font programs, shaped text and pictures are
// kept in small process-wide caches and reused by every later document.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>

#include <memory>

namespace qv::zirur {

QByteArray writePdf(const TDocument &document);

// The same PDF from a document the caller gives up: its text is laid out
// and corrected for the PDF in place, instead of in a copy (copying a
// letter's text costs a tenth of its PDF). The document is gone afterwards.
QByteArray writePdf(std::unique_ptr<TDocument> document);

// Empties the process-wide caches (fonts, shaped text, pictures). The caches
// are bounded anyway; this is for tests and long-running hosts.
void clearPdfCaches();

} // namespace qv::zirur
