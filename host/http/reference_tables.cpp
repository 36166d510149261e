#include "host/http/reference_tables.h"

#include "host/host_codes.h"
#include "host/http/endpoints.h"

namespace qiro::host {

namespace {

std::string Joined(const std::vector<int>& numbers) {
    std::string joined;
    for (int number : numbers) joined += (joined.empty() ? "" : ", ") + std::to_string(number);
    return joined;
}

// "401: 9102; 403: 9104, 9110": each status with the codes the row answers with it.
std::string RefusalCell(const Endpoint& row) {
    std::string cell;
    const std::vector<int> codes = RefusalCodes(row);
    for (int status : RefusalStatuses(row)) {
        std::vector<int> ofStatus;
        for (int code : codes)
            if (HttpStatusOf(code) == status) ofStatus.push_back(code);
        cell += (cell.empty() ? "" : "; ") + std::to_string(status) + ": " + Joined(ofStatus);
    }
    return cell;
}

std::string SchemaCell(const char* schema, const char* otherwise) {
    return std::string("`") + (schema ? schema : otherwise) + "`";
}

}  // namespace

std::string EndpointReferenceTable() {
    std::string table =
        "| Request | Who may call it | What it does | Body | Answer | Refused with (status: codes) |\n"
        "|---|---|---|---|---|---|\n";
    for (const Endpoint& row : Endpoints())
        table += std::string("| `") + row.method + " " + row.path + "` | " + AuthRuleName(row.auth) +
                 " | " + row.description + " | " + (row.request.name ? SchemaCell(row.request.name, "") : "none") + " | " +
                 SchemaCell(row.answer.name, row.answerType) + " | " + RefusalCell(row) + " |\n";
    return table;
}

std::string HostCodeReferenceTable() {
    std::string table = "| Code | HTTP status | Exit status | Meaning |\n|---|---|---|---|\n";
    for (const HostCode& code : HostCodes())
        table += "| " + std::to_string(code.code) + " | " + std::to_string(code.httpStatus) + " | " +
                 std::to_string(code.exitStatus) + " | " + code.meaning + " |\n";
    return table;
}

}  // namespace qiro::host
