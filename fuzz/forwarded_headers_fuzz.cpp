// Who a request is from, under any forwarding headers a client or a proxy may send: the
// answer is the peer's own address, or a numeric address in its canonical text; a peer that
// is not trusted is never named by its headers; nothing crashes.
#include "host/http/client_address.h"
#include "host/http/trusted_proxies.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

void Fail(const char* what, const std::string& address) {
    std::fprintf(stderr, "%s (\"%s\")\n", what, address.c_str());
    std::abort();
}

const char* const kHeaderNames[] = {"X-Forwarded-For", "Forwarded", "X-Forwarded-Host", "X-Forwarded-Proto", "Host"};
const char* const kProxies[] = {"127.0.0.1", "10.0.0.0/8", "::1", "2001:db8::/32", "unix", "0.0.0.0/0"};

// The peer: loopback IPv4, IPv6 or a unix socket.
sockaddr_storage PeerOf(int kind) {
    sockaddr_storage storage{};
    if (kind == 0) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (kind == 1) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
    } else {
        reinterpret_cast<sockaddr_un*>(&storage)->sun_family = AF_UNIX;
    }
    return storage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int peerKind = input.ConsumeIntegralInRange(0, 2);
    qiro::host::TrustedProxies trusted;
    const unsigned proxyMask = input.ConsumeIntegral<uint8_t>();
    for (size_t i = 0; i < sizeof kProxies / sizeof kProxies[0]; ++i)
        if (proxyMask & (1u << i)) (void)trusted.Add(kProxies[i]);
    (void)trusted.Add(input.ConsumeRandomLengthString(48));  // any text: refused or a network
    std::vector<std::pair<std::string, std::string>> headers;
    while (input.remaining_bytes() > 0 && headers.size() < 8) {
        const char* name = kHeaderNames[input.ConsumeIntegralInRange<size_t>(0, 4)];
        headers.emplace_back(name, input.ConsumeRandomLengthString(256));
    }
    const sockaddr_storage peer = PeerOf(peerKind);
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    const qiro::host::ClientOrigin origin = qiro::host::ClientOriginOf(address, headers, trusted);

    if (!trusted.TrustsPeer(address) && (origin.forwarded || origin.viaProxy || !origin.host.empty() ||
                                         !origin.proto.empty()))
        Fail("an untrusted peer's headers were believed", origin.address);
    if (!origin.forwarded) {
        const std::string own = peerKind == 0 ? "127.0.0.1" : peerKind == 1 ? "::1" : qiro::host::kUnixPeerAddress;
        if (origin.address != own) Fail("not forwarded, yet not the peer's own address", origin.address);
        return 0;
    }
    qiro::host::IpAddress parsed;
    if (!qiro::host::ParseIpAddress(origin.address, &parsed) || qiro::host::IpAddressText(parsed) != origin.address)
        Fail("a forwarded address that is not canonical numeric text", origin.address);
    if (!origin.proto.empty() && origin.proto != "http" && origin.proto != "https")
        Fail("a scheme other than http or https", origin.proto);
    return 0;
}
