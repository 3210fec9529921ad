// Reads the native Editor Format: the lexer hands out the file's lines, the
// builder makes the document of them (see RvfReader.h).
#include "rvf/RvfReader.h"

#include "rvf/RvfBuilder.h"
#include "rvf/RvfLexer.h"
#include "rvf/RvfNames.h"

namespace qv::zirur {

// Looks at the start of the first line only, with the test read() begins with. A file of an
// unsupported version still answers true and is refused on reading.
bool looksLikeRvf(const QByteArray &bytes) {
    return bytes.startsWith(cRvfMagic + ' ');
}

std::unique_ptr<TDocument> readRvf(const QByteArray &bytes, const QString &fileName) {
    TRvfLexer lexer(bytes, fileName);
    TRvfBuilder builder(fileName, lexer.version());
    TRvfLine line;
    while (lexer.next(line))
        builder.add(line);
    builder.end(line.offset);
    lexer.finish();
    return builder.document();
}

} // namespace qv::zirur
