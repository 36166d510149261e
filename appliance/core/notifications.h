// The record of which components were told to take up a changed configuration: service
// reloads and bandwidth hooks. Dump prints it under "notifications", oldest first.
#pragma once

#include <string>

namespace qiro::standin {

// Appends {"kind": kind, "name": name} ("service" and the service's name, or "hook" and the
// hook's name) to the notification log under `root`. False, with the error record set, when
// it cannot be written.
bool RecordNotification(const std::string& root, const char* kind, const std::string& name);

}  // namespace qiro::standin
