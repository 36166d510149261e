// The appliance's service manager.
#pragma once

extern "C" {

// 0 when the service is not running; any other result: running.
int QLIBServiceIsRunning(const char* name);
// Tells the service to reload its configuration. Negative on failure.
int QLIBServiceReload(const char* name);
// 0 when the user-home service is disabled. The module passes 1 and 0.
int QIROServiceUserHomeIsEnabled(int which, int flags);

}
