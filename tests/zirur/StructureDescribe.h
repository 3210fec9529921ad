// A text form of everything a document holds (structure and formats), so a
// round trip through a format is checked with one comparison and a failure
// shows the first line that differs.
#pragma once

#include <QString>

namespace qv::zirur {
class TDocument;
}

namespace zirurtest {

enum class TDetail {
    // Everything the native format keeps.
    Full,
    // What RTF carries: no table border, cell padding or spacing, no exact
    // column widths; page sizes in twips; quotes in links as %22.
    Rtf,
};

QString describeDocument(const qv::zirur::TDocument &document, TDetail detail = TDetail::Full);

} // namespace zirurtest
