/*
 * Answers both settings views by passing the path's name and the asking user to ExplainSettings,
 * told apart only by ViewKind, and turning its Answer into JSON.
 */
#include "host/http/settings_view_endpoint.h"

#include "host/host_codes.h"
#include "host/http_errors.h"
#include "host/http/responses.h"
#include "host/settings_view/settings_explain.h"

namespace qiro::host {

namespace {

HttpAnswer Served(const Answer& answer) {
    // The code picks the HTTP status only when hostError is set; without it the reply is 200
    // whatever the code.
    return JsonAnswer(answer.hostError ? HttpStatusOf(answer.code) : 200, AnswerDocument(answer));
}

}  // namespace

HttpAnswer ShowUserSettingsView(const HttpRequest& request, ServerContext& context) {
    const std::string name = request.pathName;
    // Opened anew for each request and owned here, so it outlives the ExplainSettings call that
    // borrows it.
    const std::unique_ptr<UserDirectory> directory = seams::ApplianceUserDirectory();
    return Served(ExplainSettings(*context.modules, *directory, ViewKind::kUser, name, request.user));
}

HttpAnswer ShowGroupSettingsView(const HttpRequest& request, ServerContext& context) {
    const std::string name = request.pathName;
    const std::unique_ptr<UserDirectory> directory = seams::ApplianceUserDirectory();
    return Served(ExplainSettings(*context.modules, *directory, ViewKind::kGroup, name, request.user));
}

}  // namespace qiro::host
