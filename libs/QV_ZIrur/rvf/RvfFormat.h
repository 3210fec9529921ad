// The native Editor Format (.rvf): a versioned, line-based UTF-8 text that
// holds everything the document model holds. docs/rvf-format.md describes it.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qv::zirur {

inline constexpr int cRvfVersion = 2;

bool looksLikeRvf(const QByteArray &bytes);

QByteArray writeRvf(const TDocument &document);

// Writes version 2; reads versions 1 and 2.
// Strict: anything not written by the rules is refused with an EZirurError
// naming the file and the byte offset.
std::unique_ptr<TDocument> readRvf(const QByteArray &bytes, const QString &fileName);

} // namespace qv::zirur
