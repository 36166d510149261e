/*
 * Makes a uniquely named folder and removes it with its owner.
 */
#include "tests/gtest_helpers/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qiro::test {

TempFolder::TempFolder(const std::string& prefix, const std::string& parent) {
    const std::string pattern = parent + "/" + prefix + ".XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (const char* made = mkdtemp(name.data())) path_ = made;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace qiro::test
