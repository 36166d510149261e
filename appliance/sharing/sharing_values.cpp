#include "appliance/sharing/sharing_values.h"

#include "appliance/core/json_file.h"

#include <cstdint>

namespace qiro::standin {

bool ParseIdText(const std::string& text, unsigned int* id) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps `value` below 2^32 before the next multiplication, so 64
        // bits cannot overflow however long the text is. "4294967296" fails at its last digit,
        // while "007" gives 7.
        if (value > UINT32_MAX) return false;
    }
    *id = static_cast<unsigned int>(value);
    return true;
}

bool ParseChangeMap(const std::map<std::string, std::string>& changes, FlagMap* out) {
    FlagMap flags;
    for (const auto& change : changes) {
        unsigned int id = 0;
        if (!ParseIdText(change.first, &id)) return false;
        if (change.second != "true" && change.second != "false") return false;
        bool flag = change.second == "true";
        auto inserted = flags.emplace(id, flag);
        // A repeated id with the same flag is accepted.
        if (!inserted.second && inserted.first->second != flag) return false;
    }
    out->swap(flags);
    return true;
}

bool ParseLimitList(const Json::Value& list, LimitMap* out) {
    if (!list.isArray()) return false;
    LimitMap limits;
    for (const Json::Value& element : list) {
        if (!element.isObject()) return false;
        long long uid = 0;
        long long limit = 0;
        if (!qiro::common::JsonIntegerIn(element["uid"], 0, UINT32_MAX, &uid) ||
            !qiro::common::JsonIntegerIn(element["limit"], INT32_MIN, INT32_MAX, &limit))
            return false;
        if (!limits.emplace(static_cast<unsigned int>(uid), static_cast<int>(limit)).second)
            return false;
    }
    out->swap(limits);
    return true;
}

}  // namespace qiro::standin
