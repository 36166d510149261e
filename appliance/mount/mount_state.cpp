// The state file's "mount" section: {"vd_everyone": 0..255, "rf_everyone": 0..255}.
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/mount/mount_conf_store.h"
#include "appliance/state/sections.h"

namespace qiro::standin {
namespace {

constexpr const char* kSection = "mount";
constexpr const char* kVdKey = "vd_everyone";
constexpr const char* kRfKey = "rf_everyone";

// Absent: 0.
bool TakeByte(const Json::Value& section, const char* key, Json::Value* laidOut) {
    // The key is written even when the section lacks it, so a laid out section has both bytes. For
    // a value such as 256 or "7" the check fails and nothing is written.
    long long value = 0;
    if (section.isMember(key) && !qiro::common::JsonIntegerIn(section[key], 0, 255, &value)) return false;
    (*laidOut)[key] = static_cast<int>(value);
    return true;
}

}  // namespace

Outcome CheckMount(const Json::Value& section, Json::Value* laidOut) {
    // A null section counts as an empty object, which lays out both bytes as 0.
    const Json::Value given = section.isNull() ? Json::Value(Json::objectValue) : section;
    if (!given.isObject()) return Refusal(kSection, "must be an object");
    // Refusing unknown keys keeps a misspelt one from silently leaving its privilege at 0.
    for (const std::string& key : given.getMemberNames())
        if (key != kVdKey && key != kRfKey) return Refusal(kSection, "unknown key \"" + key + "\"");
    *laidOut = Json::Value(Json::objectValue);
    if (!TakeByte(given, kVdKey, laidOut) || !TakeByte(given, kRfKey, laidOut))
        return Refusal(kSection, "privileges are integers from 0 to 255");
    return Outcome{};
}

// Expects what CheckMount laid out, where both keys are present and within 0 to 255, so the casts
// lose nothing. The new MountConfText has no lines, so the file ends up with just the two
// privilege lines, vd first.
Outcome InitMount(const std::string& root, const Json::Value& laidOut) {
    MountConfText conf;
    conf.vdEveryone = static_cast<unsigned char>(laidOut[kVdKey].asInt());
    conf.rfEveryone = static_cast<unsigned char>(laidOut[kRfKey].asInt());
    std::string path;
    if (!PathUnder(root, kMountConfPath, &path)) return Refusal(kSection, "bad root");
    // The folder comes first, since the file cannot be created in a missing one.
    if (!MakeDirectories(ParentFolder(path)) || !SaveMountConf(root, path, conf))
        return Refusal(kSection, "cannot write " + path);
    return Outcome{};
}

Outcome DumpMount(const std::string& root, Json::Value* section) {
    std::string path;
    MountConfText conf;
    if (!PathUnder(root, kMountConfPath, &path)) return Refusal(kSection, "bad root");
    // A missing file is a failure here, not two zeros; a readable file without a privilege line
    // does dump 0 for it.
    if (!LoadMountConf(path, &conf)) return UnreadableStore(kSection, path);
    *section = Json::Value(Json::objectValue);
    (*section)[kVdKey] = static_cast<int>(conf.vdEveryone);
    (*section)[kRfKey] = static_cast<int>(conf.rfEveryone);
    return Outcome{};
}

}  // namespace qiro::standin
