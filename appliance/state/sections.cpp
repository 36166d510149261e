#include "appliance/state/sections.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/root.h"

#include <cerrno>
#include <cstring>

namespace qiro::standin {

namespace {

// Users before groups and before anything that names them; the logs last.
const StateSection kSections[] = {
    {"users", CheckUsers, InitUsers, DumpUsers},
    {"groups", CheckGroups, InitGroups, DumpGroups},
    {"config", CheckConfig, InitConfig, DumpConfig},
    {"defaults", CheckDefaults, InitDefaults, DumpDefaults},
    {"services", CheckServices, InitServices, DumpServices},
    {"volumes", CheckVolumes, InitVolumes, DumpVolumes},
    {"service_volumes", CheckServiceVolumes, InitServiceVolumes, DumpServiceVolumes},
    {"mount", CheckMount, InitMount, DumpMount},
    {"sharing_privileges", CheckSharingPrivileges, InitSharingPrivileges, DumpSharingPrivileges},
    {"sharing_limits", CheckSharingLimits, InitSharingLimits, DumpSharingLimits},
    {"bandwidth", CheckBandwidth, InitBandwidth, DumpBandwidth},
    {"qirologd", CheckQirologd, InitQirologd, DumpQirologd},
    {"events", CheckEvents, InitEvents, DumpEvents},
    {"notifications", CheckNotifications, InitNotifications, DumpNotifications},
};

}  // namespace

// The count is computed from the table, so a new section needs only its row; the row's place
// matters, as the table's own comment says.
const StateSection* StateSections(int* count) {
    *count = static_cast<int>(sizeof kSections / sizeof kSections[0]);
    return kSections;
}

Outcome Refusal(const char* section, const std::string& why) {
    return Outcome{false, std::string(section) + ": " + why};
}

// Call it right after the failed read: it uses both the last error record and, for kErrIo, the
// current errno, which a later call could overwrite.
Outcome UnreadableStore(const char* section, const std::string& path) {
    const ErrorRecord& record = LastError();
    std::string why;
    switch (record.code) {
        case kErrCorrupt: why = "its content cannot be parsed"; break;
        case kErrLockTimeout: why = "its lock was not obtained in time"; break;
        // With errno at 0 strerror would describe a success, so EIO is used instead.
        case kErrIo: why = std::strerror(errno ? errno : EIO); break;
        default: why = "error " + std::to_string(record.code); break;
    }
    return Refusal(section, "the store " + path + " cannot be read: " + why);
}

Outcome DumpJsonLog(const char* section, const std::string& root, const char* appliancePath,
                    Json::Value* objects) {
    std::string path;
    if (!PathUnder(root, appliancePath, &path)) return Refusal(section, "bad root");
    const JsonRead read = ReadJsonLines(path, objects);
    // A log that does not exist yet is dumped as an empty array and counts as success.
    if (read == JsonRead::kMissing) *objects = Json::Value(Json::arrayValue);
    if (read == JsonRead::kRead || read == JsonRead::kMissing) return Outcome{};
    // Records the failure first, because UnreadableStore takes its explanation from that record.
    RecordReadFailureWithErrno(read);
    return UnreadableStore(section, path);
}

// Lays out one section only; a caller with several must keep the table's order. A section that
// fails its check writes nothing, and an unknown name is refused.
Outcome LayOutSection(const std::string& root, const char* name, const Json::Value& section) {
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(sections[i].name, name) != 0) continue;
        Json::Value laidOut;
        Outcome checked = sections[i].check(section, &laidOut);
        return checked.ok ? sections[i].init(root, laidOut) : checked;
    }
    return Outcome{false, std::string("no section \"") + name + "\""};
}

}  // namespace qiro::standin
