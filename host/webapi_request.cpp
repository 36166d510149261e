// The host's request object. Every operation a module calls is a platform call: journaled,
// and answerable from the fault plan, like the appliance's own.
#include "platform/webapi.h"

#include "appliance/boundary/boundary.h"

#include <utility>

using qiro::standin::ArgList;
using qiro::standin::PlatformCall;

namespace QIRO {

template <typename T>
APIParameter<T>::APIParameter(bool invalid, T value) : invalid_(invalid), value_(std::move(value)) {}

template <typename T>
bool APIParameter<T>::IsInvalid() const {
    return PlatformCall(qiro::standin::Call::kAPIParameterIsInvalid, [] { return ArgList({}); }, qiro::standin::FaultAsBool,
                        [this] { return invalid_; });
}

template <typename T>
const T& APIParameter<T>::Get() const {
    // A reference into the parameter itself: there is nothing a fault could stand for.
    qiro::standin::BoundaryCall call(qiro::standin::Call::kAPIParameterGet, [] { return ArgList({}); });
    return call.Return<const T&>(value_);
}

template class APIParameter<Json::Value>;

APIRequest::APIRequest(std::string method, std::string loginUser, Json::Value params)
    : method_(std::move(method)),
      loginUser_(std::move(loginUser)),
      params_(std::move(params)) {}

namespace {

// A text the request holds, or the text a rule answers in its place (any other result leaves
// the request's own).
std::string RequestText(qiro::standin::Call call, const std::string& text) {
    auto fromFault = [&](const Json::Value& fault) { return fault.isString() ? fault.asString() : text; };
    return PlatformCall(call, [] { return ArgList({}); }, fromFault, [&] { return text; });
}

}  // namespace

std::string APIRequest::GetAPIMethod() const { return RequestText(qiro::standin::Call::kAPIRequestGetAPIMethod, method_); }

std::string APIRequest::GetLoginUserName() const {
    return RequestText(qiro::standin::Call::kAPIRequestGetLoginUserName, loginUser_);
}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& defaultValue) const {
    auto args = [&] { return ArgList({Json::Value(name), defaultValue}); };
    // A rule's result is the value the host delivers: the way to hand a module any JSON.
    auto fromFault = [](const Json::Value& fault) { return fault; };
    return PlatformCall(qiro::standin::Call::kAPIRequestGetParam, args, fromFault, [&] {
        return params_.isObject() && params_.isMember(name) ? params_[name] : defaultValue;
    });
}

APIParameter<Json::Value> APIRequest::GetAndCheckArray(const std::string& name,
                                                       PARAM_NECESSITY necessity,
                                                       Validator validator) const {
    qiro::standin::BoundaryCall call(qiro::standin::Call::kAPIRequestGetAndCheckArray, [&] {
        return ArgList({Json::Value(name), Json::Value(static_cast<int>(necessity)),
                        validator ? Json::Value(true) : Json::Value()});
    });
    bool invalid = false;
    Json::Value value;
    if (const Json::Value* fault = call.Fault()) {
        // The rule's result is the delivered array; anything else is an invalid parameter.
        invalid = !fault->isArray();
        value = invalid ? Json::Value() : *fault;
    } else if (!params_.isObject() || !params_.isMember(name)) {
        invalid = necessity != PARAM_OPTIONAL;
    } else {
        value = params_[name];
        invalid = !value.isArray() || (validator && !validator(value));
        if (invalid) value = Json::Value();
    }
    Json::Value journaled(Json::objectValue);
    journaled["invalid"] = invalid;
    journaled["value"] = value;
    call.Return(journaled);
    return APIParameter<Json::Value>(invalid, value);
}

}  // namespace QIRO
