#include "platform/webapi.h"

#include "appliance/boundary/boundary.h"

namespace QIRO {

void APIResponse::SetError(int code, const Json::Value& data) {
    standin::BoundaryCall call("APIResponse::SetError", [&] {
        Json::Value args(Json::arrayValue);
        args.append(code);
        args.append(data);
        return args;
    });
    // A faulted answer is lost, as when the host drops it: the host then reports no answer.
    if (call.Fault()) return call.ReturnNothing();
    answered_ = true;
    code_ = code;
    data_ = data;
    call.ReturnNothing();
}

}  // namespace QIRO
