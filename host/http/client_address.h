// Who sent a request: the one place the client's address is decided, for the login throttle,
// the access log and the history alike. From a trusted proxy the address is the right-most
// hop of X-Forwarded-For (or, without it, of Forwarded) that is not itself a trusted proxy,
// and the proxy's X-Forwarded-Host and X-Forwarded-Proto stand for the Host and the scheme;
// from any other peer those headers are ignored and the peer's own address is the client's.
#pragma once

#include "host/http/request_head.h"
#include "host/http/trusted_proxies.h"

#include <sys/socket.h>

#include <string>
#include <utility>
#include <vector>

namespace qiro::host {

// What stands for a peer on the server's unix socket, which has no address of its own.
constexpr const char* kUnixPeerAddress = "unix";

struct ClientOrigin {
    std::string address;      // numeric; kUnixPeerAddress; empty when the peer is unknown
    bool viaProxy = false;    // the peer is a trusted proxy
    bool forwarded = false;   // `address` came from a proxy's header
    std::string host;         // a trusted proxy's X-Forwarded-Host (its right-most value), else empty
    std::string proto;        // a trusted proxy's X-Forwarded-Proto: "http", "https" or empty
};

ClientOrigin ClientOriginOf(const sockaddr* peer, const std::vector<std::pair<std::string, std::string>>& headers,
                            const TrustedProxies& trusted);

// Makes the head's Host and the scheme the Host and Origin rules check those the proxy
// received: the forwarded host in place of each Host value, TLS when the proxy's was.
void ApplyForwardedHost(const ClientOrigin& origin, RequestHead* head, HeadRules* rules);

}  // namespace qiro::host
