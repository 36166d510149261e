// The stand-in reports how a call went as its own Outcome: the host takes it as a Status, so
// that its code meets one result style only.
#pragma once

#include "appliance/standin.h"
#include "host/result.h"

namespace qiro::host {

inline Status StatusOf(const qiro::standin::Outcome& outcome) {
    return outcome.ok ? Success() : Failure(outcome.message);
}

}  // namespace qiro::host
