#include "host/http/settings_view_endpoint.h"

#include "host/host_codes.h"
#include "host/http_errors.h"
#include "host/http/responses.h"
#include "host/settings_view/settings_explain.h"

namespace qirohost {

namespace {

constexpr const char* kSuffix = "/settings-view";

// The {name} segment of "/api/users/{name}/settings-view" after `prefix`.
std::string NameInPath(const std::string& path, const std::string& prefix) {
    const std::string suffix = kSuffix;
    if (path.size() <= prefix.size() + suffix.size()) return "";
    return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

HttpAnswer Served(const Answer& answer) {
    return JsonAnswer(answer.hostError ? HttpStatusOf(answer.code) : 200, AnswerDocument(answer));
}

}  // namespace

HttpAnswer ShowUserSettingsView(const HttpRequest& request, ServerContext& context) {
    const std::string name = NameInPath(request.path, "/api/users/");
    const std::unique_ptr<UserDirectory> directory = seams::ApplianceUserDirectory();
    return Served(ExplainSettings(*context.modules, *directory, ViewKind::kUser, name, request.user));
}

HttpAnswer ShowGroupSettingsView(const HttpRequest& request, ServerContext& context) {
    const std::string name = NameInPath(request.path, "/api/groups/");
    const std::unique_ptr<UserDirectory> directory = seams::ApplianceUserDirectory();
    return Served(ExplainSettings(*context.modules, *directory, ViewKind::kGroup, name, request.user));
}

}  // namespace qirohost
