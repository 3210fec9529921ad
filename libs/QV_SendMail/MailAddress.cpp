#include "MailAddress.h"

#include "MailError.h"

#include <cstdio>

namespace qv::mail {

namespace {

constexpr std::size_t cMaxLocalPart = 64;
constexpr std::size_t cMaxDomain = 253;
constexpr std::size_t cMaxLabel = 63;

bool isAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAtext(char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string localPartProblem(std::string_view local) {
    if (local.empty())
        return "has nothing before the '@'";
    if (local.size() > cMaxLocalPart)
        return "has a part before the '@' longer than 64 characters";
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return "has a misplaced '.' before the '@'";
    for (const char c : local)
        if (!isAtext(c) && c != '.')
            return std::string("has the character '") + c + "' before the '@'";
    return {};
}

std::string domainLiteralProblem(std::string_view domain) {
    for (const char c : domain.substr(1, domain.size() - 2))
        if (!isAlnum(c) && c != '.' && c != ':')
            return "has a malformed address literal after the '@'";
    return domain.size() > 2 ? std::string() : "has an empty address literal after the '@'";
}

std::string domainProblem(std::string_view domain) {
    if (domain.empty())
        return "has no domain after the '@'";
    if (domain.size() > cMaxDomain)
        return "has a domain longer than 253 characters";
    if (domain.front() == '[' && domain.back() == ']')
        return domainLiteralProblem(domain);
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(domain.find('.', start), domain.size());
        const auto label = domain.substr(start, end - start);
        if (label.empty() || label.size() > cMaxLabel)
            return "has an empty or overlong part in its domain";
        if (label.front() == '-' || label.back() == '-')
            return "has a domain part that starts or ends with '-'";
        for (const char c : label)
            if (!isAlnum(c) && c != '-')
                return std::string("has the character '") + c + "' in its domain";
        if (end == domain.size())
            return {};
        start = end + 1;
    }
}

// Splits at "," and ";" that stand outside quotes and angle brackets.
std::vector<std::string_view> splitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    bool inQuotes = false;
    bool inAngle = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes && c == '\\') {
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == '<' || c == '>')) {
            inAngle = c == '<';
        } else if (!inQuotes && !inAngle && (c == ',' || c == ';')) {
            entries.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(text.substr(start));
    return entries;
}

std::string unquoted(std::string_view name) {
    if (name.size() < 2 || name.front() != '"' || name.back() != '"')
        return std::string(name);
    std::string out;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size())
            ++i;
        out += name[i];
    }
    return out;
}

[[noreturn]] void refuse(std::string_view field, std::string_view entry, const std::string &why) {
    throw EMailError("the " + std::string(field) + " address '" + std::string(entry) +
                     "' is not a valid e-mail address: it " + why);
}

TMailbox parseEntry(std::string_view entry, std::string_view field) {
    TMailbox box;
    std::string_view address = entry;
    if (!entry.empty() && entry.back() == '>') {
        const auto open = entry.rfind('<');
        if (open == std::string_view::npos)
            refuse(field, entry, "has a '>' without '<'");
        box.displayName = unquoted(trimmed(entry.substr(0, open)));
        address = entry.substr(open + 1, entry.size() - open - 2);
    }
    if (const auto why = addressProblem(address); !why.empty())
        refuse(field, entry, why);
    box.address = address;
    return box;
}

} // namespace

std::string addressProblem(std::string_view address) {
    if (address.empty())
        return "is empty";
    for (const char c : address) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return "holds non-ASCII characters, which plain SMTP cannot carry";
        if (c == ' ' || c == '\t')
            return "holds a blank; separate several addresses with ',' or ';'";
    }
    const auto at = address.rfind('@');
    if (at == std::string_view::npos)
        return "has no '@'";
    if (address.find('@') != at)
        return "has more than one '@'";
    if (auto why = localPartProblem(address.substr(0, at)); !why.empty())
        return why;
    return domainProblem(address.substr(at + 1));
}

std::vector<TMailbox> parseAddressList(std::string_view text, std::string_view field) {
    checkOneLine(text, std::string(field) + " address");
    std::vector<TMailbox> boxes;
    for (const auto entry : splitEntries(text)) {
        const auto clean = trimmed(entry);
        if (!clean.empty())
            boxes.push_back(parseEntry(clean, field));
    }
    return boxes;
}

TMailbox parseSingleAddress(std::string_view text, std::string_view field) {
    auto boxes = parseAddressList(text, field);
    if (boxes.empty())
        throw EMailError("no " + std::string(field) + " address is set");
    if (boxes.size() > 1)
        throw EMailError("the " + std::string(field) +
                         " address must be exactly one address, but '" + std::string(text) +
                         "' holds " + std::to_string(boxes.size()));
    return boxes.front();
}

void checkOneLine(std::string_view value, std::string_view field) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte == '\r' || byte == '\n')
            throw EMailError("the " + std::string(field) +
                             " contains a line break (CR or LF) at character " +
                             std::to_string(i + 1) + "; it must be one line");
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", byte);
            throw EMailError("the " + std::string(field) + " contains the control character 0x" +
                             code + " at character " + std::to_string(i + 1));
        }
    }
}

} // namespace qv::mail
