// The name this computer gives in EHLO.
#pragma once

#include <cstdint>
#include <string>

namespace qv::mail {

// Servers that check HELO (Postfix's reject_non_fqdn_helo_hostname) take a
// fully qualified name or an address literal, never a bare host name: this
// machine's FQDN when it has one (the host name with a dot, or the canonical
// name the resolver gives for it), otherwise the literal of the local address
// towards `host` ("[192.0.2.7]", "[IPv6:2001:db8::7]"). `host` has no
// brackets.
std::string helloName(const std::string &host, std::int32_t port);

} // namespace qv::mail
