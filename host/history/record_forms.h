// What the host knows of the record's keys to resolve a change it finds pending: a form of
// the record in which two records compare key by key (privilege lists as sets of ids, values
// in their stored form), the form a "set" would leave, and the "set"s from one form to
// another. The settings command's record schema gives them; the history keeps no list of keys.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace qiro::host {

class RecordForms {
public:
    virtual ~RecordForms() = default;
    // `record` as "get" answers it, in the compared form: an object of record keys.
    virtual Json::Value Compared(const Json::Value& record) const = 0;
    // The compared form `compared` after "set"s of `sets`, in order, as they ask.
    virtual Json::Value AfterSets(const Json::Value& compared, const std::vector<Json::Value>& sets) const = 0;
    // The parameters of the "set"s that turn the compared form `from` into `to`.
    virtual std::vector<Json::Value> SetsBetween(const Json::Value& from, const Json::Value& to) const = 0;
    // Whether "set" takes a parameter of that name (a key of the record, a list's request
    // lists); an entry keeps the values of those only.
    virtual bool TakesParameter(const std::string& name, const Json::Value& record) const = 0;
};

}  // namespace qiro::host
