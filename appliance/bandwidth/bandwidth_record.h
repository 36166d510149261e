// A bandwidth configuration record as the bandwidth store keeps it:
//   {"mode": n, "schedule_plan": "...", "library_bytes": "40 hex digits"}
// library_bytes are bytes 0-3 and then 8-23 of `BandwidthGlobalConf`. Bytes 0-3 hold the
// record's type as a 32-bit little-endian number, so that a record handed back to
// QIROBandwidthGlobalConfSet names the configuration it belongs to.
#pragma once

#include "platform/bandwidth.h"

#include <json/value.h>

#include <string>

namespace qiro::standin {

constexpr size_t kPlanCapacity = sizeof(BandwidthGlobalConf::schedulePlan);  // 255 bytes + NUL

// The type named by bytes 0-3.
int RecordType(const BandwidthGlobalConf& record);

// The key of a type in the store and the state ("1").
std::string TypeKey(int type);
// Decimal text of a 32-bit integer as TypeKey writes it; false for anything else.
bool ParseTypeKey(const std::string& key, int* type);

// Fills `record` (zeroed first) from a stored record of `type`. False when `stored` is not
// a record of that type: a member missing or of the wrong form, a plan of more than 255
// bytes or with a NUL, or library bytes that do not start with the type.
bool RecordFromJson(int type, const Json::Value& stored, BandwidthGlobalConf* record);

// Whether the plan ends with a NUL within its 256 bytes, as a record to store must.
bool PlanTerminated(const BandwidthGlobalConf& record);

// The stored form; the plan is taken up to its first NUL, or whole when it has none (so that
// the journal shows what a caller passed).
Json::Value RecordAsJson(const BandwidthGlobalConf& record);

// A record of the state file with its defaults filled in: mode 2, an empty plan, library
// bytes of the type then zeros.
Json::Value WithDefaults(int type, const Json::Value& given);

}  // namespace qiro::standin
