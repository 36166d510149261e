// Telling systemd (Type=notify) that the service is up or stopping; nothing happens when the
// process was not started by systemd (no NOTIFY_SOCKET).
#pragma once

namespace qiro::host {

void NotifyReady();     // once the socket is bound and the workers answer
void NotifyStopping();  // when the drain begins

}  // namespace qiro::host
