#include "MailComposer.h"

#include "AttachmentFile.h"
#include "HtmlToText.h"
#include "MailAddress.h"
#include "MailEncoding.h"
#include "MailError.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>

namespace qv::mail {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

// ---- headers -------------------------------------------------------------

// The tokens of one mailbox for an address header; a comma goes on the last
// token when another mailbox follows.
void appendMailbox(std::vector<std::string> &tokens, const TMailbox &box, bool more) {
    if (!box.displayName.empty()) {
        for (auto &word : displayNameTokens(box.displayName))
            tokens.push_back(std::move(word));
        tokens.push_back("<" + box.address + ">");
    } else {
        tokens.push_back(box.address);
    }
    if (more)
        tokens.back() += ',';
}

std::string addressHeader(std::string_view name, const std::vector<TMailbox> &boxes) {
    if (boxes.empty())
        return {};
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        appendMailbox(tokens, boxes[i], i + 1 < boxes.size());
    return foldedHeader(name, tokens);
}

// "Content-Type: value; p1; p2" with a possible fold in front of each
// parameter.
std::string headerWithParameters(std::string_view name, std::string_view value,
                                 const std::vector<std::string> &parameters) {
    std::vector<std::string> tokens{std::string(value)};
    for (const auto &parameter : parameters) {
        tokens.back() += ';';
        tokens.push_back(parameter);
    }
    return foldedHeader(name, tokens);
}

std::string domainOf(std::string_view address) {
    return std::string(address.substr(address.rfind('@') + 1));
}

// ---- parts ---------------------------------------------------------------

// A part is its header lines, an empty line and its encoded content.
std::string leafPart(std::string headers, std::string_view encoding, std::string_view content) {
    headers += "Content-Transfer-Encoding: ";
    headers += encoding;
    headers += CRLF;
    headers += CRLF;
    headers += content;
    return headers;
}

std::string textPart(std::string_view subtype, std::string_view text) {
    return leafPart(
        headerWithParameters("Content-Type", "text/" + std::string(subtype), {"charset=UTF-8"}),
        "quoted-printable", quotedPrintable(text));
}

std::string multipart(std::string_view subtype, const std::string &boundary,
                      const std::vector<std::string> &parts,
                      std::vector<std::string> extraParameters = {}) {
    extraParameters.insert(extraParameters.begin(), "boundary=\"" + boundary + "\"");
    std::string out =
        headerWithParameters("Content-Type", "multipart/" + std::string(subtype), extraParameters);
    out += CRLF;
    for (const auto &part : parts) {
        out += "--" + boundary + "\r\n";
        out += part;
        // This CR LF belongs to the delimiter, so the part keeps its own last
        // line end.
        out += CRLF;
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::string imagePart(const TInlineImage &image, std::size_t index) {
    std::string extension = image.mediaType.substr(image.mediaType.find('/') + 1);
    if (extension == "jpeg")
        extension = "jpg";
    else if (extension == "svg+xml")
        extension = "svg";
    const std::string fileName = "image" + std::to_string(index + 1) + "." + extension;
    std::string headers =
        headerWithParameters("Content-Type", image.mediaType, fileNameParameters("name", fileName));
    headers += "Content-ID: <" + image.contentId + ">\r\n";
    headers += headerWithParameters("Content-Disposition", "inline",
                                    fileNameParameters("filename", fileName));
    return leafPart(std::move(headers), "base64", base64Lines(image.bytes));
}

std::string attachmentPart(const std::string &path, const TComposeEnv &env) {
    const auto slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (fileName.empty())
        throw EMailError("the attachment '" + path + "' names a folder, not a file");
    checkAttachmentPath(path);
    const std::string bytes = env.readFile(path);
    std::string headers = headerWithParameters("Content-Type", contentTypeForFile(fileName),
                                               fileNameParameters("name", fileName));
    headers += headerWithParameters("Content-Disposition", "attachment",
                                    fileNameParameters("filename", fileName));
    return leafPart(std::move(headers), "base64", base64Lines(bytes));
}

// ---- the system environment -----------------------------------------------

TMailTime localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff / 60)};
}

std::string randomToken() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[64];
    std::snprintf(
        text, sizeof text, "%llx.%016llx.%llu", static_cast<unsigned long long>(std::time(nullptr)),
        static_cast<unsigned long long>(random()), static_cast<unsigned long long>(++counter));
    return text;
}

} // namespace

TComposeEnv systemComposeEnv() {
    return {localNow, randomToken, readAttachmentFile};
}

