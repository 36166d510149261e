#include "host/http/service_notify.h"

#include <systemd/sd-daemon.h>

namespace qiro::host {

// The workers inherit NOTIFY_SOCKET but never call these: systemd takes the main process's word.
void NotifyReady() { sd_notify(0, "READY=1"); }

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

}  // namespace qiro::host
