// Where the host's own files are: the modules folder and the settings page, found from the
// binary's own location. Installed, they sit where the install rules put them (relative paths
// compiled in); in a build folder, beside the binary's folder (<build>/modules, <build>/page).
#pragma once

#include <string>

namespace qiro::host {

// The version of the product, as the build was configured.
const char* ProductVersion();

// The folder of the running binary; empty when /proc/self/exe cannot be read.
std::string BinaryFolder();

// The first of the installed folder (BINFOLDER/installedRelative) and the build folder's
// (BINFOLDER/../buildName) that exists; the build folder's when neither does.
std::string FolderBesideBinary(const std::string& binFolder, const std::string& installedRelative,
                               const std::string& buildName);

std::string InstalledModulesRelative();  // from the binary's folder
std::string InstalledPageRelative();

}  // namespace qiro::host
