#include "host/answer_output.h"

#include "host/host_errors.h"

#include "appliance/standin.h"

namespace qirohost {

std::string WriteJson(const Json::Value& value) {
    return standin::JsonText(value, standin::JsonLayout::kIndented);
}

int ExitStatusOf(const Answer& answer) {
    if (!answer.hostError) return answer.code == 0 ? kExitSuccess : kExitErrorAnswer;
    // Past the route the request ran, and the module's failure is an error answer.
    return answer.code == kHostModuleException || answer.code == kHostNoAnswer ? kExitErrorAnswer
                                                                                : kExitHostFailure;
}

}  // namespace qirohost
