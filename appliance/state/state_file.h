// The appliance's whole state as one JSON document: `init` lays it out, `dump` prints it.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

struct Outcome {
    bool ok = true;
    std::string message;  // what went wrong, for the user
};

// Lays out every store under `root` (created with its parents). Sections that `state` leaves
// out get their defaults. The root is resolved first (a root that is the machine's own top
// folder is refused) and the whole state is checked before anything is written, so that a
// refused state writes nothing. It lays out every store's lock file too, so that an appliance
// that was never used also answers on a read-only file system.
Outcome InitAppliance(const std::string& root, const Json::Value& state);

// Whether `root` holds an appliance already: any store of the layout is there.
bool HoldsAppliance(const std::string& root);

// Every section of the appliance under `root`, in the form that InitAppliance takes. Fails,
// naming the store, when a store cannot be read.
Outcome DumpAppliance(const std::string& root, Json::Value* state);

// The users and groups of the user database under `root`, as dump prints them.
Outcome DumpAccounts(const std::string& root, Json::Value* users, Json::Value* groups);

// Reads the state file at `path` for InitAppliance: one JSON object, read as strictly as the
// stores read theirs.
Outcome ReadStateFile(const std::string& path, Json::Value* state);

// The demo appliance: the feature on, mounting supported, an administrator "admin", two
// ordinary users, "pgsql" running, one volume.
Json::Value DemoState();

}  // namespace qiro::standin
