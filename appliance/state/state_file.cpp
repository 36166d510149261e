#include "appliance/state/state_file.h"

#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/state/sections.h"

#include <sys/stat.h>

namespace standin {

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

}  // namespace

Outcome InitAppliance(const std::string& root, const Json::Value& state) {
    if (root.empty()) return Outcome{false, "no root folder given"};
    if (!state.isNull() && !state.isObject()) return Outcome{false, "the state must be a JSON object of sections"};
    const Json::Value sectionsGiven = state.isNull() ? Json::Value(Json::objectValue) : state;
    Outcome names = CheckSectionNames(sectionsGiven);
    if (!names.ok) return names;
    if (!MakeDirectories(root)) return Outcome{false, "cannot make the root folder " + root};
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i) {
        if (!sections[i].init) continue;
        const Json::Value section = sectionsGiven.get(sections[i].name, Json::Value());
        Outcome laid = sections[i].init(root, section);
        if (!laid.ok) return laid;
    }
    return Outcome{};
}

Outcome DumpAppliance(const std::string& root, Json::Value* state) {
    if (root.empty() || !IsFolder(root)) return Outcome{false, "no appliance at " + root};
    Json::Value document(Json::objectValue);
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i) document[sections[i].name] = sections[i].dump(root);
    *state = document;
    return Outcome{};
}

Outcome ReadStateFile(const std::string& path, Json::Value* state) {
    std::string text;
    if (ReadWholeFile(path, &text) != ReadResult::kRead)
        return Outcome{false, "cannot read the state file " + path};
    if (!ParseJsonText(text, state) || !state->isObject())
        return Outcome{false, "the state file " + path + " is not a JSON object"};
    return Outcome{};
}

}  // namespace standin
