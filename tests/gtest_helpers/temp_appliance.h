// A fresh appliance for one test: laid out from a small state under a temporary root, named
// by QIRO_ROOT while it lives, and removed afterwards.
#pragma once

#include "tests/gtest_helpers/json_text.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <json/value.h>

#include <string>

namespace qiro::test {

// The bytes of the file at host path `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file at host path `path` with `text`.
void WriteFile(const std::string& path, const std::string& text);

// A scratch folder for one test: appliance roots, state files, journals and captured output.
class Scratch : public TempFolder {
public:
    Scratch() : TempFolder("qiro-cli") {}
    // Writes `content` to the file `name` and gives its path.
    std::string Write(const std::string& name, const std::string& content) const {
        WriteFile(*this / name, content);
        return *this / name;
    }
};

class TempAppliance {
public:
    // Lays out `state` (sections optional) and points QIRO_ROOT at it; QIRO_FAULTS and
    // QIRO_JOURNAL are cleared. A state that cannot be laid out fails the test. The root is
    // made under `parent`: a test of many whole requests that is about no disk may choose
    // a memory file system, where a flush costs nothing.
    explicit TempAppliance(const Json::Value& state = Json::Value(Json::objectValue),
                           const std::string& parent = "/tmp");
    ~TempAppliance();
    TempAppliance(const TempAppliance&) = delete;
    TempAppliance& operator=(const TempAppliance&) = delete;

    const std::string& Root() const { return folder_.Path(); }
    // The host path of an appliance path ("/etc/qiroinfo.conf").
    std::string PathOf(const std::string& appliancePath) const { return Root() + appliancePath; }
    std::string ReadFile(const std::string& appliancePath) const;
    // The appliance's state as dump prints it.
    Json::Value Dump() const;

private:
    TempFolder folder_;
};

}  // namespace qiro::test
