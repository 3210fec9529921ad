// Transfer encodings and header encodings used by the composer: base64,
// quoted-printable, RFC 2047 encoded-words, RFC 2231 parameters and folding.
// All functions are pure and produce CR LF line ends only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::mail {

inline constexpr std::string_view CRLF = "\r\n";

// Base64 in lines of at most 76 characters, each ended by CR LF.
std::string base64Lines(std::string_view bytes);
// Base64 without line breaks.
std::string base64(std::string_view bytes);
// Decodes base64, ignoring whitespace; nullopt when the text is not base64.
std::optional<std::string> decodeBase64(std::string_view text);

// Quoted-printable for text whose line ends are already CR LF: hard breaks stay
// CR LF, soft breaks keep every line at most 76 characters. A dot at the start
// of a line is encoded too, so no transport can mistake it for the end of data.
std::string quotedPrintable(std::string_view text);

// Turns lone CR, lone LF and CR LF into CR LF.
std::string normalizeLineEnds(std::string_view text);

bool isPlainAscii(std::string_view text);

// ASCII letters in lower or upper case; other bytes stay.
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

// Splits UTF-8 text into RFC 2047 B encoded-words of at most 75 characters,
// never cutting a character in two.
std::vector<std::string> encodedWords(std::string_view utf8);

// A header line "Name: value" folded at whitespace so that lines stay at most
// 78 characters where the value allows it; ends with CR LF. `tokens` are
// joined by `separator`; a fold goes in front of the whitespace that starts
// the next token.
std::string foldedHeader(std::string_view name, const std::vector<std::string> &tokens,
                         std::string_view separator = " ");

// Free text (a subject): plain ASCII words folded at blanks, otherwise
// encoded-words.
std::string unstructuredHeader(std::string_view name, std::string_view text);

// A display name for an address header, as tokens for folding: its words when
// they are atoms, one quoted string when it holds specials, encoded-words when
// it is not ASCII.
std::vector<std::string> displayNameTokens(std::string_view name);

// The parameter lines of a file name: `filename` for Content-Disposition as
// RFC 2231 (filename*0*=UTF-8''...) when it is not plain ASCII or is long, and
// for Content-Type a `name` that readers without RFC 2231 understand: the
// name in ASCII (asciiFileName). Each element is one "key=value" piece.
std::vector<std::string> fileNameParameters(std::string_view key, std::string_view fileName);

// A file name in printable ASCII: Latin letters lose their diacritics (German
// umlauts become ae, oe, ue, ss), anything else becomes '_'; at most 70
// characters, the extension kept.
std::string asciiFileName(std::string_view fileName);

} // namespace qv::mail
