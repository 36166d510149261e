// Appliances for the benchmarks, and the module loaded the way the host loads it.
#pragma once

#include "host/request_runner.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace qirobench {

// An appliance laid out under a temporary root and named by QIRO_ROOT while it lives.
class BenchAppliance {
public:
    explicit BenchAppliance(const Json::Value& state);
    ~BenchAppliance();
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// The demo appliance's shape with `entries` per-user limits (each user known to the user
// database) and as many flags in each privilege profile.
Json::Value StateWithEntries(int entries);

// The settings module, opened once.
const std::vector<std::unique_ptr<qirohost::LoadedModule>>& Modules();

// One request through the module's entry; aborts the benchmark on a failed answer.
qirohost::Answer Serve(const std::string& method, const Json::Value& params);

}  // namespace qirobench
