// A fresh appliance for one test: laid out from a small state under a temporary root, named
// by QIRO_ROOT while it lives, and removed afterwards.
#pragma once

#include <json/value.h>

#include <string>

namespace qirotest {

Json::Value ParseJson(const std::string& text);

// The bytes of the file at host path `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file at host path `path` with `text`.
void WriteFile(const std::string& path, const std::string& text);

// A scratch folder for one test: appliance roots, state files, journals and captured output.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& content) const {
        WriteFile(*this / name, content);
        return *this / name;
    }

private:
    std::string path_;
};

class TempAppliance {
public:
    // Lays out `state` (sections optional) and points QIRO_ROOT at it; QIRO_FAULTS and
    // QIRO_JOURNAL are cleared. A state that cannot be laid out fails the test.
    explicit TempAppliance(const Json::Value& state = Json::Value(Json::objectValue));
    ~TempAppliance();
    TempAppliance(const TempAppliance&) = delete;
    TempAppliance& operator=(const TempAppliance&) = delete;

    const std::string& Root() const { return root_; }
    // The host path of an appliance path ("/etc/qiroinfo.conf").
    std::string PathOf(const std::string& appliancePath) const { return root_ + appliancePath; }
    std::string ReadFile(const std::string& appliancePath) const;
    // The appliance's state as dump prints it.
    Json::Value Dump() const;

private:
    std::string root_;
};

}  // namespace qirotest
