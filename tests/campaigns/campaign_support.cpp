#include "tests/campaigns/campaign_support.h"

#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/json_text.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <set>

namespace qiro::campaign {

// The match is exact and case-sensitive, so an unset variable or a value such as "1" selects the
// quick run. The null test must come first, since a std::string cannot be built from null.
bool FullCampaign() {
    const char* value = std::getenv("QIRO_CAMPAIGN");
    return value && std::string(value) == "full";
}

void AddUsers(Json::Value* state, const std::string& name, unsigned int firstUid, int count) {
    for (int index = 0; index < count; ++index) {
        Json::Value user(Json::objectValue);
        user["name"] = name + std::to_string(index);
        user["uid"] = firstUid + static_cast<unsigned int>(index);
        user["gid"] = 100;
        (*state)["users"].append(user);
    }
}

std::vector<std::string> CallArgs(const std::string& root, const std::string& method,
                                  const Json::Value& params) {
    std::vector<std::string> assignments;
    for (const std::string& name : params.getMemberNames())
        assignments.push_back(name + "=" + qiro::test::Text(params[name]));
    return qiro::test::CallArgs(root, "admin", method, assignments);
}

std::string IntegrityCheck(const std::string& dbPath) {
    sqlite3* db = nullptr;
    // Read-only without the create flag, so a missing file is reported instead of being made anew
    // and passing as "ok".
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that must be released; closing null does nothing.
        sqlite3_close(db);
        return "cannot open " + dbPath;
    }
    std::string report;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        report = sqlite3_errmsg(db);
    } else {
        // Each row is one finding, joined by "; ". An error on the first step leaves the report
        // empty, which still differs from "ok".
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!report.empty()) report += "; ";
            report += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses while one is
    // outstanding.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return report;
}

namespace {

void Flatten(const Json::Value& value, const std::string& path,
             std::vector<std::pair<std::string, std::string>>* out) {
    if (value.isObject() && !value.empty()) {
        for (const std::string& name : value.getMemberNames()) Flatten(value[name], path + "/" + name, out);
        return;
    }
    out->emplace_back(path, qiro::test::Text(value));
}

bool GrowsOnly(const std::string& path) {
    return path.rfind("/events", 0) == 0 || path.rfind("/notifications", 0) == 0 ||
           path.rfind("/qirologd", 0) == 0;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Leaves(const Json::Value& state) {
    std::vector<std::pair<std::string, std::string>> leaves;
    Flatten(state, "", &leaves);
    return leaves;
}

// Each leaf is judged alone, so a state with some sections old and others new passes. If a limit
// was 20 before and 6 after, 20 or 6 is accepted and 13 is reported.
std::vector<std::string> MixedLeaves(const Json::Value& before, const Json::Value& after,
                                     const Json::Value& seen) {
    std::map<std::string, std::set<std::string>> allowed;
    for (const auto& leaf : Leaves(before)) allowed[leaf.first].insert(leaf.second);
    for (const auto& leaf : Leaves(after)) allowed[leaf.first].insert(leaf.second);
    std::map<std::string, std::string> seenLeaves;
    for (const auto& leaf : Leaves(seen)) seenLeaves[leaf.first] = leaf.second;
    // A leaf that only one side has may be absent in what is seen.
    std::map<std::string, int> sides;
    // Bit 1 marks a path in before and bit 2 one in after; 3 means both have it, so its absence is
    // an error.
    for (const auto& leaf : Leaves(before)) sides[leaf.first] |= 1;
    for (const auto& leaf : Leaves(after)) sides[leaf.first] |= 2;

    std::vector<std::string> mixed;
    for (const auto& entry : allowed) {
        if (GrowsOnly(entry.first)) continue;
        const auto found = seenLeaves.find(entry.first);
        const bool mayBeAbsent = sides[entry.first] != 3;
        if (found == seenLeaves.end()) {
            if (!mayBeAbsent) mixed.push_back(entry.first + " is missing");
        } else if (!entry.second.count(found->second)) {
            mixed.push_back(entry.first + " = " + found->second);
        }
    }
    // The loop above visits only known paths, so paths found in neither state need this second
    // pass.
    for (const auto& leaf : seenLeaves)
        if (!GrowsOnly(leaf.first) && !allowed.count(leaf.first))
            mixed.push_back(leaf.first + " = " + leaf.second + " (neither before nor after)");
    return mixed;
}

}  // namespace qiro::campaign
