// The web-API host's request and response objects, as a module sees them.
// The host owns both; a module only holds pointers to them for one request.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::host {
class ResponseReader;  // the host's runner
}  // namespace qiro::host

namespace QIRO {

// A request parameter that the host has checked for its expected form.
template <typename T>
class APIParameter {
public:
    APIParameter(bool invalid, T value);

    // True when the host could not deliver the parameter in the expected form;
    // Get() must not be used then.
    bool IsInvalid() const;
    const T& Get() const;

private:
    bool invalid_;
    T value_;
};

extern template class APIParameter<Json::Value>;

class APIRequest {
public:
    // PARAM_OPTIONAL: an absent parameter is valid and reads as null.
    // PARAM_REQUIRED: an absent parameter is invalid.
    enum PARAM_NECESSITY { PARAM_OPTIONAL = 0, PARAM_REQUIRED = 1 };
    using Validator = bool (*)(const Json::Value&);

    APIRequest(std::string method, std::string loginUser, Json::Value params);

    std::string GetAPIMethod() const;
    std::string GetLoginUserName() const;

    // The parameter's value, or a copy of `defaultValue` when the request lacks it.
    Json::Value GetParam(const std::string& name, const Json::Value& defaultValue) const;

    // The parameter as an array; invalid when present but not an array, when absent under
    // PARAM_REQUIRED, or when `validator` (if given) refuses it.
    APIParameter<Json::Value> GetAndCheckArray(const std::string& name,
                                               PARAM_NECESSITY necessity,
                                               Validator validator) const;

private:
    std::string method_;
    std::string loginUser_;
    Json::Value params_;
};

class APIResponse {
public:
    // Code 0: success with `data` as the result; any other code is the request's error,
    // with `data` as its detail. A module calls it once per request.
    void SetError(int code, const Json::Value& data);

private:
    // What the module answered is the host's to read, not another module's.
    friend class qiro::host::ResponseReader;

    bool answered_ = false;
    int code_ = 0;
    Json::Value data_;
};

}  // namespace QIRO
