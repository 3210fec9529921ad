// Loading and saving files: the format of a file read is told by its content,
// the format of a file written by its extension.
#pragma once

#include "model/ZDocument.h"

#include <QString>

#include <memory>

namespace qv::zirur {

// Loading a file again with unchanged bytes (a mail merge's template, once
// per record) copies the document read before instead of reading it again;
// the copy shares nothing that can change with any earlier one. Only a file
// of at most cMaxKeptLoadBytes is kept: a larger one is no template, and
// keeping it would hold its bytes and its document for the process.
inline constexpr qsizetype cMaxKeptLoadBytes = qsizetype(16) * 1024 * 1024;
std::unique_ptr<TDocument> loadDocument(const QString &path);

// Drops what loadDocument keeps of the last file, for tests and benchmarks.
void forgetLoadedDocument();
// The bytes of the file loadDocument keeps now (0: none), for tests.
qsizetype keptLoadBytes();

// Encodes the document in the format the extension names ("pdf", "html",
// "rtf", "rvf", letter case ignored). Throws when the extension names none.
QByteArray encodeDocument(const TDocument &document, const QString &path);

// Replaces the file atomically: a failed save leaves no half-written file.
void saveDocument(const TDocument &document, const QString &path);

// The same for a document's last save: the caller gives it up, and a PDF
// is laid out in the document's own text instead of a copy (a mail merge
// that writes each letter's HTML and then its PDF, then drops the letter).
void saveDocument(std::unique_ptr<TDocument> document, const QString &path);

} // namespace qv::zirur
