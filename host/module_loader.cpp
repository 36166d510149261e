/*
 * Turns a folder of shared objects into LoadedModule objects and finds the row that serves a
 * request. OpenModules sorts the file names and passes each to LoadedModule::Open, which loads the
 * library, finds its table and copies the rows before the end row. FindRoute then searches those
 * copies in the same order. The copied rows still point into the library, so a module must stay
 * alive while its rows or a Route's entry are in use.
 */
#include "host/module_loader.h"

#include "host/host_errors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

namespace qirohost {

namespace {

// A table longer than this has lost its all-zero end row.
constexpr size_t kMaxRows = 4096;

// All four fields must be zero: a row with null pointers but version 1 is an incomplete row, not
// the end.
bool IsEndRow(const APITableEntry& row) {
    return row.api == nullptr && row.version == 0 && row.method == nullptr && row.entry == nullptr;
}

bool IsServingRow(const APITableEntry& row) {
    return row.api != nullptr && row.method != nullptr && row.entry != nullptr;
}

// The function is preferred when a module exports both symbols.
const APITableEntry* FindTable(void* handle) {
    if (void* function = dlsym(handle, "GetAPITable")) {
        auto getTable = reinterpret_cast<GetAPITableFunction>(function);
        return getTable();
    }
    return static_cast<const APITableEntry*>(dlsym(handle, "gTable"));
}

bool ReadRows(const APITableEntry* table, std::vector<APITableEntry>* rows, std::string* error) {
    // The end row must be among the first 4096 entries, which leaves room for 4095 serving rows.
    for (size_t i = 0; i < kMaxRows; ++i) {
        if (IsEndRow(table[i])) return true;
        if (!IsServingRow(table[i])) {
            *error = "row " + std::to_string(i + 1) + " of the table is incomplete";
            return false;
        }
        rows->push_back(table[i]);
    }
    *error = "the table has no all-zero end row";
    return false;
}

}  // namespace

LoadedModule::LoadedModule(void* handle, std::string path, std::vector<APITableEntry> rows)
    : handle_(handle), path_(std::move(path)), rows_(std::move(rows)) {}

LoadedModule::~LoadedModule() { dlclose(handle_); }

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved function fail here instead of in the middle of a request.
    // RTLD_LOCAL keeps one module's symbols from resolving those of the next.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = "cannot load " + path + ": " + dlerror();
        return nullptr;
    }
    const APITableEntry* table = FindTable(handle);
    std::vector<APITableEntry> rows;
    std::string tableError;
    if (!table) {
        tableError = "it exports neither GetAPITable nor gTable";
    } else if (ReadRows(table, &rows, &tableError)) {
        return std::unique_ptr<LoadedModule>(new LoadedModule(handle, path, std::move(rows)));
    }
    *error = path + ": " + tableError;
    // No LoadedModule took the handle over, so it is closed here.
    dlclose(handle);
    return nullptr;
}

std::vector<std::unique_ptr<LoadedModule>> OpenModules(const std::string& folder,
                                                       std::string* error) {
    std::vector<std::unique_ptr<LoadedModule>> modules;
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) names.push_back(name);
        }
        closedir(dir);
    } else {
        *error = "cannot read the modules folder " + folder;
        return modules;
    }
    // readdir gives no fixed order; sorting makes the first match in FindRoute the same on every
    // run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string moduleError;
        if (auto module = LoadedModule::Open(folder + "/" + name, &moduleError))
            modules.push_back(std::move(module));
        else
            *error += (error->empty() ? "" : "; ") + moduleError;
    }
    if (modules.empty() && error->empty()) *error = "no module in " + folder;
    return modules;
}

Route FindRoute(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& api,
                int version, const std::string& method) {
    Route route;
    // The error records the closest match so far. With only version 1 of an API served, asking for
    // version 2 ends as kHostNoSuchVersion, and asking version 1 for an unknown method ends as
    // kHostNoSuchMethod.
    route.hostError = kHostNoSuchApi;
    for (const auto& module : modules) {
        for (const APITableEntry& row : module->Rows()) {
            if (api != row.api) continue;
            // The condition keeps a later row from lowering kHostNoSuchMethod back to
            // kHostNoSuchVersion.
            if (route.hostError == kHostNoSuchApi) route.hostError = kHostNoSuchVersion;
            if (row.version != version) continue;
            route.hostError = kHostNoSuchMethod;
            if (method != row.method) continue;
            route.entry = row.entry;
            route.hostError = 0;
            return route;
        }
    }
    return route;
}

std::string DefaultModulesFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "modules";
    // readlink writes no terminating null, so the length bounds the string.
    std::string self(path, static_cast<size_t>(length));
    std::string binFolder = self.substr(0, self.find_last_of('/'));
    return binFolder.substr(0, binFolder.find_last_of('/')) + "/modules";
}

}  // namespace qirohost
