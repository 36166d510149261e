#include "host/answer_output.h"

#include "host/host_codes.h"

#include "common/json_text.h"

namespace qiro::host {

std::string WriteJson(const Json::Value& value) {
    return qiro::common::JsonText(value, qiro::common::JsonLayout::kIndented);
}

int ExitStatusOf(const Answer& answer) {
    if (!answer.hostError) return answer.code == 0 ? kExitSuccess : kExitErrorAnswer;
    // Past the route the request ran, and the module's failure is an error answer.
    const HostCode* row = FindHostCode(answer.code);
    return row ? row->exitStatus : kExitHostFailure;
}

}  // namespace qiro::host
