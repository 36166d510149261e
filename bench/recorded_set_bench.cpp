// What the host adds to a "set" that it records (serve and `settings`): its lock, a read of
// the record before and after, and the history entry; against the bare "set" of `call`, on
// the same appliance in the same run.
#include "bench/bench_appliance.h"

#include "appliance/standin.h"
#include "host/history/recorded_set.h"
#include "tests/settings_requests/settings_fixture.h"

#include <benchmark/benchmark.h>

namespace qiro::bench {
namespace {

qiro::host::Request SetRequest(const Json::Value& params) { return qiro::fixture::SettingsRequest("admin", "set", params); }

void BM_BareSet(benchmark::State& state) {
    BenchAppliance appliance(qiro::standin::DemoState());
    const qiro::host::Request sets[2] = {SetRequest(DefaultLimitSet(10)), SetRequest(DefaultLimitSet(20))};
    size_t turn = 0;
    for (auto _ : state) {
        qiro::host::Answer answer = qiro::host::RunRequest(Modules(), sets[turn++ % 2]);
        if (answer.hostError || answer.code != 0) state.SkipWithError("the set failed");
    }
}

void BM_RecordedSet(benchmark::State& state) {
    BenchAppliance appliance(qiro::standin::DemoState());
    const qiro::host::Request sets[2] = {SetRequest(DefaultLimitSet(10)), SetRequest(DefaultLimitSet(20))};
    qiro::host::SetContext context;
    context.root = appliance.Root();
    context.channel = "api";
    size_t turn = 0;
    for (auto _ : state) {
        qiro::host::RecordedSet outcome = qiro::host::RunRecordedSet(Modules(), sets[turn++ % 2], context, nullptr);
        if (outcome.answer.hostError || outcome.answer.code != 0 || outcome.historyId == 0)
            state.SkipWithError("the recorded set failed");
    }
}

BENCHMARK(BM_BareSet)->Name("set/bare")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordedSet)->Name("set/recorded")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qiro::bench
