#include "host/module_loader.h"

#include "host/install_layout.h"

#include "host/host_errors.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

namespace qirohost {

namespace {

// A table longer than this has lost its all-zero end row.
constexpr size_t kMaxRows = 4096;

bool IsEndRow(const APITableEntry& row) {
    return row.api == nullptr && row.version == 0 && row.method == nullptr && row.entry == nullptr;
}

bool IsServingRow(const APITableEntry& row) {
    return row.api != nullptr && row.method != nullptr && row.entry != nullptr;
}

const APITableEntry* FindTable(void* handle) {
    if (void* function = dlsym(handle, "GetAPITable")) {
        auto getTable = reinterpret_cast<GetAPITableFunction>(function);
        return getTable();
    }
    return static_cast<const APITableEntry*>(dlsym(handle, "gTable"));
}

bool ReadRows(const APITableEntry* table, std::vector<APITableEntry>* rows, std::string* error) {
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

bool TableServes(const std::vector<APITableEntry>& rows, const std::string& api, int version,
                 const std::string& method) {
    for (const APITableEntry& row : rows)
        if (api == row.api && row.version == version && method == row.method) return true;
    return false;
}

// A description that names a method the table does not serve belongs to another module.
bool DescriptionFitsTable(const ApiDescription& description, const std::vector<APITableEntry>& rows,
                          std::string* error) {
    for (const DescribedApi& api : description.apis) {
        for (const auto& [method, unused] : api.methods) {
            if (TableServes(rows, api.api, api.version, method)) continue;
            *error = "the description names " + api.api + " version " + std::to_string(api.version) +
                     " method \"" + method + "\", which its table does not serve";
            return false;
        }
    }
    return true;
}

}  // namespace

LoadedModule::LoadedModule(void* handle, std::string path, std::vector<APITableEntry> rows)
    : handle_(handle), path_(std::move(path)), rows_(std::move(rows)) {}

LoadedModule::~LoadedModule() { dlclose(handle_); }

bool LoadedModule::ReadDescription(std::string* error) {
    const std::string path = DescriptionPathFor(path_);
    Result<std::optional<ApiDescription>> read = ReadApiDescription(path);
    if (!read.Ok()) {
        *error = read.Message();
        return false;
    }
    if (!read.Value()) return true;
    description_ = std::move(*read.Value());
    described_ = DescriptionFitsTable(description_, rows_, error);
    if (!described_) *error = path + ": " + *error;
    return described_;
}

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string* error,
                                                 Description use) {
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
        std::unique_ptr<LoadedModule> module(new LoadedModule(handle, path, std::move(rows)));
        std::string descriptionError;
        if (use == Description::kIgnore || module->ReadDescription(&descriptionError)) return module;
        *error = path + ": " + descriptionError;
        return nullptr;  // the module's destructor closes the handle
    }
    *error = path + ": " + tableError;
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

}  // namespace qirohost
