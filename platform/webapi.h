// The web-API host's request and response objects, as a module sees them.
// The host owns both; a module only holds pointers to them for one request.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>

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

    APIRequest(std::string api, int version, std::string method, std::string loginUser,
               Json::Value params);

    std::string GetAPIMethod() const;
    std::string GetLoginUserName() const;

    // The parameter's value, or a copy of `defaultValue` when the request lacks it.
    Json::Value GetParam(const std::string& name, const Json::Value& defaultValue) const;

    // The parameter as an array; invalid when present but not an array, when absent under
    // PARAM_REQUIRED, or when `validator` (if given) refuses it.
    APIParameter<Json::Value> GetAndCheckArray(const std::string& name,
                                               PARAM_NECESSITY necessity,
                                               Validator validator) const;

    // Host side: what the host dispatches on.
    const std::string& ApiName() const { return api_; }
    int ApiVersion() const { return version_; }
    const std::string& Method() const { return method_; }

private:
    std::string api_;
    int version_;
    std::string method_;
    std::string loginUser_;
    Json::Value params_;
};

class APIResponse {
public:
    // Code 0: success with `data` as the result; any other code is the request's error,
    // with `data` as its detail. A module calls it once per request.
    void SetError(int code, const Json::Value& data);

    // Host side: what the module answered.
    bool Answered() const { return answered_; }
    int Code() const { return code_; }
    const Json::Value& Data() const { return data_; }
    // Moves the data out: a whole settings record need not be copied once more.
    Json::Value TakeData() { return std::move(data_); }

private:
    bool answered_ = false;
    int code_ = 0;
    Json::Value data_;
};

}  // namespace QIRO
