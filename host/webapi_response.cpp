#include "platform/webapi.h"

#include "appliance/boundary/boundary.h"

namespace QIRO {

void APIResponse::SetError(int code, const Json::Value& data) {
    // A faulted answer is lost, as when the host drops it: the host then reports no answer.
    qiro::standin::SkippableCall(qiro::standin::Call::kAPIResponseSetError, [&] { return qiro::standin::ArgList({code, data}); }, [&] {
        answered_ = true;
        code_ = code;
        data_ = data;
    });
}

}  // namespace QIRO
