// The one rule for text that must stay plain inside a QTextDocument: the
// characters it would read as structure (paragraph and frame marks, object
// characters, control characters) become harmless ones. The readers apply it
// to file text and field filling to merge values, so neither can split a
// paragraph or a field. Inline: the RTF reader runs it on every character.
#pragma once

#include <QString>

namespace qv::zirur {

constexpr char16_t plainTextUnit(char16_t c) {
    if (c >= 0x20 && c < 0x2028)
        return c;
    if (c < 0x20 && c != u'\t')
        return u' ';
    if (c == 0x2029)
        return 0x2028;
    if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC)
        return 0xFFFD;
    return c;
}

// Applies plainTextUnit to text[from...] in place.
inline void makePlainText(QString &text, qsizetype from = 0) {
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = from; i < text.size(); ++i)
        p[i] = plainTextUnit(p[i]);
}

} // namespace qv::zirur
