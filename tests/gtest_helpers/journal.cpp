#include "tests/gtest_helpers/journal.h"

#include "tests/gtest_helpers/json_text.h"

#include <fstream>

namespace qiro::test {

namespace {

bool ArgsMatch(const Json::Value& actual, const Json::Value& expected) {
    if (expected.isNull()) return true;
    if (!actual.isArray() || actual.size() < expected.size()) return false;
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        if (expected[i].isNull()) continue;
        if (Text(actual[i]) != Text(expected[i])) return false;
    }
    return true;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text = "[";
    for (const std::string& name : names) text += (text.size() > 1 ? ", " : "") + name;
    return text + "]";
}

}  // namespace

Journal ReadJournal(const std::string& path) {
    Journal journal;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        const Json::Value line = ParseJson(text);
        journal.push_back({line["call"].asString(), line["args"], line["result"], line});
    }
    return journal;
}

std::string Describe(const Journal& journal) {
    std::string text;
    for (const JournalCall& call : journal)
        text += call.name + " " + Text(call.args) + " -> " + Text(call.result) + "\n";
    return text;
}

int IndexOf(const Journal& journal, const std::string& name, const Json::Value& args,
            size_t from) {
    for (size_t i = from; i < journal.size(); ++i)
        if (journal[i].name == name && ArgsMatch(journal[i].args, args)) return static_cast<int>(i);
    return -1;
}

int CountOf(const Journal& journal, const std::string& name, const Json::Value& args) {
    int count = 0;
    for (const JournalCall& call : journal)
        if (call.name == name && ArgsMatch(call.args, args)) ++count;
    return count;
}

std::vector<JournalCall> CallsOf(const Journal& journal, const std::string& name) {
    std::vector<JournalCall> calls;
    for (const JournalCall& call : journal)
        if (call.name == name) calls.push_back(call);
    return calls;
}

std::vector<std::string> NamesAfter(const Journal& journal, int index) {
    std::vector<std::string> names;
    for (size_t i = static_cast<size_t>(index + 1); i < journal.size(); ++i)
        names.push_back(journal[i].name);
    return names;
}

::testing::AssertionResult InOrder(const Journal& journal, const std::vector<Step>& steps) {
    size_t from = 0;
    for (const Step& step : steps) {
        const int index = IndexOf(journal, step.name, step.args, from);
        if (index < 0) {
            return ::testing::AssertionFailure()
                   << "no " << step.name << " " << (step.args.isNull() ? "" : Text(step.args))
                   << " after call #" << from << " of the journal";
        }
        from = static_cast<size_t>(index) + 1;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OnlyCallsAfter(const Journal& journal, int index,
                                          const std::set<std::string>& allowed) {
    std::vector<std::string> others;
    for (const std::string& name : NamesAfter(journal, index))
        if (!allowed.count(name)) others.push_back(name);
    if (others.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Listed(others) << " called after call #" << index;
}

::testing::AssertionResult ErrorRecordReadNext(const Journal& journal, int index,
                                               const std::string& then) {
    std::vector<std::string> expected = {"QLIBCErrGet", "QLIBCErrorGetFile", "QLIBCErrorGetLine"};
    if (!then.empty()) expected.push_back(then);
    std::vector<std::string> next = NamesAfter(journal, index);
    if (next.size() > expected.size()) next.resize(expected.size());
    if (next == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after call #" << index << " come " << Listed(next)
                                         << ", not " << Listed(expected);
}

}  // namespace qiro::test