std::string rfc5322Date(TMailTime time) {
    static constexpr const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t shifted =
        static_cast<std::time_t>(time.unixSeconds + std::int64_t{time.utcOffsetMinutes} * 60);
    std::tm t{};
    gmtime_r(&shifted, &t);
    const int offset = std::abs(time.utcOffsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", days[t.tm_wday],
                  t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::vector<std::string> attachmentPaths(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            paths.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::string contentTypeForFile(std::string_view fileName) {
    static const std::map<std::string, std::string, std::less<>> types = {
        {"pdf", "application/pdf"}, {"html", "text/html"},      {"htm", "text/html"},
        {"png", "image/png"},       {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"txt", "text/plain"},      {"csv", "text/csv"},
        {"rtf", "application/rtf"}, {"zip", "application/zip"}, {"xml", "application/xml"},
    };
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    const auto found = types.find(lowerAscii(fileName.substr(dot + 1)));
    return found == types.end() ? "application/octet-stream" : found->second;
}

TRelatedHtml extractInlineImages(std::string_view html, std::string_view idSuffix) {
    static constexpr std::string_view prefix = "data:image/";
    TRelatedHtml result;
    std::map<std::string, std::string> idByData; // the same picture twice goes out once
    const std::string lowered = lowerAscii(html);
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t start = lowered.find(prefix, pos);
        if (start == std::string::npos)
            break;
        std::size_t p = start + prefix.size();
        while (p < html.size() && (std::isalnum(static_cast<unsigned char>(html[p])) != 0 ||
                                   html[p] == '+' || html[p] == '-' || html[p] == '.'))
            ++p;
        const std::string subtype =
            lowerAscii(html.substr(start + prefix.size(), p - start - prefix.size()));
        const bool base64Marked = startsWithNoCase(html.substr(p), ";base64,");
        const std::size_t dataStart = p + 8;
        std::size_t dataEnd = base64Marked ? html.find_first_of("\"')", dataStart) : p;
        const auto bytes = base64Marked && dataEnd != std::string_view::npos && !subtype.empty()
                               ? decodeBase64(html.substr(dataStart, dataEnd - dataStart))
                               : std::nullopt;
        result.html.append(html.substr(pos, start - pos));
        if (!bytes || bytes->empty()) {
            result.html += html[start];
            pos = start + 1;
            continue;
        }
        auto &id = idByData[*bytes];
        if (id.empty()) {
            id = "img" + std::to_string(result.images.size() + 1) + "." + std::string(idSuffix);
            result.images.push_back({id, "image/" + subtype, *bytes});
        }
        result.html += "cid:" + id;
        pos = dataEnd;
    }
    if (pos < html.size())
        result.html.append(html.substr(pos));
    return result;
}

TComposedMail compose(const TMailValues &values, const TComposeEnv &env) {
    checkOneLine(values.fromName, "sender name");
    checkOneLine(values.subject, "subject");
    TMailbox from = parseSingleAddress(values.fromAddress, "From");
    if (!values.fromName.empty())
        from.displayName = values.fromName;
    const auto replyTo = parseAddressList(values.replyAddress, "Reply-To");
    const auto to = parseAddressList(values.toAddresses, "To");
    const auto cc = parseAddressList(values.ccAddresses, "Cc");
    const auto bcc = parseAddressList(values.bccAddresses, "Bcc");

    TComposedMail mail;
    mail.envelopeFrom = from.address;
    // One RCPT per address: someone in both Cc and Bcc gets the mail once.
    // Domains compare without case; local parts are the server's to judge.
    std::set<std::string> seen;
    for (const auto *list : {&to, &cc, &bcc})
        for (const auto &box : *list) {
            const auto at = box.address.rfind('@');
            if (seen.insert(box.address.substr(0, at) + lowerAscii(box.address.substr(at))).second)
                mail.recipients.push_back(box.address);
        }
    if (mail.recipients.empty())
        throw EMailError("the mail has no recipient: To, Cc and Bcc are all empty");

    const std::string domain = domainOf(from.address);
    const std::string token = env.uniqueToken();

    // Attachments first: a missing file is the likeliest failure and costs
    // nothing else.
    std::vector<std::string> attachments;
    for (const auto &path : attachmentPaths(values.attachments))
        attachments.push_back(attachmentPart(path, env));

    const std::string html = normalizeLineEnds(values.emailBody);
    const TRelatedHtml related = extractInlineImages(html, token + "@" + domain);
    std::string htmlEntity = textPart("html", related.html);
    if (!related.images.empty()) {
        std::vector<std::string> parts{htmlEntity};
        for (std::size_t i = 0; i < related.images.size(); ++i)
            parts.push_back(imagePart(related.images[i], i));
        htmlEntity = multipart("related", "=_qv_rel_" + token, parts, {"type=\"text/html\""});
    }
    std::string body = multipart("alternative", "=_qv_alt_" + token,
                                 {textPart("plain", htmlToText(html)), htmlEntity});
    if (!attachments.empty()) {
        attachments.insert(attachments.begin(), body);
        body = multipart("mixed", "=_qv_mix_" + token, attachments);
    }

    std::string &out = mail.bytes;
    out += "Date: " + rfc5322Date(env.clock()) + "\r\n";
    out += addressHeader("From", {from});
    out += addressHeader("Reply-To", replyTo);
    out += addressHeader("To", to);
    out += addressHeader("Cc", cc);
    out += unstructuredHeader("Subject", values.subject);
    out += "Message-ID: <" + token + "@" + domain + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += body;
    return mail;
}

} // namespace qv::mail
