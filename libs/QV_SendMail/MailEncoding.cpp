#include "MailEncoding.h"

#include <array>
#include <cstdint>

namespace qv::mail {

namespace {

constexpr std::string_view cBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t cBase64LineLength = 76;
constexpr std::size_t cQpLineLength = 76;
constexpr std::size_t cFoldAt = 78;
// 39 bytes of text make 52 base64 characters, a 64-character word: short
// enough that "Subject: " plus one word stays within 78 characters, well
// inside the 75-character limit of an encoded-word.
constexpr std::size_t cEncodedWordBytes = 39;
// Pieces of an RFC 2231 value stay short enough that "name*N*=" plus the
// piece fits a 78-character line.
constexpr std::size_t cParameterPiece = 60;
// ' name="' and '"' around it fill a 78-character line.
constexpr std::size_t cFallbackNameLength = 70;

constexpr char hexDigit(unsigned value) {
    return "0123456789ABCDEF"[value & 0xFu];
}

int base64Value(char c) {
    const auto pos = cBase64Alphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes, so
// broken input is still cut somewhere instead of looping).
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool isAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// RFC 2231 attribute-char: what may stand unescaped in an extended value.
bool isAttributeChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Cuts text into pieces of at most `limit` bytes without splitting a UTF-8
// sequence; `weight` says how many bytes one input byte takes when encoded.
template <class TWeight>
std::vector<std::string_view> utf8Pieces(std::string_view text, std::size_t limit, TWeight weight) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len =
            std::min(utf8SequenceLength(static_cast<unsigned char>(text[pos])), text.size() - pos);
        std::size_t cost = 0;
        for (std::size_t i = 0; i < len; ++i)
            cost += weight(text[pos + i]);
        if (used + cost > limit && pos > start) {
            pieces.push_back(text.substr(start, pos - start));
            start = pos;
            used = 0;
        }
        used += cost;
        pos += len;
    }
    if (pos > start)
        pieces.push_back(text.substr(start, pos - start));
    return pieces;
}

// One code point from UTF-8 at `pos` (advanced past it); a stray byte reads
// as itself.
char32_t nextCodePoint(std::string_view text, std::size_t &pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t len = std::min(utf8SequenceLength(lead), text.size() - pos);
    if (len == 1) {
        ++pos;
        return lead;
    }
    char32_t value = lead & (0x7Fu >> len);
    for (std::size_t i = 1; i < len; ++i)
        value = (value << 6u) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
    pos += len;
    return value;
}

// The ASCII spelling of a Latin letter with a diacritic (German umlauts as
// German writes them without), or nothing.
std::string_view asciiSpelling(char32_t c) {
    switch (c) {
    case U'\u00C4':
        return "Ae";
    case U'\u00D6':
        return "Oe";
    case U'\u00DC':
        return "Ue";
    case U'\u00E4':
        return "ae";
    case U'\u00F6':
        return "oe";
    case U'\u00FC':
        return "ue";
    case U'\u00DF':
        return "ss";
    case U'\u00C6':
        return "AE";
    case U'\u00E6':
        return "ae";
    case U'\u0152':
        return "OE";
    case U'\u0153':
        return "oe";
    default:
        break;
    }
    // U+00C0..U+00FF, then U+0100..U+017F, each letter's base; '_' where none.
    static constexpr std::string_view latin1 = "AAAAAAACEEEEIIII"
                                               "DNOOOOO_OUUUUY_s"
                                               "aaaaaaaceeeeiiii"
                                               "dnooooo_ouuuuy_y";
    static constexpr std::string_view extendedA =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi__JjKk_"
        "LlLlLlLlLlNnNnNn___OoOoOo__RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUu"
        "WwYyYZzZzZzs";
    if (c >= 0xC0 && c <= 0xFF && latin1[c - 0xC0] != '_')
        return latin1.substr(c - 0xC0, 1);
    if (c >= 0x100 && c <= 0x17F && extendedA[c - 0x100] != '_')
        return extendedA.substr(c - 0x100, 1);
    return {};
}

std::string percentEncoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (isAttributeChar(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigit(byte >> 4u);
            out += hexDigit(byte);
        }
    }
    return out;
}

} // namespace

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n =
            (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16u) |
            (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8u) |
            static_cast<unsigned char>(bytes[i + 2]);
        out += cBase64Alphabet[(n >> 18u) & 63u];
        out += cBase64Alphabet[(n >> 12u) & 63u];
        out += cBase64Alphabet[(n >> 6u) & 63u];
        out += cBase64Alphabet[n & 63u];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16u;
        if (rest == 2)
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8u;
        out += cBase64Alphabet[(n >> 18u) & 63u];
        out += cBase64Alphabet[(n >> 12u) & 63u];
        out += rest == 2 ? cBase64Alphabet[(n >> 6u) & 63u] : '=';
        out += '=';
    }
    return out;
}

std::string base64Lines(std::string_view bytes) {
    const std::string flat = base64(bytes);
    std::string out;
    out.reserve(flat.size() + flat.size() / cBase64LineLength * 2 + 2);
    for (std::size_t pos = 0; pos < flat.size(); pos += cBase64LineLength) {
        out.append(flat, pos, cBase64LineLength);
        out += CRLF;
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding > 0)
            return std::nullopt;
        buffer = (buffer << 6u) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> static_cast<unsigned>(bits)) & 0xFFu);
        }
    }
    if (padding > 2 || bits >= 6)
        return std::nullopt;
    return out;
}

