/*
 * Decides which address, host and scheme a request counts as coming from. ClientOriginOf starts
 * from the socket's peer and reads forwarding headers only if that peer is a trusted proxy;
 * ApplyForwardedHost then writes the result into the request head and its rules, so it must run
 * before those rules are checked.
 */
#include "host/http/client_address.h"

#include "host/http/header_text.h"
#include "host/http/forwarded_header.h"

#include <algorithm>
#include <cctype>

namespace qiro::host {

namespace {

std::vector<std::string> ValuesOf(const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& name) {
    std::vector<std::string> values;
    for (const auto& header : headers)
        if (LowerHeaderText(header.first) == name) values.push_back(header.second);
    return values;
}

// The last comma-separated item of the last value: what the nearest proxy wrote.
std::string RightMost(const std::vector<std::string>& values) {
    // For "a, b" the result is "b"; a value without a comma is taken whole, and one ending in a
    // comma gives an empty text.
    if (values.empty()) return "";
    const std::string& last = values.back();
    const size_t comma = last.rfind(',');
    return TrimmedHeaderText(comma == std::string::npos ? last : last.substr(comma + 1));
}

std::string PeerText(const sockaddr* peer) {
    if (peer && peer->sa_family == AF_UNIX) return kUnixPeerAddress;
    IpAddress address;
    return IpAddressOf(peer, &address) ? IpAddressText(address) : "";
}

// Walks from the nearest hop outwards past trusted proxies; an unusable hop ends the walk at
// the last hop believed (the peer when none), so that nothing a client wrote is taken.
bool ClientHop(const std::vector<ForwardedHop>& hops, const TrustedProxies& trusted, IpAddress* client) {
    // With hops A, B, C and only C trusted, C is stored first, then B, which ends the walk; A is
    // never looked at. If every hop is trusted, the outermost one is the client.
    bool found = false;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        if (!hop->usable) return found;
        *client = hop->address;
        found = true;
        if (!trusted.Trusts(hop->address)) return true;
    }
    return found;
}

}  // namespace

ClientOrigin ClientOriginOf(const sockaddr* peer, const std::vector<std::pair<std::string, std::string>>& headers,
                            const TrustedProxies& trusted) {
    ClientOrigin origin;
    origin.address = PeerText(peer);
    if (!trusted.TrustsPeer(peer)) return origin;
    origin.viaProxy = true;
    const std::vector<std::string> xff = ValuesOf(headers, kXForwardedForHeader);
    // Forwarded counts only when no X-Forwarded-For field exists at all; one with an empty value
    // still rules it out.
    const std::vector<ForwardedHop> hops = xff.empty() ? ForwardedHops(ValuesOf(headers, kForwardedHeader))
                                                       : XForwardedForHops(xff);
    IpAddress client;
    if (ClientHop(hops, trusted, &client)) {
        origin.address = IpAddressText(client);
        origin.forwarded = true;
    }
    origin.host = LowerHeaderText(RightMost(ValuesOf(headers, "x-forwarded-host")));
    const std::string proto = LowerHeaderText(RightMost(ValuesOf(headers, "x-forwarded-proto")));
    // Any other scheme leaves proto empty, and ApplyForwardedHost then keeps the TLS rule as it
    // was.
    if (proto == "http" || proto == "https") origin.proto = proto;
    return origin;
}

void ApplyForwardedHost(const ClientOrigin& origin, RequestHead* head, HeadRules* rules) {
    if (!origin.proto.empty()) rules->tls = origin.proto == "https";
    if (origin.host.empty()) return;
    // Repeated Host fields are each overwritten, not merged, so their number stays the same; one
    // is added only when there was none.
    bool replaced = false;
    for (auto& header : head->headers) {
        if (LowerHeaderText(header.first) != "host") continue;
        header.second = origin.host;
        replaced = true;
    }
    if (!replaced) head->headers.emplace_back("Host", origin.host);
}

}  // namespace qiro::host
