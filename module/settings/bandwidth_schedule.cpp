// The file manager's bandwidth mode and schedule: read for "get", stored by "set", and the
// components told of a change.
#include "settings/settings_handler.h"

#include "platform/bandwidth.h"
#include "platform/qlib_service.h"
#include "settings/module_log.h"
#include "settings/utf8_text.h"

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

// A mode and the word that "get" reports for it and "set" takes back.
struct ModeWord {
    uint32_t mode;
    const char* word;
};

constexpr ModeWord kModeOff = {2, "bandwidth_disable"};
constexpr ModeWord kModeWords[] = {{1, "bandwidth_enable"}, {3, "bandwidth_schedule"}, kModeOff};

// Every stored mode other than the listed ones reads as off.
const char* WordOfMode(uint32_t mode) {
    for (const ModeWord& row : kModeWords)
        if (row.mode == mode) return row.word;
    return kModeOff.word;
}

// Words are compared ignoring letter case; any other word, the empty default included, is off.
uint32_t ModeOfWord(const std::string& word) {
    for (const ModeWord& row : kModeWords)
        if (strcasecmp(word.c_str(), row.word) == 0) return row.mode;
    return kModeOff.mode;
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

// The file manager's record, zero-filled before the library fills it.
bool ReadBandwidthRecord(BandwidthGlobalConf& record) {
    std::memset(&record, 0, sizeof(record));
    return QIROBandwidthGlobalConfGet(kVostrelBandwidthType, &record) >= 0;
}

constexpr const char* kReadFailure = "QIROBandwidthGlobalConfGet failed for Vostrel ";

}  // namespace

bool VostrelSettingHandler::LoadBandwidth(Json::Value& record) {
    BandwidthGlobalConf bandwidth;
    if (!ReadBandwidthRecord(bandwidth)) return FailWithLibraryError(kLineBandwidthRead, kReadFailure);
    record["bandwidth_enable"] = WordOfMode(bandwidth.mode);
    record["schedule_plan"] =
        std::string(bandwidth.schedulePlan, strnlen(bandwidth.schedulePlan, sizeof(bandwidth.schedulePlan)));
    return true;
}

bool VostrelSettingHandler::ApplyBandwidth() {
    const std::string plan = request->GetParam("schedule_plan", Json::Value("")).asString();
    const uint32_t mode = ModeOfWord(request->GetParam("bandwidth_enable", Json::Value("")).asString());

    BandwidthGlobalConf record;
    if (!ReadBandwidthRecord(record)) return FailWithLibraryError(kLineBandwidthReadBeforeWrite, kReadFailure);
    if (record.mode == mode && StoredPlanEquals(record, plan)) return true;

    record.mode = mode;
    StorePlan(record, plan);
    if (QIROBandwidthGlobalConfSet(&record) < 0)
        return FailWithLibraryError(kLineBandwidthWrite, "QIROBandwidthGlobalConfSet failed for Vostrel [" +
                                             std::to_string(static_cast<int>(mode)) + "] ");
    NotifyBandwidthChange(kVostrelBandwidthType);
    return true;
}

}  // namespace Vostrel
