// The state file's "config" and "defaults" sections: exactly the keys of "/etc/qiroinfo.conf"
// and of its factory defaults, values as texts.
#include "appliance/config/config_store.h"
#include "appliance/config/key_value_text.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

#include <map>

namespace standin {

namespace {

Outcome Refuse(const char* section, const std::string& why) {
    return Outcome{false, std::string(section) + ": " + why};
}

// A number or a boolean stands for its text; anything else is no value of a key="value" file.
bool ValueText(const Json::Value& value, std::string* text) {
    if (value.isString() || value.isBool() || value.isNumeric()) {
        *text = value.asString();
        return true;
    }
    return false;
}

Outcome InitConfFile(const char* section, const char* appliancePath, const std::string& root,
                     const Json::Value& given) {
    if (!given.isNull() && !given.isObject()) return Refuse(section, "must be an object of key: text");
    std::map<std::string, std::string> values;
    if (given.isObject()) {
        for (const std::string& key : given.getMemberNames()) {
            std::string text;
            if (!IsStorableKey(key)) return Refuse(section, "the key \"" + key + "\" cannot be stored");
            if (!ValueText(given[key], &text))
                return Refuse(section, "the value of \"" + key + "\" is not a text, number or boolean");
            if (!IsStorableValue(text))
                return Refuse(section, "the value of \"" + key +
                                           "\" holds a line break, quote, backslash or control character");
            values[key] = text;
        }
    }
    if (!ReplaceConfFile(root, appliancePath, values))
        return Refuse(section, std::string("cannot write ") + appliancePath);
    return Outcome{};
}

Json::Value DumpConfFile(const char* appliancePath, const std::string& root) {
    std::string hostPath;
    std::unordered_map<std::string, std::string> values;
    if (!PathUnder(root, appliancePath, &hostPath) || !LoadConfFile(hostPath, &values)) return Json::Value();
    Json::Value section(Json::objectValue);
    for (const auto& entry : values) section[entry.first] = entry.second;
    return section;
}

}  // namespace

Outcome InitConfig(const std::string& root, const Json::Value& section) {
    return InitConfFile("config", kInfoConfPath, root, section);
}

Json::Value DumpConfig(const std::string& root) { return DumpConfFile(kInfoConfPath, root); }

Outcome InitDefaults(const std::string& root, const Json::Value& section) {
    return InitConfFile("defaults", kDefaultsConfPath, root, section);
}

Json::Value DumpDefaults(const std::string& root) { return DumpConfFile(kDefaultsConfPath, root); }

}  // namespace standin
