#include "tests/support/temp_appliance.h"

#include "appliance/standin.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qirotest {

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors))
        throw std::runtime_error("not JSON: " + errors + " in: " + text);
    return value;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Scratch::Scratch() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/qiro-cli.XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
}

Scratch::~Scratch() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TempAppliance::TempAppliance(const Json::Value& state) {
    char pattern[] = "/tmp/qiro-test.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("cannot make a temporary root");
    root_ = made;
    standin::Outcome outcome = standin::InitAppliance(root_, state);
    // ADD_FAILURE marks the test failed but does not stop it: construction goes on, so the
    // destructor still runs and removes the root.
    if (!outcome.ok) ADD_FAILURE() << "the test appliance cannot be laid out: " << outcome.message;
    setenv("QIRO_ROOT", root_.c_str(), 1);
    unsetenv("QIRO_FAULTS");
    unsetenv("QIRO_JOURNAL");
}

TempAppliance::~TempAppliance() {
    unsetenv("QIRO_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempAppliance::ReadFile(const std::string& appliancePath) const {
    return qirotest::ReadFile(PathOf(appliancePath));
}

Json::Value TempAppliance::Dump() const {
    Json::Value state;
    standin::Outcome outcome = standin::DumpAppliance(root_, &state);
    if (!outcome.ok) ADD_FAILURE() << "dump failed: " << outcome.message;
    return state;
}

}  // namespace qirotest
