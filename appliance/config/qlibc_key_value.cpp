// The system library's key="value" calls over the configuration files under the root.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/config/config_store.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <cstring>

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

// A missing file or key is "not set"; everything else that stops the read is a failure.
int LookUp(const char* file, const char* key, std::string* value) {
    if (!file || !key) return qiro::standin::BadArgument();
    std::string hostPath;
    if (!qiro::standin::ResolvePath(file, &hostPath)) return -1;
    return qiro::standin::ReadConfKey(hostPath, key, value);
}

}  // namespace

extern "C" int QLIBCFileGetKeyValue(const char* file, const char* key, char* buffer, int size,
                                    int flags) {
    auto args = [&] { return ArgList({TextArg(file), TextArg(key), size, flags}); };
    return PlatformCall(qiro::standin::Call::kQLIBCFileGetKeyValue, args, FaultAsInt, [&] {
        if (!buffer || size < 1) return qiro::standin::BadArgument();
        std::string value;
        const int found = LookUp(file, key, &value);
        if (found <= 0) return found;
        // Cut to the buffer, always NUL-terminated; the result counts the bytes written.
        const size_t copied = value.size() < static_cast<size_t>(size) ? value.size() : static_cast<size_t>(size) - 1;
        std::memcpy(buffer, value.data(), copied);
        buffer[copied] = '\0';
        return static_cast<int>(copied) + 1;
    });
}

extern "C" int QLIBCFileCheckKeyValue(const char* file, const char* key, const char* value,
                                      int flags) {
    auto args = [&] { return ArgList({TextArg(file), TextArg(key), TextArg(value), flags}); };
    return PlatformCall(qiro::standin::Call::kQLIBCFileCheckKeyValue, args, FaultAsInt, [&] {
        if (!value) return qiro::standin::BadArgument();
        std::string stored;
        const int found = LookUp(file, key, &stored);
        if (found < 0) return found;
        return found > 0 && stored == value ? 1 : 0;
    });
}

extern "C" int QLIBCINFOSetKeyValue(const char* key, const char* value) {
    auto args = [&] { return ArgList({TextArg(key), TextArg(value)}); };
    return PlatformCall(qiro::standin::Call::kQLIBCINFOSetKeyValue, args, FaultAsInt, [&] {
        if (!key || !value) return qiro::standin::BadArgument();
        std::string root;
        if (!qiro::standin::RootForCall(&root)) return -1;
        return qiro::standin::StoreConfKey(root, qiro::standin::kInfoConfPath, key, value) ? 0 : -1;
    });
}
