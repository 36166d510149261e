// The state file's "mount" section: {"vd_everyone": 0..255, "rf_everyone": 0..255}.
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/mount/mount_conf_store.h"
#include "appliance/state/sections.h"

namespace standin {
namespace {

constexpr const char* kVdKey = "vd_everyone";
constexpr const char* kRfKey = "rf_everyone";

Outcome Refuse(const std::string& why) { return Outcome{false, "mount: " + why}; }

bool TakeByte(const Json::Value& section, const char* key, unsigned char* out) {
    if (!section.isMember(key)) return true;  // absent: stays 0
    long long value = 0;
    if (!JsonIntegerIn(section[key], 0, 255, &value)) return false;
    *out = static_cast<unsigned char>(value);
    return true;
}

}  // namespace

Outcome InitMount(const std::string& root, const Json::Value& section) {
    MountConfText conf;
    if (!section.isNull()) {
        if (!section.isObject()) return Refuse("must be an object");
        for (const std::string& key : section.getMemberNames())
            if (key != kVdKey && key != kRfKey) return Refuse("unknown key \"" + key + "\"");
        if (!TakeByte(section, kVdKey, &conf.vdEveryone) ||
            !TakeByte(section, kRfKey, &conf.rfEveryone))
            return Refuse("privileges are integers from 0 to 255");
    }
    std::string path;
    if (!PathUnder(root, kMountConfPath, &path)) return Refuse("bad root");
    if (!MakeDirectories(ParentFolder(path)) || !SaveMountConf(root, path, conf))
        return Refuse("cannot write " + path);
    return Outcome{};
}

Json::Value DumpMount(const std::string& root) {
    std::string path;
    MountConfText conf;
    if (!PathUnder(root, kMountConfPath, &path) || !LoadMountConf(path, &conf))
        return Json::Value();
    Json::Value section(Json::objectValue);
    section[kVdKey] = static_cast<int>(conf.vdEveryone);
    section[kRfKey] = static_cast<int>(conf.rfEveryone);
    return section;
}

}  // namespace standin
