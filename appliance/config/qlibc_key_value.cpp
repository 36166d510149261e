// The system library's key="value" calls over the configuration files under the root.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/config/config_store.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <cerrno>
#include <cstring>

using standin::ArgList;
using standin::BoundaryCall;
using standin::TextArg;

namespace {

// A missing file or key is "not set"; everything else that stops the read is a failure.
int LookUp(const char* file, const char* key, std::string* value) {
    if (!file || !key) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return -1;
    }
    std::string hostPath;
    if (!standin::ResolvePath(file, &hostPath)) return -1;
    return standin::ReadConfKey(hostPath, key, value);
}

}  // namespace

extern "C" int QLIBCFileGetKeyValue(const char* file, const char* key, char* buffer, int size,
                                    int flags) {
    BoundaryCall call("QLIBCFileGetKeyValue",
                      [&] { return ArgList({TextArg(file), TextArg(key), size, flags}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!buffer || size < 1) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    std::string value;
    const int found = LookUp(file, key, &value);
    if (found <= 0) return call.Return(found);
    // Cut to the buffer, always NUL-terminated; the result counts the bytes written.
    const size_t copied = value.size() < static_cast<size_t>(size) ? value.size() : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return call.Return(static_cast<int>(copied) + 1);
}

extern "C" int QLIBCFileCheckKeyValue(const char* file, const char* key, const char* value,
                                      int flags) {
    BoundaryCall call("QLIBCFileCheckKeyValue", [&] {
        return ArgList({TextArg(file), TextArg(key), TextArg(value), flags});
    });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!value) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    std::string stored;
    const int found = LookUp(file, key, &stored);
    if (found < 0) return call.Return(found);
    return call.Return(found > 0 && stored == value ? 1 : 0);
}

extern "C" int QLIBCINFOSetKeyValue(const char* key, const char* value) {
    BoundaryCall call("QLIBCINFOSetKeyValue",
                      [&] { return ArgList({TextArg(key), TextArg(value)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!key || !value) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    std::string root;
    if (!standin::RootForCall(&root)) return call.Return(-1);
    return call.Return(standin::StoreConfKey(root, standin::kInfoConfPath, key, value) ? 0 : -1);
}
