/*
 * Turns the values of the forwarding headers into a flat list of hops, in the order received. Both
 * public functions end in HopOf, which reads one node; X-Forwarded-For reaches it by splitting at
 * commas, Forwarded through a small parser of name=value pairs. What cannot be read leaves an
 * unusable hop in its place and is not dropped, so a caller walking the list sees the gap.
 */
#include "host/http/forwarded_header.h"

#include "host/http/header_text.h"

#include <algorithm>
#include <cctype>

namespace qiro::host {

namespace {

// For a port, whose number is then dropped: one to five digits are asked for, not a range.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// "1.2.3.4", "1.2.3.4:80", "::1", "[::1]", "[::1]:80".
ForwardedHop HopOf(const std::string& node) {
    // The hop starts unusable, so each early return below refuses the node.
    ForwardedHop hop;
    std::string address = node;
    if (!address.empty() && address[0] == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos) return hop;
        // For "[::1]:80" the bracket closes at 4, `rest` is ":80" and the address becomes "::1".
        const std::string rest = address.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !AllDigits(rest.substr(1)))) return hop;
        address = address.substr(1, close - 1);
        if (address.find(':') == std::string::npos) return hop;  // brackets hold IPv6 only
    } else if (std::count(address.begin(), address.end(), ':') == 1) {
        // A single colon can only part an IPv4 address from its port; a bare IPv6 address has two
        // or more and goes whole to ParseIpAddress.
        const size_t colon = address.find(':');
        if (!AllDigits(address.substr(colon + 1))) return hop;
        address = address.substr(0, colon);
    }
    hop.usable = ParseIpAddress(address, &hop.address);
    return hop;
}

// Empty parts are kept: "a,,b" gives three, and an empty text gives one.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(TrimmedHeaderText(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// RFC 7230 tchar.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

// Reads a token or a quoted string at `at`; false on a syntax error.
bool ReadValue(const std::string& text, size_t* at, std::string* value) {
    // On success `at` is left just past the token or the closing quote, where the caller looks for
    // the next delimiter.
    value->clear();
    if (*at < text.size() && text[*at] == '"') {
        for (++*at; *at < text.size(); ++*at) {
            char c = text[*at];
            if (c == '"') {
                ++*at;
                return true;
            }
            if (c == '\\') {
                if (++*at == text.size()) return false;
                c = text[*at];
            }
            // Checked after the backslash is undone, so escaping a control character does not let
            // it in.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;
            value->push_back(c);
        }
        return false;
    }
    while (*at < text.size() && IsTokenChar(text[*at])) value->push_back(text[(*at)++]);
    // A token needs one character at least, while the quoted form above may be empty.
    return !value->empty();
}

void SkipSpace(const std::string& text, size_t* at) {
    while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

// The elements of one Forwarded value, each its `for=` hop (unusable without one, or with two);
// false on a syntax error.
bool ParseForwarded(const std::string& text, std::vector<ForwardedHop>* hops) {
    size_t at = 0;
    for (;;) {
        int fors = 0;
        ForwardedHop hop;
        for (;;) {  // the pairs of one element
            SkipSpace(text, &at);
            std::string name, value;
            if (!ReadValue(text, &at, &name) || at >= text.size() || text[at] != '=') return false;
            ++at;
            if (!ReadValue(text, &at, &value)) return false;
            name = LowerHeaderText(name);
            // The count goes up for each "for", but only the first sets the hop; a second makes
            // the element unusable below.
            if (name == "for" && ++fors == 1) hop = HopOf(value);
            SkipSpace(text, &at);
            if (at < text.size() && text[at] == ';') {
                ++at;
                continue;
            }
            break;
        }
        if (fors != 1) hop.usable = false;
        hops->push_back(hop);
        if (at == text.size()) return true;
        if (text[at] != ',') return false;
        // Another element must follow: a trailing comma fails at its missing name, and with it the
        // whole value.
        ++at;
    }
}

}  // namespace

std::vector<ForwardedHop> XForwardedForHops(const std::vector<std::string>& values) {
    std::vector<ForwardedHop> hops;
    for (const std::string& value : values) {
        if (value.size() > kMaxForwardedBytes) {
            // One unusable hop stands for the whole value, however many commas it has.
            hops.push_back(ForwardedHop());
            continue;
        }
        for (const std::string& part : SplitCommas(value)) hops.push_back(HopOf(part));
    }
    return hops;
}

std::vector<ForwardedHop> ForwardedHops(const std::vector<std::string>& values) {
    std::vector<ForwardedHop> hops;
    for (const std::string& value : values) {
        std::vector<ForwardedHop> own;
        if (value.size() > kMaxForwardedBytes || !ParseForwarded(value, &own)) own.assign(1, ForwardedHop());
        hops.insert(hops.end(), own.begin(), own.end());
    }
    return hops;
}

}  // namespace qiro::host
