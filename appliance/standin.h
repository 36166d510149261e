// What the host and the tests use of the stand-in beyond the platform interfaces.
#pragma once

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/json_text.h"
#include "appliance/core/root.h"
#include "appliance/state/state_file.h"
