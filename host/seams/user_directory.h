// What the settings view needs of the appliance's user database and services, behind one
// interface: the host's answer reaches the appliance through ApplianceUserDirectory() only,
// and a test or a benchmark can hand it a directory of its own.
#pragma once

#include "host/result.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qiro::host {

struct NamedGroup {
    unsigned int gid = 0;
    std::string name;
};

struct DirectoryUser {
    std::string name;
    unsigned int uid = 0;
    bool administrator = false;      // a member of the administrators group
    std::vector<NamedGroup> groups;  // every group that lists her, in the database's order
};

// Names by id, ascending.
struct IdNames {
    std::map<unsigned int, std::string> users;
    std::map<unsigned int, std::string> groups;
};

class UserDirectory {
public:
    virtual ~UserDirectory() = default;
    // Nothing for a name the database does not know; a failure when it cannot be read.
    virtual Result<std::optional<DirectoryUser>> FindUser(const std::string& name) = 0;
    virtual Result<std::optional<NamedGroup>> FindGroup(const std::string& name) = 0;
    // The names of the users and groups with these ids that the database knows; an id it does
    // not know is left out.
    virtual Result<IdNames> NamesOfIds(const std::vector<unsigned int>& uids, const std::vector<unsigned int>& gids) = 0;
    // Every user's (or group's) name, for the names an unknown one is close to.
    virtual Result<std::vector<std::string>> UserNames() = 0;
    virtual Result<std::vector<std::string>> GroupNames() = 0;
    // Whether the user-home service runs (rf_allow for everyone needs it).
    virtual bool UserHomeRunning() = 0;
};

namespace seams {
// The directory over the appliance of the current root (QIRO_ROOT).
std::unique_ptr<UserDirectory> ApplianceUserDirectory();
}  // namespace seams

constexpr const char* kAdministratorsGroup = "administrators";

}  // namespace qiro::host
