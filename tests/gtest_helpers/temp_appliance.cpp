/*
 * Lays out an appliance in a temporary folder and directs the process to it through QIRO_ROOT. The
 * variable is one for the process, so two appliances alive together would share it: the later one
 * takes it over, and the first to go unsets it.
 */
#include "tests/gtest_helpers/temp_appliance.h"

#include "appliance/standin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qiro::test {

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

TempAppliance::TempAppliance(const Json::Value& state, const std::string& parent)
    : folder_("qiro-test", parent) {
    // With an empty root, PathOf would name the host's own files.
    if (Root().empty()) throw std::runtime_error("cannot make a temporary root");
    qiro::standin::Outcome outcome = qiro::standin::InitAppliance(Root(), state);
    if (!outcome.ok) ADD_FAILURE() << "the test appliance cannot be laid out: " << outcome.message;
    // A request keeps the root it was given: the new root is taken up between requests.
    qiro::standin::EndRequest();
    setenv("QIRO_ROOT", Root().c_str(), 1);
    unsetenv("QIRO_FAULTS");
    unsetenv("QIRO_JOURNAL");
}

TempAppliance::~TempAppliance() {
    // Ends the request while the root still exists; `folder_` is removed only after this body.
    qiro::standin::EndRequest();
    unsetenv("QIRO_ROOT");
}

std::string TempAppliance::ReadFile(const std::string& appliancePath) const {
    // The qualified name picks the free function; a plain ReadFile would call this method again.
    return qiro::test::ReadFile(PathOf(appliancePath));
}

Json::Value TempAppliance::Dump() const {
    Json::Value state;
    qiro::standin::Outcome outcome = qiro::standin::DumpAppliance(Root(), &state);
    if (!outcome.ok) ADD_FAILURE() << "dump failed: " << outcome.message;
    return state;
}

}  // namespace qiro::test
