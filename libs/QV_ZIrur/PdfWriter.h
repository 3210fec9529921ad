// Writes a document as PDF (A4, no page numbers) with its title and author in
// the document information. Needs a QGuiApplication for fonts and layout.
#pragma once

#include "ZDocument.h"

#include <QByteArray>
#include <QString>

namespace qv::zirur {

QByteArray writePdf(const TDocument &document);

// Appends an incremental update whose new document information dictionary
// holds the given entries (empty values left out). Qt's PDF writer has no
// author entry, so every saved PDF gets its information this way.
QByteArray withDocumentInfo(const QByteArray &pdf, const QList<QPair<QByteArray, QString>> &info);

} // namespace qv::zirur
