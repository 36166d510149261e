#include "appliance/state/state_file.h"

#include "appliance/core/store_files.h"
#include "appliance/core/root.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/state/sections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qiro::standin {

namespace {

const StateSection* FindSection(const std::string& name) {
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i)
        if (name == sections[i].name) return &sections[i];
    return nullptr;
}

// A name that is no section is most likely a misspelt one: refuse it rather than lay out
// its defaults in silence.
Outcome CheckSectionNames(const Json::Value& state) {
    for (const std::string& name : state.getMemberNames())
        if (!FindSection(name)) return Outcome{false, "the state has an unknown section \"" + name + "\""};
    return Outcome{};
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The lock files of the stores (LockFileFor's names), and of the mount configuration's lock
// word (QLIBCFileLock's file for its high part).
constexpr const char* kLockNames[] = {
    "users", "shadow", "services", "volumes", "mount", "notifications", "events", "qirologd", "bandwidth",
    "conf_etc_qiroinfo_conf", "conf_etc_default_config_qiroinfo_conf", "qlibc-02000000",
};

Outcome LayOutLockFiles(const std::string& root) {
    for (const char* name : kLockNames) {
        const std::string path = LockFileFor(root, name);
        const int fd = OpenLockFile(path);
        if (fd < 0) return Outcome{false, "cannot make the lock file " + path};
        ::close(fd);
    }
    return Outcome{};
}

}  // namespace

bool HoldsAppliance(const std::string& given) {
    std::string root, why;
    if (!ResolveRoot(given, false, &root, &why)) return false;
    for (const char* path : {kInfoConfPath, kDefaultsConfPath, kMountConfPath, kUsersPath, kShadowPath,
                             kServicesPath, kVolumesPath, kBandwidthPath, kSharingDbPath, kHistoryDbPath,
                             kQirologdPath, kEventsPath}) {
        struct stat info;
        if (::lstat((root + path).c_str(), &info) == 0) return true;
    }
    return false;
}

Outcome InitAppliance(const std::string& given, const Json::Value& state) {
    std::string root, why;
    if (!ResolveRoot(given, true, &root, &why)) return Outcome{false, why};
    if (!state.isNull() && !state.isObject()) return Outcome{false, "the state must be a JSON object of sections"};
    const Json::Value sectionsGiven = state.isNull() ? Json::Value(Json::objectValue) : state;
    Outcome names = CheckSectionNames(sectionsGiven);
    if (!names.ok) return names;
    int count = 0;
    const StateSection* sections = StateSections(&count);
    // The whole state is checked before anything is written: a refused state leaves no half
    // of an appliance behind.
    std::vector<Json::Value> laidOut(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Outcome checked = sections[i].check(sectionsGiven.get(sections[i].name, Json::Value()), &laidOut[i]);
        if (!checked.ok) return checked;
    }
    if (!MakeDirectories(root)) return Outcome{false, "cannot make the root folder " + root};
    for (int i = 0; i < count; ++i) {
        Outcome laid = sections[i].init(root, laidOut[i]);
        if (!laid.ok) return laid;
    }
    return LayOutLockFiles(root);
}

Outcome DumpAppliance(const std::string& given, Json::Value* state) {
    std::string root, why;
    if (!ResolveRoot(given, false, &root, &why)) return Outcome{false, why};
    if (!IsFolder(root)) return Outcome{false, "no appliance at " + given};
    Json::Value document(Json::objectValue);
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i) {
        Json::Value section;
        Outcome dumped = sections[i].dump(root, &section);
        if (!dumped.ok) return dumped;
        document[sections[i].name] = section;
    }
    *state = document;
    return Outcome{};
}

Outcome ReadStateFile(const std::string& path, Json::Value* state) {
    std::string text;
    if (ReadWholeFile(path, &text) != ReadResult::kRead)
        return Outcome{false, "cannot read the state file " + path};
    std::string fault;
    if (!qiro::common::ParseJsonText(text, state, &fault))
        return Outcome{false, "the state file " + path + " is not JSON: " + fault};
    if (!state->isObject()) return Outcome{false, "the state file " + path + " is not a JSON object"};
    return Outcome{};
}

}  // namespace qiro::standin
