// QLIBCErrGet, QLIBCErrorGetFile, QLIBCErrorGetLine: the error record, read without change.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"

#include <string>

using standin::ArgList;
using standin::PlatformCall;

namespace {

// A planned text must outlive the call, like the record's own.
const char* PlannedFile(const Json::Value& fault) {
    static thread_local std::string planned;
    if (!fault.isString()) return nullptr;
    planned = fault.asString();
    return planned.c_str();
}

}  // namespace

extern "C" unsigned int QLIBCErrGet(void) {
    return PlatformCall(standin::Call::kQLIBCErrGet, [] { return ArgList({}); }, standin::FaultAsUInt,
                        [] { return standin::LastError().code; });
}

extern "C" const char* QLIBCErrorGetFile(void) {
    return PlatformCall(standin::Call::kQLIBCErrorGetFile, [] { return ArgList({}); }, PlannedFile,
                        [] { return standin::LastError().file.c_str(); });
}

extern "C" int QLIBCErrorGetLine(void) {
    return PlatformCall(standin::Call::kQLIBCErrorGetLine, [] { return ArgList({}); }, standin::FaultAsInt,
                        [] { return standin::LastError().line; });
}
