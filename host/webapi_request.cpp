// The host's request object. Every operation a module calls is a platform call: journaled,
// and answerable from the fault plan, like the appliance's own.
#include "platform/webapi.h"

#include "appliance/boundary/boundary.h"

#include <utility>

namespace QIRO {

template <typename T>
APIParameter<T>::APIParameter(bool invalid, T value) : invalid_(invalid), value_(std::move(value)) {}

template <typename T>
bool APIParameter<T>::IsInvalid() const {
    standin::BoundaryCall call("APIParameter::IsInvalid", [] { return Json::Value(Json::arrayValue); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsBool(*fault));
    return call.Return(invalid_);
}

template <typename T>
const T& APIParameter<T>::Get() const {
    // A reference into the parameter itself: there is nothing a fault could stand for.
    standin::BoundaryCall call("APIParameter::Get", [] { return Json::Value(Json::arrayValue); });
    return call.Return<const T&>(value_);
}

template class APIParameter<Json::Value>;

namespace {

Json::Value Args(std::initializer_list<Json::Value> values) {
    Json::Value args(Json::arrayValue);
    for (const Json::Value& v : values) args.append(v);
    return args;
}

Json::Value NoArgs() { return Json::Value(Json::arrayValue); }

}  // namespace

APIRequest::APIRequest(std::string api, int version, std::string method, std::string loginUser,
                       Json::Value params)
    : api_(std::move(api)),
      version_(version),
      method_(std::move(method)),
      loginUser_(std::move(loginUser)),
      params_(std::move(params)) {}

std::string APIRequest::GetAPIMethod() const {
    standin::BoundaryCall call("APIRequest::GetAPIMethod", NoArgs);
    if (const Json::Value* fault = call.Fault(); fault && fault->isString())
        return call.Return(fault->asString());
    return call.Return(method_);
}

std::string APIRequest::GetLoginUserName() const {
    standin::BoundaryCall call("APIRequest::GetLoginUserName", NoArgs);
    if (const Json::Value* fault = call.Fault(); fault && fault->isString())
        return call.Return(fault->asString());
    return call.Return(loginUser_);
}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& defaultValue) const {
    standin::BoundaryCall call("APIRequest::GetParam",
                               [&] { return Args({Json::Value(name), defaultValue}); });
    // A rule's result is the value the host delivers: the way to hand a module any JSON.
    if (const Json::Value* fault = call.Fault()) return call.Return(*fault);
    if (params_.isObject() && params_.isMember(name)) return call.Return(params_[name]);
    return call.Return(defaultValue);
}

APIParameter<Json::Value> APIRequest::GetAndCheckArray(const std::string& name,
                                                       PARAM_NECESSITY necessity,
                                                       Validator validator) const {
    standin::BoundaryCall call("APIRequest::GetAndCheckArray", [&] {
        return Args({Json::Value(name), Json::Value(static_cast<int>(necessity)),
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
