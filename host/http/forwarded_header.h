// The hops a request passed through, as the forwarding headers name them: X-Forwarded-For
// ("client, proxy1, proxy2") and Forwarded (RFC 7239, `for=` of each element). Strict: a hop
// that is not a numeric address (a name, "unknown", an obfuscated node, garbage) is kept as
// an unusable hop, so that nobody beyond it can be believed; the parser never throws and
// takes any bytes.
#pragma once

#include "host/http/trusted_proxies.h"

#include <string>
#include <vector>

namespace qiro::host {

// The two headers that name a proxied request's client, in lower case.
constexpr const char* kXForwardedForHeader = "x-forwarded-for";
constexpr const char* kForwardedHeader = "forwarded";

struct ForwardedHop {
    bool usable = false;
    IpAddress address;  // when usable
};

// Values longer than this are not read: every hop of them is unusable.
constexpr size_t kMaxForwardedBytes = 4096;

// The hops of the X-Forwarded-For values (each header line in the order received), first
// (the farthest client) to last (the nearest proxy). An IPv6 hop may be bare or in brackets,
// either with a port.
std::vector<ForwardedHop> XForwardedForHops(const std::vector<std::string>& values);

// The `for=` hops of the Forwarded values, in the same order. A value that does not parse as
// RFC 7239 gives one unusable hop in its place.
std::vector<ForwardedHop> ForwardedHops(const std::vector<std::string>& values);

}  // namespace qiro::host
