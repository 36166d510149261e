#include "host/module_loader.h"

#include "host/install_layout.h"

#include "host/host_errors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

namespace qiro::host {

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

Result<std::vector<APITableEntry>> ReadRows(const APITableEntry* table) {
    std::vector<APITableEntry> rows;
    for (size_t i = 0; i < kMaxRows; ++i) {
        if (IsEndRow(table[i])) return rows;
        if (!IsServingRow(table[i])) return Failure("row " + std::to_string(i + 1) + " of the table is incomplete");
        rows.push_back(table[i]);
    }
    return Failure("the table has no all-zero end row");
}

bool TableServes(const std::vector<APITableEntry>& rows, const std::string& api, int version,
                 const std::string& method) {
    for (const APITableEntry& row : rows)
        if (api == row.api && row.version == version && method == row.method) return true;
    return false;
}

// A description that names a method the table does not serve belongs to another module.
Status DescriptionFitsTable(const ApiDescription& description, const std::vector<APITableEntry>& rows) {
    for (const DescribedApi& api : description.apis) {
        for (const auto& [method, unused] : api.methods) {
            if (TableServes(rows, api.api, api.version, method)) continue;
            return Failure("the description names " + api.api + " version " + std::to_string(api.version) +
                           " method \"" + method + "\", which its table does not serve");
        }
    }
    return Success();
}

}  // namespace

LoadedModule::LoadedModule(void* handle, std::string path, std::vector<APITableEntry> rows)
    : handle_(handle), path_(std::move(path)), rows_(std::move(rows)) {}

LoadedModule::~LoadedModule() { dlclose(handle_); }

Status LoadedModule::ReadDescription() {
    const std::string path = DescriptionPathFor(path_);
    Result<std::optional<ApiDescription>> read = ReadApiDescription(path);
    if (!read.Ok()) return read.GetStatus();
    if (!read.Value()) return Success();
    const Status fits = DescriptionFitsTable(*read.Value(), rows_);
    if (!fits.Ok()) return Failure(path + ": " + fits.Message());
    description_ = std::move(*read.Value());
    described_ = true;
    return Success();
}

Result<std::unique_ptr<LoadedModule>> LoadedModule::Open(const std::string& path, Description use) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return Failure("cannot load " + path + ": " + dlerror());
    const APITableEntry* table = FindTable(handle);
    Result<std::vector<APITableEntry>> rows = Failure("it exports neither GetAPITable nor gTable");
    if (table) rows = ReadRows(table);
    if (!rows.Ok()) {
        dlclose(handle);
        return Failure(path + ": " + rows.Message());
    }
    std::unique_ptr<LoadedModule> module(new LoadedModule(handle, path, std::move(rows.Value())));
    if (use == Description::kRead) {
        const Status described = module->ReadDescription();
        // The module's destructor closes the handle.
        if (!described.Ok()) return Failure(path + ": " + described.Message());
    }
    return module;
}

Result<std::vector<std::unique_ptr<LoadedModule>>> OpenModules(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) names.push_back(name);
        }
        closedir(dir);
    } else {
        return Failure("cannot read the modules folder " + folder, kHostNoModule);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::unique_ptr<LoadedModule>> modules;
    std::string problems;
    for (const std::string& name : names) {
        Result<std::unique_ptr<LoadedModule>> module = LoadedModule::Open(folder + "/" + name);
        if (module.Ok())
            modules.push_back(std::move(module.Value()));
        else
            problems += (problems.empty() ? "" : "; ") + module.Message();
    }
    if (!modules.empty()) return modules;
    return Failure(problems.empty() ? "no module in " + folder : problems, kHostNoModule);
}

Route FindRoute(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& api,
                int version, const std::string& method) {
    Route route;
    route.hostError = kHostNoSuchApi;
    for (const auto& module : modules) {
        for (const APITableEntry& row : module->Rows()) {
            if (api != row.api) continue;
            if (route.hostError == kHostNoSuchApi) route.hostError = kHostNoSuchVersion;
            if (row.version != version) continue;
            route.hostError = kHostNoSuchMethod;
            if (method != row.method) continue;
            route.entry = row.entry;
            route.hostError = 0;
            if (const ApiDescription* description = module->Describes())
                route.description = description->Find(api, version, method);
            return route;
        }
    }
    return route;
}

std::string DefaultModulesFolder() {
    return FolderBesideBinary(BinaryFolder(), InstalledModulesRelative(), "modules");
}

}  // namespace qiro::host
