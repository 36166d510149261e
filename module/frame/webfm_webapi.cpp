#include "frame/webfm_webapi.h"

#include "platform/wfm_lib.h"

#include <syslog.h>

#include <string>
#include <utility>

namespace Vostrel {

namespace {
constexpr const char* kSourceName = "webfm_webapi";
}

FileWebAPI::FileWebAPI(QIRO::APIRequest* request, QIRO::APIResponse* response)
    : savedUmask(0), errorCode(0), responseData(), request(request), response(response) {
    savedUmask = WfmLibUmask();
}

FileWebAPI::~FileWebAPI() { WfmLibRestoreUmask(savedUmask); }

// A failed identity switch skips Process, so no handler work runs under the wrong user, yet the
// host still gets its answer.
void FileWebAPI::Run() {
    const std::string user = request->GetLoginUserName();
    if (WfmLibUGIDSet(0, user.c_str()) < 0) {
        // A failure the library gives no code for is still a failure.
        const int code = WfmLibGetErr();
        SetError(code != 0 ? code : 401);
        syslog(LOG_ERR, "%s:%d Failed to set UGID, %m", kSourceName, 54);
        OutputResponse();
        return;
    }
    Process();
    OutputResponse();
}

// The handler hands its data over and does not read it again: a copy of a record with
// 100,000 limits would cost about as much as building it.
void FileWebAPI::SetResponse(Json::Value& data) {
    responseData = std::move(data);
    errorCode = 0;
}

void FileWebAPI::SetError(int code, Json::Value& data) {
    responseData = std::move(data);
    errorCode = code;
}

// Passes a null value on, so data left by an earlier setter is dropped.
void FileWebAPI::SetError(int code) {
    Json::Value none;
    SetError(code, none);
}

int FileWebAPI::GetError() { return errorCode; }

void FileWebAPI::OutputResponse() { response->SetError(errorCode, responseData); }

void FileWebAPI::ParseFileError(const char* path, int code, Json::Value& item) {
    item["code"] = code;
    item["path"] = path;
}

void FileWebAPI::SetFileError(int error, const char* path, int code) {
    Json::Value errors(Json::arrayValue);
    Json::Value item;
    ParseFileError(path, code, item);
    errors.append(item);
    SetError(error, errors);
}

int FileWebAPI::ParseErrnoToError(int error, const char* first, const char* second) {
    return WfmParseErrnoToError(error, first, second);
}

}  // namespace Vostrel
