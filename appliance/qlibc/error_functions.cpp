// QLIBCErrGet, QLIBCErrorGetFile, QLIBCErrorGetLine: the error record, read without change.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"

#include <string>

using qiro::standin::ArgList;
using qiro::standin::PlatformCall;

namespace {

// A planned text must outlive the call, like the record's own.
const char* PlannedFile(const Json::Value& fault) {
    // One buffer per thread, so threads do not overwrite each other's text. The returned pointer
    // holds until the same thread plans another file name.
    static thread_local std::string planned;
    // A plan that is not a string, null included, makes the call return a null pointer.
    if (!fault.isString()) return nullptr;
    planned = fault.asString();
    return planned.c_str();
}

}  // namespace

extern "C" unsigned int QLIBCErrGet(void) {
    return PlatformCall(qiro::standin::Call::kQLIBCErrGet, [] { return ArgList({}); }, qiro::standin::FaultAsUInt,
                        [] { return qiro::standin::LastError().code; });
}

// The caller gets a pointer to text owned on this side, either the record's or the planned buffer,
// and must not free it.
extern "C" const char* QLIBCErrorGetFile(void) {
    return PlatformCall(qiro::standin::Call::kQLIBCErrorGetFile, [] { return ArgList({}); }, PlannedFile,
                        [] { return qiro::standin::LastError().file.c_str(); });
}

extern "C" int QLIBCErrorGetLine(void) {
    return PlatformCall(qiro::standin::Call::kQLIBCErrorGetLine, [] { return ArgList({}); }, qiro::standin::FaultAsInt,
                        [] { return qiro::standin::LastError().line; });
}
