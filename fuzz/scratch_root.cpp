#include "fuzz/scratch_root.h"

#include "host/system_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qirofuzz {

namespace {

std::string MakeScratchFolder() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    if (!base) base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = std::string(base) + "/qiro-fuzz.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { RemoveTree(removeAtExit); });
    return pattern;
}

}  // namespace

const std::string& ScratchFolder() {
    static const std::string folder = MakeScratchFolder();
    return folder;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

const std::vector<std::unique_ptr<qirohost::LoadedModule>>& SettingsModule() {
    static const auto modules = [] {
        std::string error;
        auto opened = qirohost::OpenModules(QIRO_MODULE_FOLDER, &error);
        if (opened.empty()) {
            std::fprintf(stderr, "fuzz: no module in %s: %s\n", QIRO_MODULE_FOLDER, error.c_str());
            std::abort();
        }
        return opened;
    }();
    return modules;
}

void SilenceSystemLog() {
    qirohost::SetLogSink(nullptr, nullptr);
    qirohost::SetForwardToSystemLog(false);
}

}  // namespace qirofuzz
