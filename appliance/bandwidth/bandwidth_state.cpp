// The state file's "bandwidth" section: type (text) -> record. Default: type 1, off (mode 2),
// no plan.
#include "appliance/bandwidth/bandwidth_record.h"
#include "appliance/bandwidth/bandwidth_store.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

namespace standin {
namespace {

constexpr int kFileManagerType = 1;

Outcome Refuse(const std::string& why) { return Outcome{false, "bandwidth: " + why}; }

Json::Value DefaultSection() {
    Json::Value section(Json::objectValue);
    section[TypeKey(kFileManagerType)] = Json::Value(Json::objectValue);
    return section;
}

}  // namespace

Outcome InitBandwidth(const std::string& root, const Json::Value& section) {
    const Json::Value given = section.isNull() ? DefaultSection() : section;
    if (!given.isObject()) return Refuse("must be an object");
    Json::Value document(Json::objectValue);
    for (const std::string& key : given.getMemberNames()) {
        int type = 0;
        BandwidthGlobalConf record;
        if (!ParseTypeKey(key, &type)) return Refuse("\"" + key + "\" is not a type number");
        if (!RecordFromJson(type, WithDefaults(type, given[key]), &record))
            return Refuse("type " + key + ": a record is {\"mode\": 0..4294967295, "
                          "\"schedule_plan\": up to 255 bytes, \"library_bytes\": 40 hex "
                          "digits starting with the type}");
        document[key] = RecordAsJson(record);
    }
    std::string path;
    if (!PathUnder(root, kBandwidthPath, &path)) return Refuse("bad root");
    if (!MakeDirectories(ParentFolder(path)) || !SaveBandwidthDocument(root, path, document))
        return Refuse("cannot write " + path);
    return Outcome{};
}

Json::Value DumpBandwidth(const std::string& root) {
    std::string path;
    Json::Value document;
    if (!PathUnder(root, kBandwidthPath, &path) || !LoadBandwidthDocument(path, &document))
        return Json::Value();
    return document;
}

}  // namespace standin
