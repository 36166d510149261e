// Appliances for the benchmarks, and the module loaded the way the host loads it.
#pragma once

#include "host/request_runner.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace qiro::bench {

// The depth (folders from "/") of the root that `./dev serve` serves from a checkout three
// folders deep (/home/NAME/qiro/build/demo/root): each platform call's paths are under it.
constexpr int kServeRootDepth = 6;
// A deeper root, as an appliance that keeps its state far down a volume might have.
constexpr int kDeepRootDepth = 10;

// An appliance laid out under a temporary root `depth` folders deep (at least 3) and named
// by QIRO_ROOT while it lives.
class BenchAppliance {
public:
    explicit BenchAppliance(const Json::Value& state, int depth = kServeRootDepth);
    ~BenchAppliance();
    const std::string& Root() const { return root_; }

private:
    std::string top_;
    std::string root_;
};

// The demo appliance's shape with `entries` per-user limits (each user known to the user
// database) and as many flags in each privilege profile, and in profile P the flag of the id
// kProfileMarkerId + P alone.
constexpr unsigned int kProfileMarkerId = 900;
Json::Value StateWithEntries(int entries);

// The settings module, opened once.
const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& Modules();

// One request through the module's entry; aborts the benchmark on a failed answer.
qiro::host::Answer Serve(const std::string& method, const Json::Value& params);

// The parameters of a "set" that gives back the record of the appliance that QIRO_ROOT names
// with the default link limit `limit`: alternating two limits, each "set" changes one key.
Json::Value DefaultLimitSet(int limit);

}  // namespace qiro::bench
