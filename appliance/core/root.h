// The appliance's root folder: every appliance path lives under it.
#pragma once

#include <string>

namespace qiro::standin {

// The real path of the folder that `given` names (relative to the working folder): no
// symbolic link, "." or ".." left in it. With `mayBeMissing` (init, which creates the root),
// the part that does not exist yet is taken as written. False, with `why` set, when `given`
// is empty, does not exist (without `mayBeMissing`), or resolves to the machine's own top
// folder "/": the appliance is never laid over the real system.
bool ResolveRoot(const std::string& given, bool mayBeMissing, std::string* real,
                 std::string* why);

// The real path of the root named by QIRO_ROOT, or empty when none is set or it cannot be
// used (see ResolveRoot). An absolute name is resolved once per process and kept while
// QIRO_ROOT names it; a name that cannot be used is tried again on the next call.
std::string ApplianceRoot();

// ApplianceRoot() for a platform call: false, with kErrNoRoot recorded (errno ENOENT) at the
// caller's place, when there is none.
bool RootForCall(std::string* root, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());

// `appliancePath` (absolute, as the appliance names it) under `root`. False when `root` is
// empty or the path is not absolute or holds a ".." component.
bool PathUnder(const std::string& root, const char* appliancePath, std::string* out);

// The same under ApplianceRoot(), setting the error record on failure.
bool ResolvePath(const char* appliancePath, std::string* out);

}  // namespace qiro::standin
