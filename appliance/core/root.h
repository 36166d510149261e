// The appliance's root folder: every appliance path lives under it.
#pragma once

#include <string>

namespace standin {

// The root named by QIRO_ROOT, or empty when none is set.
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

}  // namespace standin
