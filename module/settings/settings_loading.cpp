// "get": the settings record filled from the appliance's stores, in a fixed order.
#include "settings/settings_handler.h"

#include "platform/qlib_service.h"
#include "settings/module_log.h"
#include "settings/unsigned_text.h"

#include <syslog.h>

#include <cstring>

namespace Vostrel {

namespace {

constexpr int kKeyBufferSize = 64;

}  // namespace

bool VostrelSettingHandler::LoadInfoKey(const char* key, int line, KeyedValue& value) {
    char buffer[kKeyBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    value.result = QLIBCFileGetKeyValue(kInfoConfPath, key, buffer, kKeyBufferSize, 0);
    value.text.clear();
    // A result of 0 means the key is not set: the text stays empty and the load still succeeds. A
    // value longer than 63 bytes arrives cut to that length.
    if (value.result > 0) value.text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    if (value.result >= 0) return true;
    syslog(LOG_ERR, "%s:%d LoadData: QLIBCFileGetKeyValue failed", kSettingsSource, line);
    SetError(401);
    return false;
}

bool VostrelSettingHandler::LoadData(Json::Value& record) {
    QIRO::QiroConf conf;
    const bool pgsqlRunning = QLIBServiceIsRunning("pgsql") != 0;

    record["runpgsql"] = pgsqlRunning;
    LoadTransferLog(conf, pgsqlRunning, record);

    if (IsYesIgnoringCase(conf.Info("supportmount", "")) && !LoadMountData(record)) return false;

    record["use_unix_default_perm"] =
        QLIBCFileCheckKeyValue(kInfoConfPath, "webfm_use_unix_perm", "yes", 0) == 1;
    record["enable_list_usergrp"] =
        QLIBCFileCheckKeyValue(kInfoConfPath, "enable_list_usergrp", "yes", 0) == 1;

    if (!LoadUserPrivilegeData(record)) return false;

    KeyedValue defaultLimit;
    if (!LoadInfoKey("sharing_default_limit", kLineDefaultLimitRead, defaultLimit)) return false;
    record["sharing_default_limit"] =
        Json::Value(static_cast<Json::UInt>(UnsignedFromTextLikeStrtoul32(defaultLimit.text.c_str())));

    if (!LoadSharingLimit(record["link_limit"])) return false;
    return LoadBandwidth(record);
}

}  // namespace Vostrel
