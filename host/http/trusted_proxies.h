// The peers whose forwarding headers are believed: `--trusted-proxy ADDR[/BITS]` (an IPv4 or
// IPv6 network) or `--trusted-proxy unix` (a peer on the server's unix socket).
#pragma once

#include "host/result.h"

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qiro::host {

// The `--trusted-proxy` value that trusts the peers on the server's unix socket.
constexpr const char* kTrustedUnixPeers = "unix";

// One numeric address, an IPv4 one held as its IPv4-mapped IPv6 form so that both families
// compare alike.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};
};

// A numeric IPv4 or IPv6 address (no port, no brackets, no zone); false for anything else.
bool ParseIpAddress(const std::string& text, IpAddress* out);
// The address of an AF_INET or AF_INET6 socket address; false for another family.
bool IpAddressOf(const sockaddr* peer, IpAddress* out);
// The conventional text: dotted for an IPv4 (or IPv4-mapped) address, RFC 5952 for IPv6.
std::string IpAddressText(const IpAddress& address);

class TrustedProxies {
public:
    // Adds one `--trusted-proxy` value; a failure says why the value is refused.
    Status Add(const std::string& value);
    bool Empty() const { return networks_.empty() && !unixPeers_; }
    bool TrustsUnixPeers() const { return unixPeers_; }
    // Whether any IP network is trusted (the library's own per-address limit then counts the
    // proxy's connections, and is left to the acceptor).
    bool TrustsIpPeers() const { return !networks_.empty(); }
    bool Trusts(const IpAddress& address) const;
    // A unix peer (AF_UNIX) is trusted only with `unix`; any other family never.
    bool TrustsPeer(const sockaddr* peer) const;

private:
    struct Network {
        IpAddress base;
        int bits;  // of the 128, an IPv4 network's counted after the 96 of the mapping
    };
    std::vector<Network> networks_;
    bool unixPeers_ = false;
};

}  // namespace qiro::host
