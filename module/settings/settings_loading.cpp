// "get": the settings record filled from the appliance's stores, in a fixed order.
#include "settings/settings_handler.h"

#include "platform/bandwidth.h"
#include "platform/qlib_service.h"
#include "settings/module_log.h"
#include "settings/unsigned_text.h"

#include <syslog.h>

#include <cstring>
#include <string>
#include <utility>

namespace Vostrel {

namespace {

constexpr int kKeyBufferSize = 64;

// A key of the main configuration as the keyed reads take it: the text, empty when unset.
struct KeyedValue {
    int result;  // the library's: negative failure, 0 unset, positive set
    std::string text;
};

KeyedValue ReadInfoKey(const char* key) {
    char buffer[kKeyBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    KeyedValue value;
    value.result = QLIBCFileGetKeyValue(kInfoConfPath, key, buffer, kKeyBufferSize, 0);
    if (value.result > 0) value.text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return value;
}

const char* SharingAllowWord(const KeyedValue& stored) {
    if (stored.result > 0 && stored.text == "per_user") return "per_user";
    if (stored.result > 0 && stored.text == "admin_only") return "admin";
    return "everyone";
}

const char* FileRequestAllowWord(const KeyedValue& stored) {
    if (stored.result > 0 && stored.text == "per_user") return "per_user";
    if (stored.result > 0 && stored.text == "all_user") return "everyone";
    return "admin";
}

const char* BandwidthModeWord(uint32_t mode) {
    if (mode == 1) return "bandwidth_enable";
    if (mode == 3) return "bandwidth_schedule";
    return "bandwidth_disable";
}

}  // namespace

bool VostrelSettingHandler::LoadData(Json::Value& record) {
    QIRO::QiroConf conf;
    const bool pgsqlRunning = QLIBServiceIsRunning("pgsql") != 0;
    // The privilege lists pass through here; each is moved into the record, not copied, since
    // the scratch value is cleared right after.
    Json::Value scratch;

    record["runpgsql"] = pgsqlRunning;
    record["transfer_log_enable"] = false;
    if (IsYesIgnoringCase(conf.Info("filebrowserxferlog", "")) && pgsqlRunning)
        record["transfer_log_enable"] = true;

    if (IsYesIgnoringCase(conf.Info("supportmount", "")) && !LoadMountData(record)) return false;

    record["use_unix_default_perm"] =
        QLIBCFileCheckKeyValue(kInfoConfPath, "webfm_use_unix_perm", "yes", 0) == 1;
    record["enable_list_usergrp"] =
        QLIBCFileCheckKeyValue(kInfoConfPath, "enable_list_usergrp", "yes", 0) == 1;

    // Each keyed read that fails ends the loading with its own line number.
    auto failed = [this](const KeyedValue& value, int line) {
        if (value.result >= 0) return false;
        syslog(LOG_ERR, "%s:%d LoadData: QLIBCFileGetKeyValue failed", kSettingsSource, line);
        SetError(401);
        return true;
    };

    const KeyedValue html = ReadInfoKey("FB_SHARING_HTML_SETTING");
    if (failed(html, 282)) return false;
    record["sharing_disable_html"] = html.text == "false" ? "false" : "true";

    const KeyedValue protocol = ReadInfoKey("FB_SHARING_TAVLIN_PROTOCOL");
    if (failed(protocol, 291)) return false;
    record["sharing_tavlin_protocol"] = protocol.text == "https" ? "true" : "false";

    const KeyedValue custom = ReadInfoKey("FB_SHARING_CUSTOM_SETTING");
    if (failed(custom, 300)) return false;
    record["enable_sharing_custom_setting"] = custom.text == "true" ? "true" : "false";

    const KeyedValue sharing = ReadInfoKey("FB_SHARING_SETTING");
    if (failed(sharing, 309)) return false;
    record["sharing_allow"] = SharingAllowWord(sharing);

    if (!LoadSharingPrivilege(QIRO::PROFILE_SHARING_USER, scratch)) return false;
    record["sharing_privilege"] = std::move(scratch);
    scratch.clear();
    if (!LoadSharingPrivilege(QIRO::PROFILE_SHARING_GROUP, scratch)) return false;
    record["sharing_group_privilege"] = std::move(scratch);

    const KeyedValue fileRequest = ReadInfoKey("FILE_REQUEST_SETTING");
    if (failed(fileRequest, 330)) return false;
    record["file_request_allow"] = FileRequestAllowWord(fileRequest);

    scratch.clear();
    if (!LoadSharingPrivilege(QIRO::PROFILE_FILE_REQUEST_USER, scratch)) return false;
    record["file_request_privilege"] = std::move(scratch);
    scratch.clear();
    if (!LoadSharingPrivilege(QIRO::PROFILE_FILE_REQUEST_GROUP, scratch)) return false;
    record["file_request_group_privilege"] = std::move(scratch);

    const KeyedValue defaultLimit = ReadInfoKey("sharing_default_limit");
    if (failed(defaultLimit, 352)) return false;
    record["sharing_default_limit"] =
        Json::Value(static_cast<Json::UInt>(UnsignedFromTextLikeStrtoul32(defaultLimit.text.c_str())));

    if (!LoadSharingLimit(record["link_limit"])) return false;

    BandwidthGlobalConf bandwidth;
    std::memset(&bandwidth, 0, sizeof(bandwidth));
    if (QIROBandwidthGlobalConfGet(1, &bandwidth) < 0) {
        const LibraryError error = FetchLibraryError();
        syslog(LOG_ERR, "%s:%d QIROBandwidthGlobalConfGet failed for Vostrel [0x%04X %s:%d]",
               kSettingsSource, 361, error.code, error.file, error.line);
        SetError(401);
        return false;
    }
    record["bandwidth_enable"] = BandwidthModeWord(bandwidth.mode);
    record["schedule_plan"] =
        std::string(bandwidth.schedulePlan, strnlen(bandwidth.schedulePlan, sizeof(bandwidth.schedulePlan)));
    return true;
}

}  // namespace Vostrel
