#include "host/answer_output.h"

#include "host/host_errors.h"

#include <json/writer.h>

namespace qirohost {

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

int ExitStatusOf(const Answer& answer) {
    if (!answer.hostError) return answer.code == 0 ? kExitSuccess : kExitErrorAnswer;
    // Past the route the request ran, and the module's failure is an error answer.
    return answer.code == kHostModuleException || answer.code == kHostNoAnswer ? kExitErrorAnswer
                                                                                : kExitHostFailure;
}

}  // namespace qirohost
