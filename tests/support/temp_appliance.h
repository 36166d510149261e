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

// A folder for one test's scratch files (fault plans, journals, module copies), removed with
// the object.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "qiro-scratch");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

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
