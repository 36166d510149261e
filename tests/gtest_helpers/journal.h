// The journal of one request as the stand-in writes it (one JSON line a call), and the
// checks that tests make on it.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <set>
#include <string>
#include <vector>

namespace qiro::test {

struct JournalCall {
    std::string name;
    Json::Value args;    // an array, out-parameters left out
    Json::Value result;
    Json::Value line;    // the whole line as written
};
using Journal = std::vector<JournalCall>;

// The journal file at `path`, a call a line; a line that is not JSON throws. No file: empty.
Journal ReadJournal(const std::string& path);
// The journal one call a line, for failure messages.
std::string Describe(const Journal& journal);

// Index of the first call named `name` at or after `from` whose arguments begin with `args`
// (null there matches any argument; a null `args` matches every call); -1 when there is none.
int IndexOf(const Journal& journal, const std::string& name,
            const Json::Value& args = Json::Value(), size_t from = 0);
int CountOf(const Journal& journal, const std::string& name,
            const Json::Value& args = Json::Value());
std::vector<JournalCall> CallsOf(const Journal& journal, const std::string& name);
// Names of the calls after `index`, in order.
std::vector<std::string> NamesAfter(const Journal& journal, int index);

struct Step {
    Step(const char* stepName) : name(stepName) {}
    Step(const char* stepName, Json::Value stepArgs) : name(stepName), args(std::move(stepArgs)) {}
    std::string name;
    Json::Value args;  // as for IndexOf
};
// Whether the journal holds the steps in this order (other calls may come between them).
::testing::AssertionResult InOrder(const Journal& journal, const std::vector<Step>& steps);

// Whether every call after `index` is one of `allowed`: what a request may still do once it
// has failed there.
::testing::AssertionResult OnlyCallsAfter(const Journal& journal, int index,
                                          const std::set<std::string>& allowed);
// Whether the three reads of the library's error record come right after call `index`,
// followed by the call `then` when one is named.
::testing::AssertionResult ErrorRecordReadNext(const Journal& journal, int index,
                                               const std::string& then = "");

}  // namespace qiro::test
