/*
 * Decides whether a peer is a trusted proxy. Add turns a setting into a network in 128-bit form or
 * sets the unix flag; TrustsPeer brings an IP socket address into the same form and looks for a
 * network that contains it. Because IPv4 is mapped into IPv6, one prefix comparison serves both
 * families, and an IPv4 prefix length must be raised by 96 before it is stored.
 */
#include "host/http/trusted_proxies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>

namespace qiro::host {

namespace {

constexpr int kMappedPrefixBits = 96;

bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool IsMapped(const IpAddress& address) {
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes.data(), prefix, sizeof prefix) == 0;
}

IpAddress FromV4(const in_addr& v4) {
    IpAddress address;
    address.bytes[10] = 0xff;
    address.bytes[11] = 0xff;
    std::memcpy(address.bytes.data() + 12, &v4, 4);
    return address;
}

bool SameNetwork(const IpAddress& a, const IpAddress& b, int bits) {
    const int whole = bits / 8;
    if (std::memcmp(a.bytes.data(), b.bytes.data(), static_cast<size_t>(whole)) != 0) return false;
    // Also keeps a 128-bit prefix from reading bytes[16], past the end of the array.
    if (bits % 8 == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xff << (8 - bits % 8));
    return (a.bytes[static_cast<size_t>(whole)] & mask) == (b.bytes[static_cast<size_t>(whole)] & mask);
}

}  // namespace

bool ParseIpAddress(const std::string& text, IpAddress* out) {
    // inet_pton stops at a NUL: one inside the text would hide what follows it.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string::npos) return false;
    in_addr v4;
    // inet_pton takes only the four-part dotted form: no octal, no short forms.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        *out = FromV4(v4);
        return true;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    std::memcpy(out->bytes.data(), &v6, 16);
    return true;
}

bool IpAddressOf(const sockaddr* peer, IpAddress* out) {
    if (!peer) return false;
    if (peer->sa_family == AF_INET) {
        *out = FromV4(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr);
        return true;
    }
    if (peer->sa_family != AF_INET6) return false;
    std::memcpy(out->bytes.data(), &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, 16);
    return true;
}

std::string IpAddressText(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (IsMapped(address))
        inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    return text;
}

Status TrustedProxies::Add(const std::string& value) {
    if (value == kTrustedUnixPeers) {
        unixPeers_ = true;
        return Success();
    }
    const size_t slash = value.find('/');
    Network network;
    if (!ParseIpAddress(value.substr(0, slash), &network.base))
        return Failure("--trusted-proxy takes ADDR[/BITS] or " + std::string(kTrustedUnixPeers) + ", not \"" + value +
                       "\"");
    const bool v4 = IsMapped(network.base);
    const int most = v4 ? 32 : 128;
    network.bits = most;
    if (slash != std::string::npos) {
        const std::string bits = value.substr(slash + 1);
        if (!AllDigits(bits) || std::stoi(bits) > most)
            return Failure("--trusted-proxy: the bits of \"" + value + "\" are 0 to " + std::to_string(most));
        network.bits = std::stoi(bits);
    }
    if (v4) network.bits += kMappedPrefixBits;
    networks_.push_back(network);
    return Success();
}

bool TrustedProxies::Trusts(const IpAddress& address) const {
    return std::any_of(networks_.begin(), networks_.end(),
                       [&](const Network& n) { return SameNetwork(n.base, address, n.bits); });
}

bool TrustedProxies::TrustsPeer(const sockaddr* peer) const {
    if (peer && peer->sa_family == AF_UNIX) return unixPeers_;
    IpAddress address;
    // A null peer or another family fails in IpAddressOf, so Trusts is not asked about an address
    // that was never filled in.
    return IpAddressOf(peer, &address) && Trusts(address);
}

}  // namespace qiro::host
