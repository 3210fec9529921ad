// Reads a Rich Text Format file into a new document. Pure: bytes in,
// document out. A file that cannot be read throws EZirurError naming the file
// and the byte offset; oddities that can be read around are read around.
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
