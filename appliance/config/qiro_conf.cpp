// QIRO::QiroConf: the configuration reader. Each file is read once, at its first lookup, and
// its texts stay valid until the reader is destroyed.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/config/config_store.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <deque>
#include <string>
#include <unordered_map>

using qiro::standin::ArgList;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;
using qiro::standin::UnstoppableCall;

namespace {

// One file as first read: loaded says that the read was tried, readable whether it succeeded.
struct FileSnapshot {
    bool loaded = false;
    bool readable = false;
    std::unordered_map<std::string, std::string> values;
};

void Load(const char* appliancePath, FileSnapshot* snapshot) {
    if (snapshot->loaded) return;
    snapshot->loaded = true;
    std::string hostPath;
    snapshot->readable = qiro::standin::ResolvePath(appliancePath, &hostPath) &&
                         qiro::standin::LoadConfFile(hostPath, &snapshot->values);
}

}  // namespace

namespace QIRO {

struct QiroConf::Snapshot {
    FileSnapshot info;
    FileSnapshot defaults;
    // A deque, because push_back leaves its existing elements in place; in a vector, growth could
    // move the strings and break pointers already handed out.
    std::deque<std::string> faultTexts;  // texts a fault plan answered, kept like the others
};

QiroConf::QiroConf() : snapshot_(new Snapshot) {
    UnstoppableCall(qiro::standin::Call::kQiroConfConstruct, [] { return ArgList({}); }, [] {});
}

QiroConf::~QiroConf() {
    UnstoppableCall(qiro::standin::Call::kQiroConfDestroy, [] { return ArgList({}); }, [this] { delete snapshot_; });
}

namespace {

const char* Answer(FileSnapshot* file, const char* appliancePath, const char* key, const char* fallback) {
    // A null key answers before Load, so it does not trigger the one read of the file.
    if (!key) return fallback;
    Load(appliancePath, file);
    if (!file->readable) return fallback;
    auto found = file->values.find(key);
    // The pointer goes straight into the map, which is not changed after Load; that keeps it valid
    // as long as the snapshot.
    return found == file->values.end() ? fallback : found->second.c_str();
}

const char* FaultText(const Json::Value& fault, std::deque<std::string>* texts, const char* fallback) {
    // A planned result that is not a text, null included, answers the caller's fallback.
    if (!fault.isString()) return fallback;
    texts->push_back(fault.asString());
    return texts->back().c_str();
}

// A lookup as the platform call `name`; a planned text is kept like the file's own.
const char* Lookup(qiro::standin::Call name, FileSnapshot* file, const char* appliancePath, const char* key,
                   const char* fallback, std::deque<std::string>* faultTexts) {
    auto args = [&] { return ArgList({TextArg(key), TextArg(fallback)}); };
    auto fromFault = [&](const Json::Value& fault) { return FaultText(fault, faultTexts, fallback); };
    return PlatformCall(name, args, fromFault, [&] { return Answer(file, appliancePath, key, fallback); });
}

}  // namespace

const char* QiroConf::Info(const char* key, const char* fallback) {
    return Lookup(qiro::standin::Call::kQiroConfInfo, &snapshot_->info, qiro::standin::kInfoConfPath, key, fallback,
                  &snapshot_->faultTexts);
}

const char* QiroConf::Def(const char* key, const char* fallback) {
    return Lookup(qiro::standin::Call::kQiroConfDef, &snapshot_->defaults, qiro::standin::kDefaultsConfPath, key, fallback,
                  &snapshot_->faultTexts);
}

}  // namespace QIRO