std::string normalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += CRLF;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += CRLF;
        } else {
            out += c;
        }
    }
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool isPlainAscii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && c != '\t'))
            return false;
    }
    return true;
}

std::string quotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t lineLength = 0;
    auto emit = [&](std::string_view piece) {
        // Keep room for the "=" of a soft break.
        if (lineLength + piece.size() > cQpLineLength - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += CRLF;
            lineLength = 0;
            ++i;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        const bool beforeLineEnd = i + 1 == text.size() || text[i + 1] == '\r';
        const bool literal =
            (byte >= 33 && byte <= 126 && c != '=') || ((c == ' ' || c == '\t') && !beforeLineEnd);
        const bool dotAtLineStart = c == '.' && lineLength == 0;
        if (literal && !dotAtLineStart) {
            emit(std::string_view(&c, 1));
        } else {
            const char encoded[3] = {'=', hexDigit(byte >> 4u), hexDigit(byte)};
            emit(std::string_view(encoded, 3));
        }
    }
    return out;
}

std::vector<std::string> encodedWords(std::string_view utf8) {
    std::vector<std::string> words;
    for (const auto piece : utf8Pieces(utf8, cEncodedWordBytes, [](char) { return 1; }))
        words.push_back("=?UTF-8?B?" + base64(piece) + "?=");
    return words;
}

std::string foldedHeader(std::string_view name, const std::vector<std::string> &tokens,
                         std::string_view separator) {
    std::string out(name);
    out += ':';
    std::size_t lineLength = out.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The separator's own trailing blank is where a fold may go.
        const std::string_view glue = i == 0 ? std::string_view(" ") : separator;
        const std::string_view kept = glue.substr(0, glue.size() - 1);
        if (i > 0 && lineLength + glue.size() + tokens[i].size() > cFoldAt) {
            out += kept;
            out += "\r\n ";
            lineLength = 1;
        } else {
            out += glue;
            lineLength += glue.size();
        }
        out += tokens[i];
        lineLength += tokens[i].size();
    }
    out += CRLF;
    return out;
}

std::string unstructuredHeader(std::string_view name, std::string_view text) {
    // Plain text can be folded at its blanks when no word is too long for a
    // line and nothing in it could be read as an encoded-word.
    bool plain = isPlainAscii(text) && text.find("=?") == std::string_view::npos &&
                 text.find('\t') == std::string_view::npos;
    std::vector<std::string> words;
    if (plain) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string_view::npos)
                end = text.size();
            words.emplace_back(text.substr(start, end - start));
            if (words.back().size() > cFoldAt - 2)
                plain = false;
            start = end + 1;
        }
        // Leading, trailing or repeated blanks cannot survive folding at blanks.
        for (const auto &w : words)
            if (w.empty() && text.size() > 0)
                plain = false;
    }
    if (!plain)
        words = encodedWords(text);
    if (text.empty())
        words.clear();
    return foldedHeader(name, words);
}

std::vector<std::string> displayNameTokens(std::string_view name) {
    if (!isPlainAscii(name))
        return encodedWords(name);
    bool atoms = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                 name.find("  ") == std::string_view::npos;
    for (const char c : name)
        if (!isAtext(c) && c != ' ')
            atoms = false;
    if (!atoms)
        return {quoted(name)};
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end = name.find(' '); end != std::string_view::npos;
         start = end + 1, end = name.find(' ', start))
        words.emplace_back(name.substr(start, end - start));
    words.emplace_back(name.substr(start));
    return words;
}

std::string asciiFileName(std::string_view fileName) {
    std::string out;
    for (std::size_t pos = 0; pos < fileName.size();) {
        const char32_t c = nextCodePoint(fileName, pos);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        const std::string_view spelled = asciiSpelling(c);
        if (!spelled.empty())
            out += spelled;
        else if (out.empty() || out.back() != '_')
            out += '_';
    }
    // Short enough that ' name="..."' keeps within one folded line; the
    // extension stays, since old readers choose a program by it.
    if (out.size() > cFallbackNameLength) {
        const auto dot = out.rfind('.');
        const std::string extension =
            dot != std::string::npos && out.size() - dot <= 8 ? out.substr(dot) : std::string();
        out = out.substr(0, cFallbackNameLength - extension.size()) + extension;
    }
    return out;
}

std::vector<std::string> fileNameParameters(std::string_view key, std::string_view fileName) {
    const std::string k(key);
    const bool ascii = isPlainAscii(fileName);
    if (k == "name")
        return {k + "=" + quoted(asciiFileName(fileName))};
    if (ascii && fileName.size() <= cParameterPiece)
        return {k + "=" + quoted(fileName)};
    std::vector<std::string> params;
    if (ascii) {
        for (std::size_t pos = 0, n = 0; pos < fileName.size(); pos += cParameterPiece, ++n)
            params.push_back(k + "*" + std::to_string(n) + "=" +
                             quoted(fileName.substr(pos, cParameterPiece)));
        return params;
    }
    const auto pieces = utf8Pieces(fileName, cParameterPiece, [](char c) -> std::size_t {
        return isAttributeChar(c) ? 1 : 3;
    });
    for (std::size_t n = 0; n < pieces.size(); ++n)
        params.push_back(k + "*" + std::to_string(n) + "*=" + (n == 0 ? "UTF-8''" : "") +
                         percentEncoded(pieces[n]));
    return params;
}

} // namespace qv::mail
