// Per-user limits on sharing links: listed with each user's name, and handed back to the store.
#include "settings/settings_handler.h"

#include "platform/qlib_user.h"
#include "settings/module_log.h"

#include <cstring>

namespace Vostrel {

namespace {

constexpr int kNameBufferSize = 492;

// The user's name from the user database, or false when the user or the name is not there.
bool LookUpUserName(unsigned int uid, std::string* name) {
    QIRO_USER* user = nullptr;
    if (QIROUserGetByUID(uid, &user) < 0 || !user) return false;
    char buffer[kNameBufferSize];
    buffer[0] = '\0';
    const int result = QLIBUserRealNameGet(user->uid, buffer, kNameBufferSize);
    QIROUserFree(user);
    if (result < 0) return false;
    name->assign(buffer, strnlen(buffer, sizeof(buffer)));
    return true;
}

}  // namespace

bool VostrelSettingHandler::LoadSharingLimit(Json::Value& list) {
    list = Json::Value(Json::arrayValue);
    std::map<unsigned int, int> limits;
    if (!QIRO::SharingLinkUtils::GetSharingLimit(limits))
        return FailWithLibraryError(kLineLimitListRead, "GetSharingLimit failed ");
    for (const auto& [uid, limit] : limits) {
        auto cached = userNameCache.find(uid);
        if (cached == userNameCache.end()) {
            std::string name;
            if (!LookUpUserName(uid, &name)) continue;
            cached = userNameCache.emplace(uid, std::move(name)).first;
        }
        Json::Value item(Json::objectValue);
        item[Json::StaticString("uid")] = Json::Value(static_cast<Json::UInt>(uid));
        item[Json::StaticString("limit")] = Json::Value(limit);
        item[Json::StaticString("name")] = cached->second;
        list.append(std::move(item));
    }
    return true;
}

bool VostrelSettingHandler::ApplySharingLimit() {
    const QIRO::APIParameter<Json::Value> parameter = request->GetAndCheckArray(
        "link_limit", QIRO::APIRequest::PARAM_OPTIONAL, nullptr);
    if (parameter.IsInvalid()) return false;
    return QIRO::SharingLinkUtils::SetSharingLimit(parameter.Get());
}

}  // namespace Vostrel
