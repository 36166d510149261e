#include "appliance/core/root.h"

#include "appliance/boundary/error_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

// True when some component of `path` is "..": such a path could leave the root.
bool HasParentComponent(const char* path) {
    const char* p = path;
    while (*p) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end && *end != '/') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = end;
    }
    return false;
}

}  // namespace

std::string ApplianceRoot() {
    const char* value = std::getenv("QIRO_ROOT");
    if (!value) return std::string();
    std::string root(value);
    // Trailing slashes add nothing; a root of "/" alone is no root at all (it is the real system).
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

bool PathUnder(const std::string& root, const char* appliancePath, std::string* out) {
    if (root.empty() || !appliancePath || appliancePath[0] != '/') return false;
    if (HasParentComponent(appliancePath)) return false;
    *out = root + appliancePath;
    return true;
}

bool ResolvePath(const char* appliancePath, std::string* out) {
    const std::string root = ApplianceRoot();
    if (root.empty()) {
        RecordError(kErrNoRoot, ENOENT);
        return false;
    }
    if (!PathUnder(root, appliancePath, out)) {
        RecordError(kErrBadArgument, EINVAL);
        return false;
    }
    return true;
}

}  // namespace standin
