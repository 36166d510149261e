#include "appliance/config/config_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/config/key_value_text.h"
#include "appliance/core/file_cache.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"

#include <cerrno>
#include <cstring>

namespace qiro::standin {

namespace {

// Reads the file, a missing one as empty; false (error record set) when it cannot be read.
bool ReadConfText(const std::string& hostPath, std::string* text) {
    switch (ReadWholeFile(hostPath, text)) {
        case ReadResult::kRead: return true;
        case ReadResult::kMissing: text->clear(); return true;
        case ReadResult::kFailed: break;
    }
    return RecordIoFailure();
}

bool WriteConfText(const std::string& hostPath, const std::string& text) {
    if (MakeDirectories(ParentFolder(hostPath)) && WriteFileAtomically(hostPath, text)) return true;
    return RecordIoFailure();
}

}  // namespace

std::string ConfLockName(const char* appliancePath) {
    std::string name = "conf";
    for (const char* p = appliancePath; *p; ++p) name += (*p == '/' || *p == '.') ? '_' : *p;
    return name;
}

using ConfValues = std::unordered_map<std::string, std::string>;

namespace {

bool ParseConf(const std::string& text, ConfValues* values) {
    *values = AllKeyValues(text);
    return true;
}

ParsedFiles<ConfValues>& ParsedConfs() {
    static ParsedFiles<ConfValues>* confs = new ParsedFiles<ConfValues>;  // used at exit
    return *confs;
}

// The keys of the file, parsed once for as long as it keeps its identity; a missing file has
// none. False (error record set) when it cannot be read.
bool ConfOf(const std::string& hostPath, std::shared_ptr<const ConfValues>* values) {
    bool parsed = false;
    switch (ParsedConfs().Get(hostPath, ParseConf, values, &parsed)) {
        case ReadResult::kRead: return true;
        case ReadResult::kMissing: *values = std::make_shared<const ConfValues>(); return true;
        case ReadResult::kFailed: break;
    }
    return RecordIoFailure();
}

}  // namespace

int ReadConfKey(const std::string& hostPath, const std::string& key, std::string* value) {
    std::shared_ptr<const ConfValues> values;
    if (!ConfOf(hostPath, &values)) return -1;
    auto found = values->find(key);
    if (found == values->end()) return 0;
    *value = found->second;
    return 1;
}

bool LoadConfFile(const std::string& hostPath, ConfValues* values) {
    std::shared_ptr<const ConfValues> kept;
    if (!ConfOf(hostPath, &kept)) return false;
    *values = *kept;
    return true;
}

bool StoreConfKey(const std::string& root, const char* appliancePath, const std::string& key,
                  const std::string& value) {
    if (!IsStorableKey(key) || !IsStorableValue(value)) {
        RecordError(kErrRefusedValue, EINVAL);
        return false;
    }
    std::string hostPath;
    if (!PathUnder(root, appliancePath, &hostPath)) {
        RecordError(root.empty() ? kErrNoRoot : kErrBadArgument, EINVAL);
        return false;
    }
    // Read, change and write under one exclusive lock, so that no other writer's key is lost.
    StoreLock lock(LockFileFor(root, ConfLockName(appliancePath).c_str()), true);
    if (!lock.Held()) return false;
    std::string text;
    if (!ReadConfText(hostPath, &text)) return false;
    return WriteConfText(hostPath, WithKeyValue(text, key, value));
}

bool ReplaceConfFile(const std::string& root, const char* appliancePath,
                     const std::map<std::string, std::string>& values) {
    std::string hostPath;
    if (!PathUnder(root, appliancePath, &hostPath)) {
        RecordError(root.empty() ? kErrNoRoot : kErrBadArgument, EINVAL);
        return false;
    }
    std::string text;
    for (const auto& entry : values) {
        if (!IsStorableKey(entry.first) || !IsStorableValue(entry.second)) {
            RecordError(kErrRefusedValue, EINVAL);
            return false;
        }
        text += entry.first + "=\"" + entry.second + "\"\n";
    }
    StoreLock lock(LockFileFor(root, ConfLockName(appliancePath).c_str()), true);
    if (!lock.Held()) return false;
    return WriteConfText(hostPath, text);
}

}  // namespace qiro::standin
