/*
 * Holds what the fuzz targets keep between inputs: a temporary folder, the opened modules and the
 * parsed base state are function-local statics, each built on its first call and handed out by
 * reference afterwards. Setup that fails aborts the process, so no target goes on with a half-made
 * environment. The folder is removed by an exit handler.
 */
#include "fuzz/scratch_root.h"

#include "appliance/core/json_file.h"
#include "host/system_log.h"

#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qiro::fuzz {

namespace {

const char* const kBaseState = R"({
  "users": [{"name": "admin", "uid": 1024, "gid": 100}, {"name": "alice", "uid": 1025, "gid": 100}],
  "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]}, {"name": "users", "gid": 100, "members": ["admin", "alice"]}],
  "config": {"supportmount": "yes", "filebrowserxferlog": "no", "FB_SHARING_SETTING": "per_user",
             "FB_SHARING_TAVLIN_PROTOCOL": "https", "sharing_default_limit": "1000"},
  "defaults": {"supportvostrel": "yes"},
  "services": {"pgsql": true, "userhome": true},
  "volumes": ["volume1"],
  "service_volumes": {"pgsql": "volume1"},
  "mount": {"vd_everyone": 1, "rf_everyone": 0},
  "sharing_privileges": {"0": {"1025": true}, "1": {}, "2": {"100": true}, "3": {}},
  "sharing_limits": {"1025": 20},
  "bandwidth": {"1": {"mode": 3, "schedule_plan": "mon 08-18"}}
})";

std::string MakeScratchFolder() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    if (!base) base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = std::string(base) + "/qiro-fuzz.XXXXXX";
    // mkdtemp overwrites the six X characters in place, so `pattern` must be writable and
    // afterwards holds the real folder's name.
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    // atexit takes a plain function, so the lambda cannot capture the path and reads it from a
    // static. The static is constructed before the handler is registered, and so is destroyed only
    // after the handler has run.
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
    // With an error_code a removal that fails does not throw; a missing path, as before the first
    // input, is no error either.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& SettingsModule() {
    static const auto modules = [] {
        auto opened = qiro::host::OpenModules(QIRO_MODULE_FOLDER);
        if (!opened.Ok()) {
            std::fprintf(stderr, "fuzz: no module in %s: %s\n", QIRO_MODULE_FOLDER, opened.Message().c_str());
            std::abort();
        }
        // Moved out because a vector of unique_ptr cannot be copied.
        return std::move(opened.Value());
    }();
    return modules;
}

const Json::Value& BaseState() {
    static const Json::Value state = [] {
        Json::Value parsed;
        if (!qiro::common::ParseJsonText(kBaseState, &parsed)) std::abort();
        return parsed;
    }();
    return state;
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void SilenceSystemLog() {
    qiro::host::SetLogSink(nullptr, nullptr);
    qiro::host::SetForwardToSystemLog(false);
}

}  // namespace qiro::fuzz
