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

bool RootForCall(std::string* root, const char* file, int line) {
    *root = ApplianceRoot();
    if (!root->empty()) return true;
    RecordError(kErrNoRoot, ENOENT, file, line);
    return false;
}

bool PathUnder(const std::string& root, const char* appliancePath, std::string* out) {
    if (root.empty() || !appliancePath || appliancePath[0] != '/') return false;
    if (HasParentComponent(appliancePath)) return false;
    *out = root + appliancePath;
    return true;
}

bool ResolvePath(const char* appliancePath, std::string* out) {
    std::string root;
    if (!RootForCall(&root)) return false;
    if (!PathUnder(root, appliancePath, out)) {
        RecordError(kErrBadArgument, EINVAL);
        return false;
    }
    return true;
}

}  // namespace standin
