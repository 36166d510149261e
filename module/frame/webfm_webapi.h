// Base of the file manager's web-API handlers: the frame of one request (identity switch,
// the handler's work, one answer to the host) and the file-creation mask put back afterwards.
#pragma once

#include "platform/webapi.h"

#include <json/value.h>

namespace Vostrel {

class FileWebAPI {
public:
    // Saves the file-creation mask last, once the object is otherwise ready.
    FileWebAPI(QIRO::APIRequest* request, QIRO::APIResponse* response);
    // Not virtual: a handler is always destroyed through its own complete type.
    ~FileWebAPI();
    FileWebAPI(const FileWebAPI&) = delete;
    FileWebAPI& operator=(const FileWebAPI&) = delete;

    // Switches to the logged-in user, runs Process, hands code and data to the host once.
    virtual void Run();
    virtual void Process() = 0;

    // Both take `data` over, leaving it null.
    void SetResponse(Json::Value& data);
    void SetError(int code, Json::Value& data);
    void SetError(int code);
    int GetError();
    // Hands the code and the data to the host, success and failure alike.
    void OutputResponse();
    // Fills `item` with "code" and "path"; nothing is parsed.
    void ParseFileError(const char* path, int code, Json::Value& item);
    // Fails with `error` and an array of one such item.
    void SetFileError(int error, const char* path, int code);
    // The file manager library's code for an errno value and two texts.
    int ParseErrnoToError(int error, const char* first, const char* second);

protected:
    unsigned int savedUmask;
    int errorCode;
    Json::Value responseData;
    QIRO::APIRequest* request;
    QIRO::APIResponse* response;
};

}  // namespace Vostrel
