#include "SmtpHello.h"

#include <arpa/inet.h>
#include <cctype>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::mail {

namespace {

bool isHostName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.front() == '-' || name.back() == '-')
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    return true;
}

// This machine's fully qualified name: the host name when it has a dot, or
// the canonical name the resolver gives for it; empty when neither does.
// Looked up once, since the answer does not change while we run.
const std::string &fullyQualifiedHostName() {
    static const std::string name = [] {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0 || !isHostName(host))
            return std::string();
        std::string_view plain(host);
        if (plain.find('.') != std::string_view::npos && plain.back() != '.')
            return std::string(plain);
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        addrinfo *found = nullptr;
        std::string canonical;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found && found->ai_canonname)
            canonical = found->ai_canonname;
        if (found)
            freeaddrinfo(found);
        while (!canonical.empty() && canonical.back() == '.')
            canonical.pop_back();
        const bool qualified = isHostName(canonical) && canonical.find('.') != std::string::npos;
        return qualified ? canonical : std::string();
    }();
    return name;
}

// The address this machine uses towards the server, as an address literal
// ("[192.0.2.7]", "[IPv6:2001:db8::7]"). A UDP socket connected to the server
// tells it without sending anything.
std::string addressLiteralTowards(const std::string &host, std::int32_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return {};
    std::string literal;
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char text[INET6_ADDRSTRLEN] = {};
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
        if (local.ss_family == AF_INET &&
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(&local)->sin_addr, text,
                      sizeof text))
            literal = std::string("[") + text + "]";
        else if (local.ss_family == AF_INET6 &&
                 inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(&local)->sin6_addr, text,
                           sizeof text))
            literal = std::string("[IPv6:") + text + "]";
    }
    if (fd >= 0)
        close(fd);
    freeaddrinfo(found);
    return literal;
}

} // namespace

std::string helloName(const std::string &host, std::int32_t port) {
    if (!fullyQualifiedHostName().empty())
        return fullyQualifiedHostName();
    const std::string literal = addressLiteralTowards(host, port);
    return literal.empty() ? "[127.0.0.1]" : literal;
}

} // namespace qv::mail
