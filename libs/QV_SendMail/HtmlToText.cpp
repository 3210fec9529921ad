/*
 * Turns an HTML body into plain text in one forward pass. htmlToText cuts the input at each tag,
 * decodes the text between tags and hands it to a TTextSink, while the tags themselves only steer
 * the sink: end a line, start a paragraph, add a mark. The sink collapses blanks as text arrives
 * and thins out empty lines when finish() joins the result. Decoding comes after the cutting, so a
 * decoded less-than sign is text and cannot open a tag.
 */
#include "HtmlToText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::mail {

namespace {

// The references that real editors and mail writers produce; the numeric
// forms cover everything else.
constexpr std::array<std::pair<std::string_view, char32_t>, 41> cEntities = {{
    {"amp", U'&'},       {"lt", U'<'},       {"gt", U'>'},     {"quot", U'"'},   {"apos", U'\''},
    {"nbsp", U'\u00A0'}, {"auml", U'ä'},     {"ouml", U'ö'},   {"uuml", U'ü'},   {"Auml", U'Ä'},
    {"Ouml", U'Ö'},      {"Uuml", U'Ü'},     {"szlig", U'ß'},  {"euro", U'€'},   {"copy", U'©'},
    {"reg", U'®'},       {"trade", U'™'},    {"deg", U'°'},    {"ndash", U'–'},  {"mdash", U'—'},
    {"hellip", U'…'},    {"laquo", U'«'},    {"raquo", U'»'},  {"bdquo", U'„'},  {"ldquo", U'“'},
    {"rdquo", U'”'},     {"lsquo", U'‘'},    {"rsquo", U'’'},  {"sbquo", U'‚'},  {"middot", U'·'},
    {"bull", U'•'},      {"shy", U'\u00AD'}, {"eacute", U'é'}, {"egrave", U'è'}, {"agrave", U'à'},
    {"aacute", U'á'},    {"ccedil", U'ç'},   {"sect", U'§'},   {"para", U'¶'},   {"times", U'×'},
    {"micro", U'µ'},
}};

// Writes one code point as one to four UTF-8 bytes. Zero, surrogates and values above 0x10FFFF
// have no valid form here and become U+FFFD. Example: 0x20AC falls in the three-byte range and
// gives E2 82 AC.
void appendUtf8(std::string &out, char32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of one reference body ("amp", "#228", "#xE4"), or 0.
char32_t referenceValue(std::string_view body) {
    if (body.size() > 1 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substr(hex ? 2 : 1);
        std::uint32_t value = 0;
        const auto [end, err] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // The number must fill the whole body: "#12a", a bare "#x" or a value too big for 32 bits
        // yields 0, and the caller then leaves the reference as text.
        if (err != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return 0;
        // Zero is taken as the sign for "unknown", so a reference to code point 0 is mapped to
        // U+FFFD here.
        return value == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(value);
    }
    // Names are matched with their letter case, since "auml" and "Auml" are different letters.
    for (const auto &[name, cp] : cEntities)
        if (name == body)
            return cp;
    return 0;
}

// Changes bytes one for one, so an offset found in the result also fits the original;
// attributeValue relies on this.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// attributes is a view into the HTML being converted and must not outlive it.
struct TTag {
    std::string name; // lower case, without "/"
    bool closing = false;
    std::string_view attributes;
};

// Takes what stands between the angle brackets. The name ends at the first character that is no
// letter or digit, so "br/" gives "br" and "!DOCTYPE" gives an empty name, which matches no branch
// in htmlToText.
TTag parseTag(std::string_view inside) {
    TTag tag;
    if (!inside.empty() && inside.front() == '/') {
        tag.closing = true;
        inside.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[end])) != 0))
        ++end;
    tag.name = lower(inside.substr(0, end));
    tag.attributes = inside.substr(end);
    return tag;
}

