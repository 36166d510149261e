// Who a request is from: the peer's own address, unless the peer is a trusted proxy, whose
// forwarding headers then name the client. Forged, hostile and malformed values must never let
// a client choose the address it is throttled, logged and recorded under.
#include "host/http/client_address.h"
#include "host/http/forwarded_header.h"
#include "host/http_errors.h"
#include "host/http/request_head.h"
#include "host/http/responses.h"
#include "host/http/trusted_proxies.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qiro::test {
namespace {

using qiro::host::ClientOrigin;
using qiro::host::TrustedProxies;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A peer's socket address from "1.2.3.4", "::1" or "unix".
struct Peer {
    // Large and aligned enough for each of the three address kinds, and zeroed, so the port and
    // the unix path stay empty.
    sockaddr_storage storage{};
    explicit Peer(const std::string& text) {
        if (text == "unix") {
            reinterpret_cast<sockaddr_un*>(&storage)->sun_family = AF_UNIX;
            return;
        }
        // Both pointers view the same bytes. The family, set only after a successful parse,
        // decides which view a reader of the address takes.
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            return;
        }
        // EXPECT, since a fatal assertion returns from its function and cannot be used in a
        // constructor. Text that is no address at all is recorded as a failure and leaves the
        // family unset.
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
        v6->sin6_family = AF_INET6;
    }
    // Points into this object, so the Peer must outlive each use of the result; the tests keep it
    // in a named variable.
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Builds the list through Add, the same parser that the strictness test below exercises. A refused
// value fails the test but does not end it, and an empty input gives a list that trusts nobody.
TrustedProxies Trusting(const std::vector<std::string>& values) {
    TrustedProxies trusted;
    for (const std::string& value : values) EXPECT_TRUE(trusted.Add(value).Ok()) << value;
    return trusted;
}

// One request and the origin expected of it: `peer` takes the forms Peer reads, `trusted` the
// forms Add accepts.
struct OriginCase {
    const char* label;
    std::string peer;
    std::vector<std::string> trusted;
    Headers headers;
    std::string address;
    // True when a header supplied the address, false when it is the peer's own.
    bool forwarded;
};

TEST(ClientOrigin, TheAddressIsTheRightMostHopNoTrustedProxyWrote) {
    const std::vector<std::string> proxy = {"127.0.0.1"};
    const std::vector<std::string> chain = {"127.0.0.1", "10.0.0.0/8"};
    // One byte more than kMaxForwardedBytes, the shortest length beyond it.
    const std::string huge(qiro::host::kMaxForwardedBytes + 1, '1');
    // Expected addresses are in normal form: IPv6 in lower case, IPv4-mapped as plain IPv4, and
    // without port or brackets. The NUL case passes the length 13 explicitly (11 characters, the
    // NUL and the x); without it the string would end at the NUL and hold a valid address.
    const OriginCase cases[] = {
        {"untrusted peer: its header ignored", "192.0.2.9", proxy, {{"X-Forwarded-For", "203.0.113.7"}}, "192.0.2.9", false},
        {"no proxy trusted at all", "127.0.0.1", {}, {{"X-Forwarded-For", "203.0.113.7"}}, "127.0.0.1", false},
        {"trusted peer", "127.0.0.1", proxy, {{"x-forwarded-for", "203.0.113.7"}}, "203.0.113.7", true},
        {"a forged hop left of the real one", "127.0.0.1", proxy, {{"X-Forwarded-For", "198.51.100.1, 203.0.113.7"}},
         "203.0.113.7", true},
        {"a chain of trusted proxies", "127.0.0.1", chain, {{"X-Forwarded-For", "203.0.113.7, 10.1.2.3"}},
         "203.0.113.7", true},
        {"every hop trusted: the farthest", "127.0.0.1", chain, {{"X-Forwarded-For", "10.9.9.9, 10.1.2.3"}},
         "10.9.9.9", true},
        {"garbage nearest: nobody beyond believed", "127.0.0.1", chain, {{"X-Forwarded-For", "10.1.2.3, nonsense"}},
         "127.0.0.1", false},
        {"garbage past a trusted hop: that hop", "127.0.0.1", chain, {{"X-Forwarded-For", "junk, 10.1.2.3"}},
         "10.1.2.3", true},
        {"garbage left of the client does not matter", "127.0.0.1", proxy, {{"X-Forwarded-For", "junk\x01, 203.0.113.7"}},
         "203.0.113.7", true},
        {"header lines in order", "127.0.0.1", proxy,
         {{"X-Forwarded-For", "203.0.113.7"}, {"X-Forwarded-For", "198.51.100.1"}}, "198.51.100.1", true},
        {"an IPv4 hop with a port", "127.0.0.1", proxy, {{"X-Forwarded-For", "203.0.113.7:5555"}}, "203.0.113.7", true},
        {"a bracketed IPv6 hop with a port", "127.0.0.1", proxy, {{"X-Forwarded-For", "[2001:DB8::1]:443"}},
         "2001:db8::1", true},
        {"an IPv4-mapped hop is its IPv4 address", "127.0.0.1", proxy, {{"X-Forwarded-For", "::ffff:203.0.113.7"}},
         "203.0.113.7", true},
        {"an IPv4-mapped peer matches an IPv4 proxy", "::ffff:127.0.0.1", proxy, {{"X-Forwarded-For", "203.0.113.7"}},
         "203.0.113.7", true},
        {"octal-looking hop refused", "127.0.0.1", proxy, {{"X-Forwarded-For", "0127.0.0.1"}}, "127.0.0.1", false},
        {"a name is no address", "127.0.0.1", proxy, {{"X-Forwarded-For", "localhost"}}, "127.0.0.1", false},
        {"an empty value", "127.0.0.1", proxy, {{"X-Forwarded-For", ""}}, "127.0.0.1", false},
        {"an empty hop nearest", "127.0.0.1", proxy, {{"X-Forwarded-For", "203.0.113.7,"}}, "127.0.0.1", false},
        {"a NUL inside a hop", "127.0.0.1", proxy, {{"X-Forwarded-For", std::string("203.0.113.7\0x", 13)}},
         "127.0.0.1", false},
        {"an overlong value", "127.0.0.1", proxy, {{"X-Forwarded-For", huge}}, "127.0.0.1", false},
        {"a port out of bounds", "127.0.0.1", proxy, {{"X-Forwarded-For", "203.0.113.7:123456"}}, "127.0.0.1", false},
        {"brackets around IPv4", "127.0.0.1", proxy, {{"X-Forwarded-For", "[203.0.113.7]"}}, "127.0.0.1", false},
        {"untrusted unix peer", "unix", proxy, {{"X-Forwarded-For", "203.0.113.7"}}, "unix", false},
        {"trusted unix peer", "unix", {"unix"}, {{"X-Forwarded-For", "203.0.113.7"}}, "203.0.113.7", true},
        {"trusting unix trusts no address", "127.0.0.1", {"unix"}, {{"X-Forwarded-For", "203.0.113.7"}},
         "127.0.0.1", false},
        {"Forwarded without X-Forwarded-For", "127.0.0.1", proxy,
         {{"Forwarded", "for=192.0.2.60;proto=http;by=203.0.113.43, for=\"[2001:db8:cafe::17]:4711\""}},
         "2001:db8:cafe::17", true},
        {"Forwarded names case-blind, quoted IPv4", "127.0.0.1", proxy, {{"Forwarded", "For=\"203.0.113.7\""}},
         "203.0.113.7", true},
        {"X-Forwarded-For wins over Forwarded", "127.0.0.1", proxy,
         {{"Forwarded", "for=198.51.100.1"}, {"X-Forwarded-For", "203.0.113.7"}}, "203.0.113.7", true},
        {"Forwarded unterminated quote", "127.0.0.1", proxy, {{"Forwarded", "for=\"203.0.113.7"}}, "127.0.0.1", false},
        {"Forwarded obfuscated node", "127.0.0.1", proxy, {{"Forwarded", "for=_hidden"}}, "127.0.0.1", false},
        {"Forwarded unknown node", "127.0.0.1", proxy, {{"Forwarded", "for=unknown"}}, "127.0.0.1", false},
        {"Forwarded two for in one element", "127.0.0.1", proxy, {{"Forwarded", "for=203.0.113.7;for=198.51.100.1"}},
         "127.0.0.1", false},
        {"Forwarded element without for", "127.0.0.1", proxy, {{"Forwarded", "proto=https"}}, "127.0.0.1", false},
        {"Forwarded bare IPv6 (must be quoted)", "127.0.0.1", proxy, {{"Forwarded", "for=[2001:db8::1]"}},
         "127.0.0.1", false},
        {"Forwarded trailing comma", "127.0.0.1", proxy, {{"Forwarded", "for=203.0.113.7,"}}, "127.0.0.1", false},
        {"Forwarded comma inside quotes", "127.0.0.1", proxy, {{"Forwarded", "for=203.0.113.7;x=\"a,for=1.1.1.1\""}},
         "203.0.113.7", true},
    };
    for (const OriginCase& c : cases) {
        const Peer peer(c.peer);
        const ClientOrigin origin = qiro::host::ClientOriginOf(peer.Address(), c.headers, Trusting(c.trusted));
        EXPECT_EQ(origin.address, c.address) << c.label;
        // Checked apart from the address, which does not say by itself whether the header or the
        // connection supplied it.
        EXPECT_EQ(origin.forwarded, c.forwarded) << c.label;
    }
}

TEST(ClientOrigin, RandomBytesInTheHeadersNeverNameAClient) {
    // Hostile values: whatever they hold, an unparseable one leaves the proxy's address.
    uint32_t seed = 12345;
    const Peer peer("127.0.0.1");
    const TrustedProxies trusted = Trusting({"127.0.0.1"});
    for (int round = 0; round < 2000; ++round) {
        std::string value;
        // The remainder keeps lengths between 0 and 63, so an empty value is within the range.
        const size_t length = (seed = seed * 1103515245 + 12345) % 64;
        // Takes bits 16 to 23 of the state, since the lowest bits of such a generator repeat after
        // few steps. The bytes may be control characters, NUL or above 127.
        for (size_t i = 0; i < length; ++i) value.push_back(static_cast<char>((seed = seed * 1103515245 + 12345) >> 16));
        // The two headers have different grammars, so each value goes through both parsers. They
        // are sent one at a time because X-Forwarded-For would win over Forwarded.
        for (const char* name : {"X-Forwarded-For", "Forwarded"}) {
            const ClientOrigin origin = qiro::host::ClientOriginOf(peer.Address(), {{name, value}}, trusted);
            // Either a numeric address that parses back, or the peer's own.
            qiro::host::IpAddress parsed;
            EXPECT_TRUE(qiro::host::ParseIpAddress(origin.address, &parsed)) << name;
        }
    }
}

// An option value is held to a narrower form than a hop in a header: a port or brackets, accepted
// around some hops, are refused here. The prefix may not exceed the address's own bits, 32 or 128,
// nor carry leading zeros or trailing characters, and "unix" counts in lower case only.
TEST(ClientOrigin, TrustedProxyValuesAreParsedStrictly) {
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {
        {"unix", true}, {"127.0.0.1", true}, {"10.0.0.0/8", true}, {"0.0.0.0/0", true}, {"::1", true},
        {"2001:db8::/32", true}, {"10.0.0.0/33", false}, {"::/129", false}, {"10.0.0.0/", false},
        {"10.0.0.0/-1", false}, {"10.0.0.0/8x", false}, {"10.0.0.0/0008", false}, {"nas.example", false},
        {"", false}, {"UNIX", false}, {"10.0.0.1:80", false}, {"[::1]", false},
    };
    for (const auto& c : cases) {
        // A new list for each value, so that one accepted earlier cannot influence the result.
        TrustedProxies trusted;
        EXPECT_EQ(trusted.Add(c.value).Ok(), c.accepted) << c.value;
    }
    // The bits decide the network: a /31 holds .2 and .3, not .4.
    const TrustedProxies pair = Trusting({"192.0.2.2/31", "2001:db8::/127"});
    // A /31 leaves one bit free: 2 and 3 are 10 and 11 in binary and differ only in that bit,
    // while 1 and 4 differ in higher ones. In the same way the /127 holds ::0 and ::1 but not ::2.
    // The last entry shows that an IPv4-mapped address is matched against the IPv4 network.
    const struct {
        const char* address;
        bool trusted;
    } members[] = {{"192.0.2.2", true}, {"192.0.2.3", true}, {"192.0.2.4", false}, {"192.0.2.1", false},
                   {"2001:db8::1", true}, {"2001:db8::2", false}, {"::ffff:192.0.2.3", true}};
    for (const auto& m : members) {
        qiro::host::IpAddress address;
        // Ends the test on a parse failure, as Trusts would otherwise be asked about an address
        // that was never filled in.
        ASSERT_TRUE(qiro::host::ParseIpAddress(m.address, &address)) << m.address;
        EXPECT_EQ(pair.Trusts(address), m.trusted) << m.address;
    }
}

// The Host and Origin rules see what the browser sent the proxy: its host and scheme, from a
// trusted proxy only.
TEST(ClientOrigin, HostAndOriginRulesUseTheForwardedHostOfATrustedProxyOnly) {
    // The Origin fits the forwarded host and scheme but not the Host line. The first two cases
    // share these headers, so trust in the peer is all that differs between them.
    const Headers headers = {{"Host", "127.0.0.1:8080"},
                             {"X-Forwarded-Host", "nas.example"},
                             {"X-Forwarded-Proto", "https"},
                             {"Origin", "https://nas.example"},
                             {"X-Forwarded-For", "203.0.113.7"}};
    const struct {
        const char* label;
        std::string peer;
        std::vector<std::string> trusted;
        Headers headers;
        bool accepted;
        // The refusal's error code; 0 stands for an accepted request and is not looked at.
        int code;
    } cases[] = {
        {"trusted proxy", "127.0.0.1", {"127.0.0.1"}, headers, true, 0},
        {"untrusted peer: its Origin is foreign to its Host", "127.0.0.1", {}, headers, false,
         qiro::host::kHttpForeignOrigin},
        {"trusted proxy, http forwarded: an https Origin is foreign", "127.0.0.1", {"127.0.0.1"},
         {{"Host", "127.0.0.1"}, {"X-Forwarded-Host", "nas.example"}, {"X-Forwarded-Proto", "http"},
          {"Origin", "https://nas.example"}},
         false, qiro::host::kHttpForeignOrigin},
        {"trusted proxy forwarding a host nobody named", "127.0.0.1", {"127.0.0.1"},
         {{"Host", "127.0.0.1"}, {"X-Forwarded-Host", "evil.example"}}, false, qiro::host::kHttpUnknownHost},
        {"trusted proxy, the right-most forwarded host counts", "127.0.0.1", {"127.0.0.1"},
         {{"Host", "127.0.0.1"}, {"X-Forwarded-Host", "evil.example, nas.example"}}, true, 0},
    };
    for (const auto& c : cases) {
        const Peer peer(c.peer);
        // The steps build on each other: the origin is found from the peer and the headers,
        // ApplyForwardedHost uses it to adjust head and rules, and CheckHead judges the result.
        // Checking before applying would judge the proxy's own Host line.
        const ClientOrigin origin = qiro::host::ClientOriginOf(peer.Address(), c.headers, Trusting(c.trusted));
        qiro::host::RequestHead head;
        head.method = "POST";
        head.version = "HTTP/1.1";
        head.headers = c.headers;
        qiro::host::HeadRules rules;
        rules.serverNames = {"nas.example"};
        qiro::host::ApplyForwardedHost(origin, &head, &rules);
        qiro::host::HttpAnswer refusal;
        bool closeAfter = false;
        const bool accepted = qiro::host::CheckHead(head, rules, &refusal, &closeAfter);
        EXPECT_EQ(accepted, c.accepted) << c.label;
        if (!c.accepted) {
            // Looks for the code's digits in the body, so that a request refused under a different
            // rule than the expected one fails the case.
            EXPECT_NE(refusal.body.find(std::to_string(c.code)), std::string::npos) << c.label << refusal.body;
        }
    }
}

}  // namespace
}  // namespace qiro::test
