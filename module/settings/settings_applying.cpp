// "set": administrators only; every section applied in a fixed order, stopping at the first
// that fails. Nothing is rolled back.
#include "settings/settings_handler.h"

#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "settings/module_log.h"

#include <string>

namespace Vostrel {

namespace {

std::string DefaultLimitFailure() {
    return std::string("Failed to update default limit in ") + kInfoConfPath + " ";
}

// The default limit as its decimal text, or false when it lies outside what loading can report
// (0 to 4294967295). An integer is taken exactly; any other value goes through the integer
// conversion, which throws for a text.
bool DefaultLimitText(const Json::Value& value, std::string* text) {
    if (value.type() == Json::intValue || value.type() == Json::uintValue) {
        if (!value.isUInt()) return false;
        *text = std::to_string(value.asUInt());
        return true;
    }
    const int number = value.asInt();
    if (number < 0) return false;
    *text = std::to_string(number);
    return true;
}

}  // namespace

bool VostrelSettingHandler::ApplyData(Json::Value& data) {
    QIRO::QiroConf conf;
    const bool pgsqlRunning = QLIBServiceIsRunning("pgsql") != 0;

    const std::string user = request->GetLoginUserName();
    if (QLIBGroupIsAdminGroupMem(user.c_str(), 0) != 1) {
        SetError(407);
        return false;
    }

    const bool wasEnabled = TransferLogIsOn(conf, pgsqlRunning);
    const bool requested = request->GetParam("transfer_log_enable", Json::Value(false)).asBool();

    const bool unixPerm = request->GetParam("use_unix_default_perm", Json::Value(false)).asBool();
    if (QLIBCINFOSetKeyValue("webfm_use_unix_perm", unixPerm ? "yes" : "no") < 0)
        return FailWithLibraryError(kLineUnixPermissionWrite, UpdateFailure("webfm_use_unix_perm"));

    const bool listUsers = request->GetParam("enable_list_usergrp", Json::Value(false)).asBool();
    if (QLIBCINFOSetKeyValue("enable_list_usergrp", listUsers ? "yes" : "no") < 0)
        return FailWithLibraryError(kLineListUsersWrite, UpdateFailure("enable_list_usergrp"));

    if (!ApplyTransferLog(wasEnabled, requested)) return false;

    // Without mount support the mount rights are neither read nor written.
    if (IsYesIgnoringCase(conf.Info("supportmount", "")) && !ApplyMountData(data)) return false;

    if (!ApplyBandwidth()) return false;

    std::string defaultLimit;
    if (!DefaultLimitText(request->GetParam("sharing_default_limit", Json::Value(1000)), &defaultLimit)) {
        // Refused before any library call: there is no library failure to report.
        LogWithErrorRecord(kLineDefaultLimitWrite, DefaultLimitFailure(), LibraryError{0, "", 0});
        SetError(401);
        return false;
    }
    if (QLIBCINFOSetKeyValue("sharing_default_limit", defaultLimit.c_str()) < 0)
        return FailWithLibraryError(kLineDefaultLimitWrite, DefaultLimitFailure());

    if (!ApplyUserPrivilegeData(data)) {
        SetError(401);
        return false;
    }
    if (!ApplySharingLimit()) {
        SetError(401);
        return false;
    }
    return true;
}

}  // namespace Vostrel
