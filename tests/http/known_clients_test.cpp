// The known-client cookie: only a value this appliance's key signed for this user, within its
// lifetime, names a client; the key is made once, owner-only, and kept.
#include "host/http/known_clients.h"
#include "host/seams/appliance_files.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace qiro::test {
namespace {

using qiro::host::KnownClients;

// Issues values from a key kept in a temp folder and puts each through Verify, which gives the
// client's id or nothing. One good value is checked first, then a table of values that each break
// a single condition, and last the folder is opened a second time to see that the key persists.
// Times are passed in as milliseconds, so no real clock takes part.
constexpr int64_t kNow = 1800000000000;

// Changes exactly one character and guarantees a real change: if `with` is already there, the next
// character is used, so 'A' over 'A' gives 'B'. `at` must be a valid index.
std::string Replaced(std::string text, size_t at, char with) {
    text[at] = text[at] == with ? static_cast<char>(with + 1) : with;
    return text;
}

TEST(KnownClients, OnlyAValueSignedForTheUserWithinItsLifetimeNamesAClient) {
    TempFolder root("known-clients");
    qiro::host::Result<KnownClients> opened = KnownClients::Open(root.Path());
    ASSERT_TRUE(opened.Ok()) << opened.Message();
    const KnownClients& clients = opened.Value();
    const std::string issued = clients.Issue("admin", kNow);
    ASSERT_TRUE(clients.Verify(issued, "admin", kNow + 1).has_value());
    // Same user and same millisecond, yet the ids must differ, so an id cannot come from those two
    // alone.
    EXPECT_NE(*clients.Verify(issued, "admin", kNow), *clients.Verify(clients.Issue("admin", kNow), "admin", kNow))
        << "each login's client has its own id";

    TempFolder otherRoot("known-clients-other");
    qiro::host::Result<KnownClients> other = KnownClients::Open(otherRoot.Path());
    ASSERT_TRUE(other.Ok()) << other.Message();
    const struct {
        const char* label;
        std::string value;
        std::string user;
        int64_t at;
    } refused[] = {
        {"another user", issued, "alice", kNow},
        {"a changed signature", Replaced(issued, issued.size() - 2, 'A'), "admin", kNow},
        {"a changed time", Replaced(issued, issued.find('.') + 1, '1'), "admin", kNow},
        {"another appliance's key", other.Value().Issue("admin", kNow), "admin", kNow},
        {"past its lifetime", issued, "admin", kNow + qiro::host::kKnownClientLifetimeMs + 1},
        {"issued in the future", issued, "admin", kNow - 1},
        {"empty", "", "admin", kNow},
        {"no signature", issued.substr(0, issued.rfind('.')), "admin", kNow},
        {"one part more", issued + ".x", "admin", kNow},
    };
    for (const auto& value : refused) EXPECT_FALSE(clients.Verify(value.value, value.user, value.at)) << value.label;

    struct stat info {};
    std::string keyPath;
    ASSERT_TRUE(qiro::host::seams::HostStorePath(root.Path(), qiro::host::seams::HostStore::kKnownClientKey, &keyPath));
    ASSERT_EQ(0, ::stat(keyPath.c_str(), &info));
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // only.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    // The same folder as the first Open. As another folder's key is refused above, `issued` can
    // pass here only if the stored key was read back.
    qiro::host::Result<KnownClients> again = KnownClients::Open(root.Path());
    ASSERT_TRUE(again.Ok()) << again.Message();
    EXPECT_TRUE(again.Value().Verify(issued, "admin", kNow)) << "the key is kept, not made anew";
}

}  // namespace
}  // namespace qiro::test
