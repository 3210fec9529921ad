// Reads a Rich Text Format file into a new document. Pure: bytes in,
// document out. A file that cannot be read (empty, not RTF, ending inside a
// group, nested too deeply, \binN running past its end) throws EZirurError
// naming the file and the byte offset; oddities that can be read around
// (unknown words, absurd numbers, text after the last brace, skipped table
// levels) are read around.
//
// What it reads: text in the document's and each font's code page, \uN with
// \ucN, character and paragraph formats, tab stops, page breaks, lists
// (\listtable and the older \pn), tables (merged and nested, borders,
// shading), PNG and JPEG pictures (other kinds show a "[picture]" mark),
// fields (merge fields, hyperlinks, the result of any other), title and
// author, page size and margins, the first header and footer.
#pragma once

#include "ZDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qv::zirur {

// Deeper nesting than this is refused rather than followed.
inline constexpr int cMaxRtfDepth = 1000;

bool looksLikeRtf(const QByteArray &bytes);

std::unique_ptr<TDocument> readRtf(const QByteArray &bytes, const QString &fileName);

} // namespace qv::zirur
