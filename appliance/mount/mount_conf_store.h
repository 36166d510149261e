// Reading and writing the mount configuration file, shared by `Conf` and the state sections.
#pragma once

#include "appliance/mount/mount_conf_text.h"

#include <string>

namespace qiro::standin {

// Loads the file at the host path `hostPath`. False, with the error record set, when it is
// missing, unreadable (kErrIo) or corrupt (kErrCorrupt).
bool LoadMountConf(const std::string& hostPath, MountConfText* out);

// Writes `conf` to `hostPath` atomically under the mount store's lock of `root`. False, with
// the error record set, when it cannot be written.
bool SaveMountConf(const std::string& root, const std::string& hostPath,
                   const MountConfText& conf);

}  // namespace qiro::standin
