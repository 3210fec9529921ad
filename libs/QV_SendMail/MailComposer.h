// Composes one MIME message from the values in force. Pure apart from what
// the environment hands in: the clock, a source of unique tokens and a file
// reader for attachments, so that tests can pin all three.
#pragma once

#include "MailValues.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::mail {

struct TMailTime {
    std::int64_t unixSeconds = 0;
    int utcOffsetMinutes = 0; // local time minus UTC
};

struct TComposeEnv {
    std::function<TMailTime()> clock;
    // A token unique per call, of letters, digits and dots only.
    std::function<std::string()> uniqueToken;
    // The bytes of one attachment; throws EMailError naming the path.
    std::function<std::string(const std::string &path)> readFile;
};

// The real clock (local time with its offset), random tokens, the disk.
TComposeEnv systemComposeEnv();

struct TComposedMail {
    std::string envelopeFrom;            // the From address
    std::vector<std::string> recipients; // To, Cc and Bcc, in that order, each address once
    std::string bytes;                   // the message, CR LF line ends
};

// Validates the values and builds the message. Throws EMailError on a value
// that cannot go out (line break in a header, bad address, no recipient,
// unreadable attachment).
TComposedMail compose(const TMailValues &values, const TComposeEnv &env);

// Pieces the composer is made of, public for tests.

// "Tue, 03 Jun 2025 14:05:09 +0200"
std::string rfc5322Date(TMailTime time);
// One path per line; CR LF, lone CR and lone LF all end a line; empty lines
// are skipped.
std::vector<std::string> attachmentPaths(std::string_view text);
// The media type for a file name by its extension.
std::string contentTypeForFile(std::string_view fileName);

struct TInlineImage {
    std::string contentId; // without angle brackets
    std::string mediaType; // image/png
    std::string bytes;     // decoded
};
struct TRelatedHtml {
    std::string html; // data: images replaced by cid: references
    std::vector<TInlineImage> images;
};
// Moves base64 data: images out of the HTML into parts referenced by cid:.
// A data: URI that does not decode is left in place.
TRelatedHtml extractInlineImages(std::string_view html, std::string_view idSuffix);

} // namespace qv::mail