// The value of one attribute, entities decoded; empty when absent.
std::string attributeValue(std::string_view attributes, std::string_view name) {
    // The search runs on the lower-case copy, so name must be given in lower case; the value is
    // cut from the original to keep its letter case.
    const std::string lowered = lower(attributes);
    std::size_t pos = 0;
    while ((pos = lowered.find(name, pos)) != std::string::npos) {
        // A hit counts only at the start or after white space, so "alt" is not found in
        // "data-alt".
        const bool startsWord =
            pos == 0 || std::isspace(static_cast<unsigned char>(lowered[pos - 1]));
        std::size_t p = pos + name.size();
        while (p < lowered.size() && lowered[p] == ' ')
            ++p;
        if (!startsWord || p >= lowered.size() || lowered[p] != '=') {
            pos += name.size();
            continue;
        }
        ++p;
        while (p < lowered.size() && lowered[p] == ' ')
            ++p;
        // A quoted value runs to the same kind of quote, so the other kind may stand inside it.
        // Without a closing quote the rest of the attributes is taken.
        if (p < attributes.size() && (attributes[p] == '"' || attributes[p] == '\'')) {
            const auto close = attributes.find(attributes[p], p + 1);
            return decodeEntities(attributes.substr(
                p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1));
        }
        const auto stop = attributes.find_first_of(" \t\r\n>", p);
        return decodeEntities(attributes.substr(
            p, stop == std::string_view::npos ? std::string_view::npos : stop - p));
    }
    return {};
}

// Tags that set a paragraph apart on both sides. Items, rows, cells and line breaks are missing
// because htmlToText treats them in branches of their own.
bool isBlock(std::string_view name) {
    static constexpr std::array<std::string_view, 20> blocks = {
        "p",  "div", "h1",    "h2",         "h3", "h4", "h5", "h6",      "ul",     "ol",
        "dl", "pre", "table", "blockquote", "hr", "dt", "dd", "section", "header", "footer"};
    return std::find(blocks.begin(), blocks.end(), name) != blocks.end();
}

// Collects text with collapsed blanks and at most one empty line in a row.
class TTextSink {
public:
    void text(std::string_view chunk, bool preformatted) {
        for (const char c : chunk) {
            // Preformatted text keeps its blanks, and each LF ends a line; CR is dropped so that
            // CR LF counts once.
            if (preformatted) {
                if (c == '\n')
                    lineBreak();
                else if (c != '\r')
                    FLine += c;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                // A blank is only noted here and written when a visible character follows. Runs
                // thus shrink to one, and none appears at the start of a line or after the blank
                // of a list mark.
                FPendingBlank = !FLine.empty() && FLine.back() != ' ';
                continue;
            }
            if (FPendingBlank)
                FLine += ' ';
            FPendingBlank = false;
            FLine += c;
        }
    }
    // Ends the current line without an empty line after it.
    void endLine() { flushLine(); }
    // The next text is set apart from what stands before it on the line.
    void separate() { FPendingBlank = !FLine.empty(); }
    // On a line with text this just ends the line; on an empty one it adds an empty line. Two
    // breaks after "one" therefore leave "one" and one empty line.
    void lineBreak() {
        if (FLine.empty())
            FLines.emplace_back();
        flushLine();
    }
    // Safe to repeat: the closing tag of one block and the opening tag of the next ask for the
    // same gap, and the check on the last line adds it once.
    void paragraph() {
        flushLine();
        if (!FLines.empty() && !FLines.back().empty())
            FLines.emplace_back();
    }
    // Text of our own (a list mark, a link target), set apart by a blank.
    void word(std::string_view text) {
        if (!FLine.empty() && FLine.back() != ' ')
            FLine += ' ';
        FLine += text;
        FPendingBlank = false;
    }
    // Joins the lines, holding an empty one back until text follows it. The lines "", "A", "", "",
    // "B", "" come out as A, one empty line, B: leading and trailing gaps vanish and the double
    // one shrinks.
    std::string finish() {
        flushLine();
        std::string out;
        bool lastEmpty = true; // also drops empty lines at the start
        std::size_t pendingEmpty = 0;
        for (const auto &line : FLines) {
            if (line.empty()) {
                pendingEmpty = lastEmpty ? 0 : 1;
                continue;
            }
            if (pendingEmpty > 0)
                out += "\r\n";
            pendingEmpty = 0;
            out += line;
            out += "\r\n";
            lastEmpty = false;
        }
        return out;
    }

private:
    // Stores the current line without trailing blanks; a line with nothing left is not stored, so
    // repeated calls add nothing. The noted blank is cleared so it cannot leak into the next line.
    void flushLine() {
        while (!FLine.empty() && FLine.back() == ' ')
            FLine.pop_back();
        if (!FLine.empty())
            FLines.push_back(FLine);
        FLine.clear();
        FPendingBlank = false;
    }

