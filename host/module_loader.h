// Opens web-API modules and finds the row of a request in their tables.
#pragma once

#include "host/api_description.h"
#include "host/result.h"
#include "platform/webapi_module.h"

#include <memory>
#include <string>
#include <vector>

namespace qiro::host {

// Whether a module is opened with the description beside it, whose parameter check then runs
// before the module; without one it is served unchecked.
enum class Description { kRead, kIgnore };

class LoadedModule {
public:
    // Opens the module file, reads its table up to the all-zero row, and reads the description
    // beside it when there is one. A failure when the file cannot be loaded, has no valid
    // table, or has a description that cannot be read or names what the table does not serve.
    static Result<std::unique_ptr<LoadedModule>> Open(const std::string& path,
                                                      Description use = Description::kRead);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& Path() const { return path_; }
    const std::vector<APITableEntry>& Rows() const { return rows_; }
    // The module's description; null when it has none (or it was not read).
    const ApiDescription* Describes() const { return described_ ? &description_ : nullptr; }

private:
    LoadedModule(void* handle, std::string path, std::vector<APITableEntry> rows);
    Status ReadDescription();
    void* handle_;
    std::string path_;
    std::vector<APITableEntry> rows_;
    bool described_ = false;
    ApiDescription description_;
};

// The modules folder beside the binary's folder: <prefix>/bin/qiro-webapi -> <prefix>/modules.
std::string DefaultModulesFolder();

// All modules ("*.so") of a folder that open, in name order. A failure (kHostNoModule) when
// none does, telling what could not be opened.
Result<std::vector<std::unique_ptr<LoadedModule>>> OpenModules(const std::string& folder);

struct Route {
    APIRequestEntry entry = nullptr;
    int hostError = 0;  // 0 when `entry` serves the request, else kHostNoSuch...
    const MethodDescription* description = nullptr;  // the method's, when its module has one
};

// The entry that serves `api`, `version` and `method`, matched exactly, in the first module
// that names it.
Route FindRoute(const std::vector<std::unique_ptr<LoadedModule>>& modules, const std::string& api,
                int version, const std::string& method);

}  // namespace qiro::host
