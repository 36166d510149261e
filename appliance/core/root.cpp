#include "appliance/core/root.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/store_files.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qiro::standin {

namespace {

// True when some component of `path` is "..": such a path could leave the root.
bool HasParentComponent(const char* path) {
    const char* p = path;
    while (*p) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end && *end != '/') ++end;
        // The length test lets through names that merely begin with two dots: "/a/..b" passes,
        // "/a/../b" does not.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = end;
    }
    return false;
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (begin <= path.size()) {
        std::string::size_type end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        // Empty parts are dropped, so "//a/b/" gives a and b.
        if (end > begin) parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

std::string Joined(const std::string& folder, const std::string& name) {
    // The top folder already ends in a slash; without this case "/" and "a" would give "//a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool Refuse(std::string* why, const std::string& message) {
    *why = message;
    return false;
}

}  // namespace

bool ResolveRoot(const std::string& given, bool mayBeMissing, std::string* real,
                 std::string* why) {
    if (given.empty()) return Refuse(why, "no root folder given");
    std::string path = given;
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here)) return Refuse(why, "the working folder cannot be read");
        path = Joined(here, path);
    }
    // Component by component: the existing part is resolved by the system (links included),
    // and a part that does not exist yet holds no link, so its ".." is taken as written.
    std::string resolved = "/";
    std::vector<std::string> missing;
    for (const std::string& part : Components(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // For "/r/x/../y" where only /r exists, x goes into missing, ".." takes it out again,
            // and y is then looked up under /r. With nothing missing, resolved holds no link, so
            // cutting its last part gives the real parent.
            if (missing.empty())
                resolved = ParentFolder(resolved);
            else
                missing.pop_back();
            continue;
        }
        // Nothing can exist below a missing folder, so the system is not asked.
        if (!missing.empty()) {
            missing.push_back(part);
            continue;
        }
        char found[PATH_MAX];
        if (::realpath(Joined(resolved, part).c_str(), found)) {
            resolved = found;
        } else if (errno == ENOENT && mayBeMissing) {
            missing.push_back(part);
        } else {
            return Refuse(why, "the root folder " + given + " cannot be resolved: " + std::strerror(errno));
        }
    }
    for (const std::string& part : missing) resolved = Joined(resolved, part);
    // Tested after resolving, so that "/usr/.." or a link to the top folder is refused as well as
    // a plain "/".
    if (resolved == "/")
        return Refuse(why, "the root " + given + " is the machine's own top folder \"/\"");
    *real = resolved;
    return true;
}

namespace {

// The last root that resolved, by the QIRO_ROOT text that named it. A root cannot move while
// the process runs, so an absolute name is resolved once; a relative one depends on the
// working folder and is resolved each time.
struct ResolvedRoot {
    std::mutex mutex;
    std::string given;
    std::string real;
    unsigned long request = 0;  // the open request that was given `real`; 0: none
};

ResolvedRoot& LastRoot() {
    static ResolvedRoot* last = new ResolvedRoot;  // never destroyed: calls at exit use it
    return *last;
}

}  // namespace

std::string ApplianceRoot() {
    // Within one request the root it was given stands: the environment is read once per
    // request, not once for each platform call.
    const unsigned long request = OpenRequest();
    ResolvedRoot& last = LastRoot();
    if (request != 0) {
        std::lock_guard<std::mutex> hold(last.mutex);
        if (last.request == request && !last.real.empty()) return last.real;
    }
    const char* value = std::getenv("QIRO_ROOT");
    if (!value) return std::string();
    const bool absolute = value[0] == '/';
    if (absolute) {
        std::lock_guard<std::mutex> hold(last.mutex);
        if (!last.real.empty() && last.given == value) {
            last.request = request;
            return last.real;
        }
    }
    std::string real, why;
    const int savedErrno = errno;
    const bool usable = ResolveRoot(value, false, &real, &why);
    errno = savedErrno;
    if (!usable) return std::string();
    if (absolute) {
        std::lock_guard<std::mutex> hold(last.mutex);
        last.given = value;
        last.real = real;
        last.request = request;
    }
    return real;
}

bool RootForCall(std::string* root, const char* file, int line) {
    *root = ApplianceRoot();
    if (!root->empty()) return true;
    RecordError(kErrNoRoot, ENOENT, file, line);
    return false;
}

bool PathUnder(const std::string& root, const char* appliancePath, std::string* out) {
    // With an empty root the join would give the bare appliance path, which names a file of the
    // real system.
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

}  // namespace qiro::standin