    // Finished lines without line ends; an empty string stands for an empty line.
    std::vector<std::string> FLines;
    std::string FLine;
    bool FPendingBlank = false;
};

} // namespace

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const auto semi = text.find(';', i + 1);
            // The body may have at most 11 characters, so a lone ampersand is not paired with a
            // semicolon far behind it.
            if (semi != std::string_view::npos && semi - i <= 12) {
                if (const char32_t cp = referenceValue(text.substr(i + 1, semi - i - 1)); cp != 0) {
                    // A no-break space becomes a plain one, which the sink can then collapse like
                    // other blanks.
                    appendUtf8(out, cp == 0xA0 ? U' ' : cp);
                    i = semi;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

std::string htmlToText(std::string_view html) {
    TTextSink sink;
    std::string skipUntil; // the closing tag of head/style/script while inside one
    int preDepth = 0;
    std::string href;
    std::string linkText;
    bool inLink = false;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const auto open = html.find('<', pos);
        const auto chunk =
            html.substr(pos, open == std::string_view::npos ? html.size() - pos : open - pos);
        if (skipUntil.empty()) {
            const std::string decoded = decodeEntities(chunk);
            sink.text(decoded, preDepth > 0);
            if (inLink)
                linkText += decoded;
        }
        if (open == std::string_view::npos)
            break;
        // Comments are skipped before the search for a closing bracket, because they may hold
        // whole tags.
        if (html.substr(open, 4) == "<!--") {
            const auto close = html.find("-->", open + 4);
            pos = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        const auto close = html.find('>', open);
        if (close == std::string_view::npos)
            break;
        const TTag tag = parseTag(html.substr(open + 1, close - open - 1));
        pos = close + 1;
        if (!skipUntil.empty()) {
            // Only the matching closing tag ends the skipping: inside head, the end of a style
            // element changes nothing.
            if (tag.closing && tag.name == skipUntil)
                skipUntil.clear();
            continue;
        }
        if (!tag.closing && (tag.name == "head" || tag.name == "style" || tag.name == "script" ||
                             tag.name == "title")) {
            skipUntil = tag.name;
            continue;
        }
        if (tag.name == "br") {
            sink.lineBreak();
        } else if (tag.name == "pre") {
            sink.paragraph();
            preDepth += tag.closing ? -1 : 1;
            // A stray closing tag must not push the depth below zero, or the next opening one
            // would only bring it back to zero and its text would be collapsed.
            preDepth = std::max(preDepth, 0);
        } else if (tag.name == "li" || tag.name == "tr") {
            // Items and rows are lines of their own, without empty lines between.
            sink.endLine();
            if (tag.name == "li" && !tag.closing)
                sink.word("- ");
        } else if (isBlock(tag.name)) {
            sink.paragraph();
        } else if (tag.name == "td" || tag.name == "th") {
            // Cells stay on the row's line: cells A and B give "A B".
            sink.separate();
        } else if (tag.name == "img" && !tag.closing) {
            if (const auto alt = attributeValue(tag.attributes, "alt"); !alt.empty())
                sink.word("[" + alt + "]");
        } else if (tag.name == "a") {
            if (!tag.closing) {
                href = attributeValue(tag.attributes, "href");
                linkText.clear();
                inLink = true;
            } else if (inLink) {
                // The target follows the link text at the closing tag, once the whole text is
                // known. It is left out when empty, when it points within the page, when the text
                // contains it, or when it is a mailto: target starting with that text.
                inLink = false;
                // A link whose text already is its target needs no repetition.
                const bool worthShowing = !href.empty() && href.front() != '#' &&
                                          href.rfind("mailto:" + linkText, 0) != 0 &&
                                          linkText.find(href) == std::string::npos;
                if (worthShowing)
                    sink.word("<" + href + ">");
            }
        }
    }
    return sink.finish();
}

} // namespace qv::mail
