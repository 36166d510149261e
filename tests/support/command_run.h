// Runs the built qiro-webapi as a user would, and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace qirotest {

struct CommandResult {
    int status = -1;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// `qiro-webapi ARGS` with `input` on standard input and without QIRO_ROOT, QIRO_FAULTS or
// QIRO_JOURNAL in its environment.
CommandResult RunWebapi(const std::vector<std::string>& args, const std::string& input = "");

// A file under /tmp holding `text`, removed with the object.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& text = "");
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qirotest
