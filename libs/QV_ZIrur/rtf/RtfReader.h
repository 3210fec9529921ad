// Reads a Rich Text Format file into a new document. Pure: bytes in,
// document out, in two steps: the file is read into a record, which is then
// built into the document. A file that cannot be read (empty, not RTF,
// ending inside a group, nested too deeply, \binN running past its end)
// throws EZirurError naming the file and the byte offset; oddities that can
// be read around (unknown words, absurd numbers, text after the last brace,
// skipped table levels) are read around.
//
// What it reads: text in the document's and each font's code page, \uN with
// \ucN, character and paragraph formats, tab stops, page breaks, lists
// (\listtable and the older \pn), tables (merged and nested, borders,
// shading), PNG and JPEG pictures (other kinds show a "[picture]" mark),
// fields (merge fields, hyperlinks, the result of any other), title, author
// and the dates of \creatim and \revtim, sections (\sect with its start,
// page size, orientation, margins and page numbering),
// headers and footers of every kind per section, fields computed where they
// are placed (PAGE, DATE ...: kept with their instruction), footnotes and
// endnotes (numbered, after the body).
#pragma once

#include "model/Budgets.h"
#include "model/ZDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qv::zirur {

// Larger files are refused: the reader's record addresses text with 32 bits.
inline constexpr qsizetype cMaxRtfBytes = qsizetype(1) << 30;

bool looksLikeRtf(const QByteArray &bytes);

// A file read to its end but not yet built: the reader's own compact record
// of its text, formats and structure. Every error is found while reading, so
// a record always builds.
class TRtfParse {
public:
    struct TData;
    explicit TRtfParse(std::unique_ptr<TData> data);
    TRtfParse(TRtfParse &&) noexcept;
    TRtfParse &operator=(TRtfParse &&) noexcept;
    ~TRtfParse();

    // Builds the document; the record is used up.
    std::unique_ptr<TDocument> build() &&;

private:
    std::unique_ptr<TData> FData;
};

TRtfParse parseRtf(const QByteArray &bytes, const QString &fileName);

// parseRtf(...).build()
std::unique_ptr<TDocument> readRtf(const QByteArray &bytes, const QString &fileName);

} // namespace qv::zirur
