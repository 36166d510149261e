// The platform's event log and log-daemon control, over the event log and daemon stores.
#include "platform/event_log.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/eventlog/event_log_store.h"
#include "appliance/eventlog/log_daemon_store.h"

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

constexpr int kFailed = -1;

// `texts` must point to four entries, as the loop below reads exactly that many and keeps their
// order.
Json::Value Event(int level, int kind, unsigned int id, const char* const* texts) {
    Json::Value event(Json::objectValue);
    // A signed 64-bit integer holds every unsigned int, so an id of 4294967295 stays positive
    // instead of turning into -1.
    event["id"] = static_cast<Json::Int64>(id);
    event["level"] = level;
    event["kind"] = kind;
    event["texts"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 4; ++i) event["texts"].append(TextArg(texts[i]));
    event["time"] = qiro::standin::UtcTimestamp();
    return event;
}

}  // namespace

extern "C" {

int QIROLogSet1(int level, int kind, unsigned int id, const char* text1, const char* text2,
                const char* text3, const char* text4) {
    auto args = [&] {
        return ArgList({level, kind, Json::Value(static_cast<Json::UInt>(id)), TextArg(text1),
                        TextArg(text2), TextArg(text3), TextArg(text4)});
    };
    return PlatformCall(qiro::standin::Call::kQIROLogSet1, args, FaultAsInt, [&] {
        const char* texts[] = {text1, text2, text3, text4};
        std::string path;
        // The event, with its time, is built before AppendEvent starts to wait for the lock.
        // Writers that queue may therefore be stored in another order than their times suggest. A
        // failed ResolvePath ends the condition early, so nothing is appended without a path.
        if (!qiro::standin::ResolvePath(qiro::standin::kEventsPath, &path) ||
            !qiro::standin::AppendEvent(qiro::standin::ApplianceRoot(), path, Event(level, kind, id, texts)))
            return kFailed;
        return 0;
    });
}

int QIROQirologd(int action) {
    return PlatformCall(qiro::standin::Call::kQIROQirologd, [&] { return ArgList({action}); }, FaultAsInt, [&] {
        // Checked before the path is resolved, so a refused number leaves the store untouched.
        // After this test the choice below has two cases: 1 is a restart and 0 a run-key update.
        if (action != 0 && action != 1) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        std::string path;
        qiro::standin::LogDaemonAction what = action == 1 ? qiro::standin::LogDaemonAction::kRestart
                                                    : qiro::standin::LogDaemonAction::kUpdateRunKey;
        // Both calls set the error record themselves when they fail, so only the return value is
        // left to give.
        if (!qiro::standin::ResolvePath(qiro::standin::kQirologdPath, &path) ||
            !qiro::standin::ApplyLogDaemonAction(qiro::standin::ApplianceRoot(), path, what))
            return kFailed;
        return 0;
    });
}

}  // extern "C"
