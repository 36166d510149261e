// QIRO::QiroConf: the configuration reader. Each file is read once, at its first lookup, and
// its texts stay valid until the reader is destroyed.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/config/config_store.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <deque>
#include <string>
#include <unordered_map>

using standin::ArgList;
using standin::BoundaryCall;
using standin::TextArg;

namespace {

struct FileSnapshot {
    bool loaded = false;
    bool readable = false;
    std::unordered_map<std::string, std::string> values;
};

void Load(const char* appliancePath, FileSnapshot* snapshot) {
    if (snapshot->loaded) return;
    snapshot->loaded = true;
    std::string hostPath;
    snapshot->readable = standin::ResolvePath(appliancePath, &hostPath) &&
                         standin::LoadConfFile(hostPath, &snapshot->values);
}

}  // namespace

namespace QIRO {

struct QiroConf::Snapshot {
    FileSnapshot info;
    FileSnapshot defaults;
    std::deque<std::string> faultTexts;  // texts a fault plan answered, kept like the others
};

QiroConf::QiroConf() : snapshot_(new Snapshot) {
    BoundaryCall call("QiroConf::QiroConf", [] { return ArgList({}); });
    call.Fault();  // a constructor has no result to replace; the call is journaled all the same
    call.ReturnNothing();
}

QiroConf::~QiroConf() {
    BoundaryCall call("QiroConf::~QiroConf", [] { return ArgList({}); });
    call.Fault();
    delete snapshot_;
    call.ReturnNothing();
}

namespace {

const char* Answer(FileSnapshot* file, const char* appliancePath, const char* key, const char* fallback) {
    if (!key) return fallback;
    Load(appliancePath, file);
    if (!file->readable) return fallback;
    auto found = file->values.find(key);
    return found == file->values.end() ? fallback : found->second.c_str();
}

const char* FaultText(const Json::Value& fault, std::deque<std::string>* texts, const char* fallback) {
    if (!fault.isString()) return fallback;
    texts->push_back(fault.asString());
    return texts->back().c_str();
}

}  // namespace

const char* QiroConf::Info(const char* key, const char* fallback) {
    BoundaryCall call("QiroConf::Info", [&] { return ArgList({TextArg(key), TextArg(fallback)}); });
    if (const Json::Value* fault = call.Fault())
        return call.Return(FaultText(*fault, &snapshot_->faultTexts, fallback));
    return call.Return(Answer(&snapshot_->info, standin::kInfoConfPath, key, fallback));
}

const char* QiroConf::Def(const char* key, const char* fallback) {
    BoundaryCall call("QiroConf::Def", [&] { return ArgList({TextArg(key), TextArg(fallback)}); });
    if (const Json::Value* fault = call.Fault())
        return call.Return(FaultText(*fault, &snapshot_->faultTexts, fallback));
    return call.Return(Answer(&snapshot_->defaults, standin::kDefaultsConfPath, key, fallback));
}

}  // namespace QIRO
