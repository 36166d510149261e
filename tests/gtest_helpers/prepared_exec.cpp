/*
 * Builds the argument and environment arrays for execve in the constructor, so that Exec allocates
 * nothing and only makes system calls.
 */
#include "tests/gtest_helpers/prepared_exec.h"

#include <unistd.h>

namespace qiro::test {

namespace {

// Without a '=', find gives npos and the whole entry is the name.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

bool Named(const std::string& entry, const std::vector<std::string>& names) {
    const std::string name = NameOf(entry);
    for (const std::string& other : names)
        if (name == other) return true;
    return false;
}

std::vector<std::string> Environment(const std::vector<std::string>& unset, const std::vector<std::string>& set) {
    std::vector<std::string> added, replaced = unset;
    for (const std::string& entry : set) {
        if (entry.find('=') == std::string::npos) continue;
        added.push_back(entry);
        // A variable being set is also dropped from the inherited ones, so it appears once: B=1
        // with `set` {"B=2"} leaves just B=2.
        replaced.push_back(NameOf(entry));
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!Named(*entry, replaced)) environment.emplace_back(*entry);
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    // The pointers lead into `texts`, which must neither change nor move afterwards.
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Members are initialised in declaration order, so the strings exist before the pointers into
// them.
PreparedExec::PreparedExec(std::vector<std::string> argv, const std::vector<std::string>& unset,
                           const std::vector<std::string>& set)
    : argv_(std::move(argv)), env_(Environment(unset, set)), argvPointers_(Pointers(argv_)), envPointers_(Pointers(env_)) {}

void PreparedExec::Exec() const {
    if (!argv_.empty()) ::execve(argvPointers_[0], argvPointers_.data(), envPointers_.data());
    // Reached only when execve fails or there is no program; _exit skips the parent's exit
    // handlers and buffered output.
    _exit(127);
}

}  // namespace qiro::test
