// "set": administrators only; every section applied in a fixed order, stopping at the first
// that fails. Nothing is rolled back.
#include "settings/settings_handler.h"

#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "settings/module_log.h"

#include <syslog.h>

#include <string>

namespace Vostrel {

namespace {

void LogUpdateFailure(int line, const char* key) {
    const LibraryError error = FetchLibraryError();
    syslog(LOG_ERR, "%s:%d Failed to update %s in %s [0x%04X %s:%d]", kSettingsSource, line, key,
           kInfoConfPath, error.code, error.file, error.line);
}

void LogDefaultLimitFailure(const LibraryError& error) {
    syslog(LOG_ERR, "%s:%d Failed to update default limit in %s [0x%04X %s:%d]", kSettingsSource, 534,
           kInfoConfPath, error.code, error.file, error.line);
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

    // The log's state before the request, by the rule loading reports it with.
    const bool wasEnabled = IsYesIgnoringCase(conf.Info("filebrowserxferlog", "")) && pgsqlRunning;
    const bool requested = request->GetParam("transfer_log_enable", Json::Value(false)).asBool();

    const bool unixPerm = request->GetParam("use_unix_default_perm", Json::Value(false)).asBool();
    if (QLIBCINFOSetKeyValue("webfm_use_unix_perm", unixPerm ? "yes" : "no") < 0) {
        LogUpdateFailure(449, "webfm_use_unix_perm");
        SetError(401);
        return false;
    }

    const bool listUsers = request->GetParam("enable_list_usergrp", Json::Value(false)).asBool();
    if (QLIBCINFOSetKeyValue("enable_list_usergrp", listUsers ? "yes" : "no") < 0) {
        LogUpdateFailure(456, "enable_list_usergrp");
        SetError(401);
        return false;
    }

    if (!ApplyTransferLog(wasEnabled, requested)) return false;

    // Without mount support the mount rights are neither read nor written.
    if (IsYesIgnoringCase(conf.Info("supportmount", "")) && !ApplyMountData(data)) return false;

    if (!ApplyBandwidth()) return false;

    std::string defaultLimit;
    if (!DefaultLimitText(request->GetParam("sharing_default_limit", Json::Value(1000)), &defaultLimit)) {
        // Refused before any library call: there is no library failure to report.
        LogDefaultLimitFailure(LibraryError{0, "", 0});
        SetError(401);
        return false;
    }
    if (QLIBCINFOSetKeyValue("sharing_default_limit", defaultLimit.c_str()) < 0) {
        LogDefaultLimitFailure(FetchLibraryError());
        SetError(401);
        return false;
    }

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
