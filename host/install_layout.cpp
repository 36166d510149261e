#include "host/install_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#ifndef QIRO_VERSION
#error "QIRO_VERSION comes from the project's version"
#endif
#ifndef QIRO_INSTALLED_MODULES
#error "QIRO_INSTALLED_MODULES comes from the install rules"
#endif
#ifndef QIRO_INSTALLED_PAGE
#error "QIRO_INSTALLED_PAGE comes from the install rules"
#endif

namespace qiro::host {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const char* ProductVersion() { return QIRO_VERSION; }

std::string BinaryFolder() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "";
    return ParentOf(std::string(path, static_cast<size_t>(length)));
}

std::string FolderBesideBinary(const std::string& binFolder, const std::string& installedRelative,
                               const std::string& buildName) {
    if (binFolder.empty()) return buildName;
    const std::string installed = binFolder + "/" + installedRelative;
    if (IsFolder(installed)) return installed;
    return ParentOf(binFolder) + "/" + buildName;
}

std::string InstalledModulesRelative() { return QIRO_INSTALLED_MODULES; }
std::string InstalledPageRelative() { return QIRO_INSTALLED_PAGE; }

}  // namespace qiro::host
