// What the binary's wiring (init, dump) and the tests use of the stand-in beyond the platform
// interfaces and the host's seams (host/seams/, which the stand-in implements in host_seams/).
#pragma once

#include "appliance/boundary/boundary.h"    // requests: fault plan, journal, error record
#include "common/json_text.h"               // the one JSON reader and writer
#include "appliance/core/store_files.h"     // its stores' files and locks
#include "appliance/core/layout.h"          // where those files live under the root
#include "appliance/core/root.h"            // the appliance root and paths under it
#include "appliance/services/service_store.h"  // which services run (the user-home service)
#include "appliance/state/state_file.h"     // init, dump, the state file, the accounts
#include "appliance/users/shadow_store.h"   // logins: passwords and their hashes
#include "appliance/users/user_index.h"     // user and group lookups
