// Opens web-API modules and finds the row of a request in their tables.
#pragma once

#include "platform/webapi_module.h"

#include <memory>
#include <string>
#include <vector>

namespace qirohost {

class LoadedModule {
public:
    // Opens the module file and reads its table up to the all-zero row. Null, with `error`
    // set, when the file cannot be loaded or has no valid table.
    static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string* error);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& Path() const { return path_; }
    const std::vector<APITableEntry>& Rows() const { return rows_; }

private:
    LoadedModule(void* handle, std::string path, std::vector<APITableEntry> rows);
    void* handle_;
    std::string path_;
    std::vector<APITableEntry> rows_;
};

// The modules folder beside the binary's folder: <prefix>/bin/qiro-webapi -> <prefix>/modules.
std::string DefaultModulesFolder();

// All modules ("*.so") of a folder, in name order; `error` tells what could not be opened.
std::vector<std::unique_ptr<LoadedModule>> OpenModules(const std::string& folder,
                                                       std::string* error);

struct Route {
    APIRequestEntry entry = nullptr;
    int hostError = 0;  // 0 when `entry` serves the request, else kHostNoSuch...
};

// The entry that serves `api`, `version` and `method`, matched exactly, in the first module
// that names it.
Route FindRoute(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& api,
                int version, const std::string& method);

}  // namespace qirohost
