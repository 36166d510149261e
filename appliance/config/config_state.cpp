// The state file's "config" and "defaults" sections: exactly the keys of "/etc/qiroinfo.conf"
// and of its factory defaults, values as texts.
#include "appliance/config/config_store.h"
#include "appliance/config/key_value_text.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

#include <map>

namespace qiro::standin {

namespace {

// A number or a boolean stands for its text; anything else is no value of a key="value" file.
bool ValueText(const Json::Value& value, std::string* text) {
    // JSON null, arrays and objects fall through to false. Otherwise asString gives the text, so 5
    // becomes "5" and true becomes "true".
    if (value.isString() || value.isBool() || value.isNumeric()) {
        *text = value.asString();
        return true;
    }
    return false;
}

// The keys and their values as texts.
Outcome CheckConfFile(const char* section, const Json::Value& given, Json::Value* laidOut) {
    // Null is let through here and laid out below as an empty object, from which InitConfFile
    // writes a file without lines.
    if (!given.isNull() && !given.isObject()) return Refusal(section, "must be an object of key: text");
    *laidOut = Json::Value(Json::objectValue);
    if (given.isNull()) return Outcome{};
    for (const std::string& key : given.getMemberNames()) {
        std::string text;
        // ReplaceConfFile makes the same key and value checks, but there a refusal ends in a
        // general write failure. Checking here lets the message name the offending key before
        // anything is written.
        if (!IsStorableKey(key)) return Refusal(section, "the key \"" + key + "\" cannot be stored");
        if (!ValueText(given[key], &text))
            return Refusal(section, "the value of \"" + key + "\" is not a text, number or boolean");
        if (!IsStorableValue(text))
            return Refusal(section, "the value of \"" + key +
                                        "\" holds a line break, quote, backslash or control character");
        (*laidOut)[key] = text;
    }
    return Outcome{};
}

Outcome InitConfFile(const char* section, const char* appliancePath, const std::string& root,
                     const Json::Value& laidOut) {
    // The map orders the entries by key, so equal sections give byte-identical files.
    std::map<std::string, std::string> values;
    for (const std::string& key : laidOut.getMemberNames()) values[key] = laidOut[key].asString();
    if (!ReplaceConfFile(root, appliancePath, values))
        return Refusal(section, std::string("cannot write ") + appliancePath);
    return Outcome{};
}

Outcome DumpConfFile(const char* section, const char* appliancePath, const std::string& root,
                     Json::Value* dumped) {
    std::string hostPath;
    std::unordered_map<std::string, std::string> values;
    if (!PathUnder(root, appliancePath, &hostPath)) return Refusal(section, "bad root");
    // LoadConfFile treats a missing file as an empty one, so the dump is then an empty object and
    // not a refusal. Only a file that exists but cannot be read ends here.
    if (!LoadConfFile(hostPath, &values)) return UnreadableStore(section, hostPath);
    *dumped = Json::Value(Json::objectValue);
    // Only lines that parse as key="value" reach the dump, and a key set on several lines appears
    // once, with its last value. Dumping and initialising again therefore drops all other lines,
    // such as remarks.
    for (const auto& entry : values) (*dumped)[entry.first] = entry.second;
    return Outcome{};
}

}  // namespace

Outcome CheckConfig(const Json::Value& section, Json::Value* laidOut) {
    return CheckConfFile("config", section, laidOut);
}

Outcome InitConfig(const std::string& root, const Json::Value& laidOut) {
    return InitConfFile("config", kInfoConfPath, root, laidOut);
}

Outcome DumpConfig(const std::string& root, Json::Value* section) {
    return DumpConfFile("config", kInfoConfPath, root, section);
}

Outcome CheckDefaults(const Json::Value& section, Json::Value* laidOut) {
    return CheckConfFile("defaults", section, laidOut);
}

// Differs from InitConfig only in the section name and the target path; each path has its own lock
// file, so the two stores never wait for each other.
Outcome InitDefaults(const std::string& root, const Json::Value& laidOut) {
    return InitConfFile("defaults", kDefaultsConfPath, root, laidOut);
}

Outcome DumpDefaults(const std::string& root, Json::Value* section) {
    return DumpConfFile("defaults", kDefaultsConfPath, root, section);
}

}  // namespace qiro::standin
