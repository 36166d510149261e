// The settings view's user directory over the stand-in: its user index (one stat and a
// few hash probes per question, whatever the database's size) and its services store.
#include "appliance/standin.h"
#include "host/seams/user_directory.h"

namespace qiro::host {

namespace {

Status Unreadable() { return Failure("the user database cannot be read"); }

// In the account lookups a negative answer from the index becomes a Failure. In FindUser and
// FindGroup, zero means that the name does not exist, which is a successful result holding an
// empty optional, so callers have to test both the result and the optional.
class ApplianceDirectory : public UserDirectory {
public:
    Result<std::optional<DirectoryUser>> FindUser(const std::string& name) override {
        // Read once, so that the user and the groups are looked up under the same request number.
        const unsigned long request = qiro::standin::OpenRequest();
        DirectoryUser user;
        user.name = name;
        const int found = qiro::standin::FindUserByName(request, name, &user.uid);
        if (found < 0) return Unreadable();
        if (found == 0) return std::optional<DirectoryUser>();
        std::vector<qiro::standin::GroupOfUser> groups;
        // Failing the whole lookup keeps a user whose groups could not be read from being returned
        // as one without groups or administrator rights.
        if (qiro::standin::GroupsOfUser(request, name, &groups) < 0) return Unreadable();
        for (const qiro::standin::GroupOfUser& group : groups) {
            user.groups.push_back(NamedGroup{group.gid, group.name});
            // Decided by the group's name; its gid plays no part.
            if (group.name == kAdministratorsGroup) user.administrator = true;
        }
        return std::optional<DirectoryUser>(user);
    }

    Result<std::optional<NamedGroup>> FindGroup(const std::string& name) override {
        NamedGroup group;
        group.name = name;
        const int found = qiro::standin::FindGroupByName(qiro::standin::OpenRequest(), name, &group.gid);
        if (found < 0) return Unreadable();
        if (found == 0) return std::optional<NamedGroup>();
        return std::optional<NamedGroup>(group);
    }

    Result<IdNames> NamesOfIds(const std::vector<unsigned int>& uids, const std::vector<unsigned int>& gids) override {
        IdNames names;
        if (qiro::standin::NamesOfIds(qiro::standin::OpenRequest(), uids, gids, &names.users, &names.groups) < 0)
            return Unreadable();
        return names;
    }

    Result<std::vector<std::string>> UserNames() override { return Names(true); }
    Result<std::vector<std::string>> GroupNames() override { return Names(false); }

    // There is no way to report an error here: any answer but 1 reads as not running.
    bool UserHomeRunning() override { return qiro::standin::ServiceRunning("userhome") == 1; }

private:
    // The index gives both lists in one call; `users` picks the one to return and the other is
    // dropped.
    Result<std::vector<std::string>> Names(bool users) {
        std::vector<std::string> userNames, groupNames;
        if (qiro::standin::AccountNames(qiro::standin::OpenRequest(), &userNames, &groupNames) < 0) return Unreadable();
        return users ? userNames : groupNames;
    }
};

}  // namespace

std::unique_ptr<UserDirectory> seams::ApplianceUserDirectory() { return std::make_unique<ApplianceDirectory>(); }

}  // namespace qiro::host
