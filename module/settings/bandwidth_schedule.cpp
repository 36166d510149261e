// The file manager's bandwidth mode and schedule, and the components told of a change.
#include "settings/settings_handler.h"

#include "platform/bandwidth.h"
#include "platform/qlib_service.h"
#include "settings/module_log.h"
#include "settings/utf8_text.h"

#include <syslog.h>

#include <cstring>
#include <string>

namespace Vostrel {

namespace {

constexpr int kVostrelBandwidthType = 1;
constexpr size_t kPlanLimit = sizeof(BandwidthGlobalConf::schedulePlan) - 1;

// One component that follows a bandwidth configuration.
struct BandwidthReloadEntry {
    int type;                  // one bit per kind of file service; 0: told of every change
    const char* services[8];   // reloaded in order, up to the first empty slot
    int (*hook)(void);         // makes the component take up the change
    int marked;
};

uint32_t RequestedMode(const std::string& word) {
    if (strcasecmp(word.c_str(), "bandwidth_enable") == 0) return 1;
    if (strcasecmp(word.c_str(), "bandwidth_schedule") == 0) return 3;
    return 2;
}

bool StoredPlanEquals(const BandwidthGlobalConf& record, const std::string& plan) {
    const size_t length = strnlen(record.schedulePlan, sizeof(record.schedulePlan));
    return plan.size() == length && std::memcmp(record.schedulePlan, plan.data(), length) == 0;
}

void StorePlan(BandwidthGlobalConf& record, const std::string& plan) {
    const size_t length = Utf8CutLength(plan, kPlanLimit);
    std::memcpy(record.schedulePlan, plan.data(), length);
    record.schedulePlan[length] = '\0';
}

// The table is made afresh for every change, so that no mark outlives it.
void NotifyBandwidthChange(int changedType) {
    BandwidthReloadEntry table[] = {
        {0, {}, QIROBandwidthHupSimulator, 1},
        {1, {}, QIROBandwidthHupVostrel, 0},
        {2, {}, QIROBandwidthHupWebDAV, 0},
        {4, {"ftpd", "ftpd-ssl", "sftp"}, nullptr, 0},
        {8, {"rsyncd"}, nullptr, 0},
        {-1, {}, nullptr, 0},
    };
    for (BandwidthReloadEntry* row = table; row->type != -1; ++row)
        if (row->type & changedType) row->marked = 1;
    for (BandwidthReloadEntry* row = table; row->type != -1; ++row) {
        if (!row->marked) continue;
        for (const char* service : row->services) {
            if (!service) break;
            QLIBServiceReload(service);
        }
        if (row->hook) row->hook();
    }
}

}  // namespace

bool VostrelSettingHandler::ApplyBandwidth() {
    const std::string plan = request->GetParam("schedule_plan", Json::Value("")).asString();
    const uint32_t mode = RequestedMode(request->GetParam("bandwidth_enable", Json::Value("")).asString());

    BandwidthGlobalConf record;
    std::memset(&record, 0, sizeof(record));
    if (QIROBandwidthGlobalConfGet(kVostrelBandwidthType, &record) < 0) {
        const LibraryError error = FetchLibraryError();
        syslog(LOG_ERR, "%s:%d QIROBandwidthGlobalConfGet failed for Vostrel [0x%04X %s:%d]",
               kSettingsSource, 515, error.code, error.file, error.line);
        SetError(401);
        return false;
    }
    if (record.mode == mode && StoredPlanEquals(record, plan)) return true;

    record.mode = mode;
    StorePlan(record, plan);
    if (QIROBandwidthGlobalConfSet(&record) < 0) {
        const LibraryError error = FetchLibraryError();
        syslog(LOG_ERR, "%s:%d QIROBandwidthGlobalConfSet failed for Vostrel [%d] [0x%04X %s:%d]",
               kSettingsSource, 524, static_cast<int>(mode), error.code, error.file, error.line);
        SetError(401);
        return false;
    }
    NotifyBandwidthChange(kVostrelBandwidthType);
    return true;
}

}  // namespace Vostrel
