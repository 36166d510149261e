// QLIBCErrGet, QLIBCErrorGetFile, QLIBCErrorGetLine: the error record, read without change.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"

#include <string>

using standin::ArgList;
using standin::BoundaryCall;

extern "C" unsigned int QLIBCErrGet(void) {
    BoundaryCall call("QLIBCErrGet", [] { return ArgList({}); });
    if (const Json::Value* fault = call.Fault())
        return call.Return(static_cast<unsigned int>(fault->isUInt() ? fault->asUInt()
                                                                     : standin::FaultAsInt(*fault)));
    return call.Return(standin::LastError().code);
}

extern "C" const char* QLIBCErrorGetFile(void) {
    BoundaryCall call("QLIBCErrorGetFile", [] { return ArgList({}); });
    if (const Json::Value* fault = call.Fault()) {
        // A planned text must outlive the call, like the record's own.
        static thread_local std::string planned;
        if (!fault->isString()) return call.Return(static_cast<const char*>(nullptr));
        planned = fault->asString();
        return call.Return(planned.c_str());
    }
    return call.Return(standin::LastError().file.c_str());
}

extern "C" int QLIBCErrorGetLine(void) {
    BoundaryCall call("QLIBCErrorGetLine", [] { return ArgList({}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    return call.Return(standin::LastError().line);
}
