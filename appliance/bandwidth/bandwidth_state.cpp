// The state file's "bandwidth" section: type (text) -> record. Default: type 1, off (mode 2),
// no plan.
#include "appliance/bandwidth/bandwidth_record.h"
#include "appliance/bandwidth/bandwidth_store.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/state/sections.h"

namespace qiro::standin {
namespace {

constexpr int kFileManagerType = 1;

constexpr const char* kSection = "bandwidth";

// The record is left empty because CheckBandwidth runs it through WithDefaults like any given one,
// which keeps the default values in one place.
Json::Value DefaultSection() {
    Json::Value section(Json::objectValue);
    section[TypeKey(kFileManagerType)] = Json::Value(Json::objectValue);
    return section;
}

}  // namespace

// Validates the section and lays it out in full. `laidOut` is assigned after the last record has
// passed, so a refusal leaves it untouched.
Outcome CheckBandwidth(const Json::Value& section, Json::Value* laidOut) {
    // Only a null section gets the default type. An empty object stays empty and gives a store
    // without types, in which every lookup ends in kErrNotFound.
    const Json::Value given = section.isNull() ? DefaultSection() : section;
    if (!given.isObject()) return Refusal(kSection, "must be an object");
    Json::Value document(Json::objectValue);
    for (const std::string& key : given.getMemberNames()) {
        int type = 0;
        BandwidthGlobalConf record;
        if (!ParseTypeKey(key, &type)) return Refusal(kSection, "\"" + key + "\" is not a type number");
        if (!RecordFromJson(type, WithDefaults(type, given[key]), &record))
            return Refusal(kSection, "type " + key + ": a record is {\"mode\": 0..4294967295, "
                           "\"schedule_plan\": up to 255 bytes, \"library_bytes\": 40 hex "
                           "digits starting with the type}");
        // Writing back from the struct stores one uniform form: defaults are spelled out and hex
        // digits are lower case.
        document[key] = RecordAsJson(record);
    }
    *laidOut = document;
    return Outcome{};
}

// Expects the document that CheckBandwidth laid out; the records are not checked again here. The
// parent folder has to exist before the store can be written into it.
Outcome InitBandwidth(const std::string& root, const Json::Value& laidOut) {
    std::string path;
    if (!PathUnder(root, kBandwidthPath, &path)) return Refusal(kSection, "bad root");
    if (!MakeDirectories(ParentFolder(path)) || !SaveBandwidthDocument(root, path, laidOut))
        return Refusal(kSection, "cannot write " + path);
    return Outcome{};
}

// Returns the store as it stands. Loading checks that the document is an object, but not its
// individual records.
Outcome DumpBandwidth(const std::string& root, Json::Value* section) {
    std::string path;
    if (!PathUnder(root, kBandwidthPath, &path)) return Refusal(kSection, "bad root");
    if (!LoadBandwidthDocument(path, section)) return UnreadableStore(kSection, path);
    return Outcome{};
}

}  // namespace qiro::standin
