/*
 * Moves the mount configuration between its file and a MountConfText, leaving the text format to
 * ParseMountConfText and FormatMountConfText. Loading takes no lock of its own, while saving holds
 * the store's lock across the write.
 */
#include "appliance/mount/mount_conf_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <cerrno>

namespace qiro::standin {

bool LoadMountConf(const std::string& hostPath, MountConfText* out) {
    std::string text;
    switch (ReadWholeFile(hostPath, &text)) {
        case ReadResult::kMissing:
            RecordError(kErrIo, ENOENT);
            return false;
        case ReadResult::kFailed:
            return RecordIoFailure();
        case ReadResult::kRead:
            break;
    }
    // Text that was read but does not parse is reported as corrupt, apart from the I/O failures
    // above.
    if (!ParseMountConfText(text, out)) {
        RecordError(kErrCorrupt);
        return false;
    }
    return true;
}

bool SaveMountConf(const std::string& root, const std::string& hostPath,
                   const MountConfText& conf) {
    StoreLock lock(LockFileFor(root, kMountConfLock), true);
    if (!lock.Held()) return false;
    if (!WriteFileAtomically(hostPath, FormatMountConfText(conf))) return RecordIoFailure();
    return true;
}

}  // namespace qiro::standin
