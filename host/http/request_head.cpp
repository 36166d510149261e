#include "host/http/request_head.h"

#include "host/http/header_text.h"
#include "host/http_errors.h"
#include "host/http/responses.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace qiro::host {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The values of header `name` (lower case), and whether any header's name holds white space,
// as one sent with a space before its colon does.
struct HeaderFacts {
    std::vector<std::string> contentLength, transferEncoding, host, contentType, origin;
    bool spacedName = false;
    bool controlCharacter = false;
    bool framingNameLengthened = false;
};

// Bytes RFC 9112 leaves no room for in a head: any control character but a tab in a value.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool HoldsControl(const std::string& text, bool tabAllowed) {
    return std::any_of(text.begin(), text.end(),
                       [&](unsigned char c) { return IsControl(c) && !(tabAllowed && c == '\t'); });
}

// libmicrohttpd joins an obs-fold line onto the name of the header before it
// ("Transfer-Encoding:\r\n chunked" reaches the server as the name
// "Transfer-Encodingchunked"): a name that begins with a framing header's name and goes on
// is such a fold, and no header of that name is a real one.
bool LengthensFramingName(const std::string& lowerName) {
    for (const char* framing : {"content-length", "transfer-encoding"}) {
        const std::string name = framing;
        if (lowerName.size() > name.size() && lowerName.compare(0, name.size(), name) == 0) return true;
    }
    return false;
}

HeaderFacts Gather(const RequestHead& head) {
    HeaderFacts facts;
    for (const auto& header : head.headers) {
        const std::string name = LowerHeaderText(header.first);
        if (name.find_first_of(" \t") != std::string::npos) facts.spacedName = true;
        if (HoldsControl(header.first, false) || HoldsControl(header.second, true)) facts.controlCharacter = true;
        if (LengthensFramingName(name)) facts.framingNameLengthened = true;
        const std::string value = TrimmedHeaderText(header.second);
        if (name == "content-length") facts.contentLength.push_back(value);
        else if (name == "transfer-encoding") facts.transferEncoding.push_back(LowerHeaderText(value));
        else if (name == "host") facts.host.push_back(LowerHeaderText(value));
        else if (name == "content-type") facts.contentType.push_back(LowerHeaderText(value));
        else if (name == "origin") facts.origin.push_back(LowerHeaderText(value));
    }
    return facts;
}

// One way to find where the body ends: one Content-Length of digits, or one Transfer-Encoding
// that is exactly chunked, never both (RFC 9112 §6.1, §6.3).
bool FramingIsClear(const HeaderFacts& facts) {
    if (facts.spacedName || facts.controlCharacter || facts.framingNameLengthened) return false;
    if (facts.contentLength.size() > 1 || facts.transferEncoding.size() > 1) return false;
    if (!facts.contentLength.empty() && !facts.transferEncoding.empty()) return false;
    if (!facts.contentLength.empty() && !AllDigits(facts.contentLength[0])) return false;
    return facts.transferEncoding.empty() || facts.transferEncoding[0] == "chunked";
}

bool CarriesBody(const HeaderFacts& facts) {
    if (!facts.transferEncoding.empty()) return true;
    return !facts.contentLength.empty() && facts.contentLength[0].find_first_not_of('0') != std::string::npos;
}

// A type sent twice over is taken when every copy says JSON.
bool IsJsonType(const HeaderFacts& facts) {
    if (facts.contentType.empty()) return false;
    for (const std::string& type : facts.contentType)
        if (TrimmedHeaderText(type.substr(0, type.find(';'))) != "application/json") return false;
    return true;
}

bool ChangesState(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

}  // namespace

bool NamesThisServer(const std::string& given, const std::vector<std::string>& serverNames) {
    const std::string host = LowerHeaderText(given);
    std::string name = host;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !AllDigits(rest.substr(1)))) return false;
        in6_addr v6;
        return inet_pton(AF_INET6, name.c_str(), &v6) == 1;
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        if (!AllDigits(host.substr(colon + 1))) return false;
        name = host.substr(0, colon);
    }
    if (name.empty()) return false;
    in_addr v4;
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1 || name == "localhost") return true;
    for (const std::string& allowed : serverNames)
        if (LowerHeaderText(allowed) == name) return true;
    return false;
}

bool TargetIsClean(const std::string& rawTarget) { return !HoldsControl(rawTarget, false); }

bool CheckHead(const RequestHead& head, const HeadRules& rules, HttpAnswer* refusal, bool* closeAfter) {
    const HeaderFacts facts = Gather(head);
    *closeAfter = true;
    const bool needsHost = head.version == "HTTP/1.1";
    const bool lineClean = head.targetClean && !HoldsControl(head.method, false) && !HoldsControl(head.version, false);
    if (!lineClean || !FramingIsClear(facts) || facts.host.size() > 1 || (needsHost && facts.host.empty())) {
        *refusal = HostRefusal(kHttpBadFraming);
        return false;
    }
    if (!facts.host.empty() && !NamesThisServer(facts.host[0], rules.serverNames)) {
        *refusal = HostRefusal(kHttpUnknownHost);
        return false;
    }
    if (CarriesBody(facts) && !IsJsonType(facts)) {
        *refusal = HostRefusal(kHttpNotJson);
        return false;
    }
    if (ChangesState(head.method) && !facts.origin.empty()) {
        const std::string own = std::string(rules.tls ? "https://" : "http://") + (facts.host.empty() ? "" : facts.host[0]);
        if (facts.origin.size() != 1 || facts.host.empty() || facts.origin[0] != own) {
            *refusal = HostRefusal(kHttpForeignOrigin);
            return false;
        }
    }
    *closeAfter = false;
    return true;
}

}  // namespace qiro::host
