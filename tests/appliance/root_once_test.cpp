// The appliance's root is resolved once per process while QIRO_ROOT names it the same way: a
// root cannot move while the process runs. A name that cannot be used is tried again. Within
// one request the environment is read once.
#include "appliance/boundary/boundary.h"
#include "appliance/core/root.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

TEST(RootOnce, AnAbsoluteNameIsResolvedOnceAndAnotherNameAnew) {
    qiro::test::TempFolder scratch("qiro-root");
    const std::string top = fs::canonical(scratch.Path()).string();
    fs::create_directory(top + "/a");
    fs::create_directory(top + "/b");
    const std::string link = top + "/root";
    fs::create_directory_symlink(top + "/a", link);

    setenv("QIRO_ROOT", link.c_str(), 1);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a");
    fs::remove(link);
    fs::create_directory_symlink(top + "/b", link);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a") << "resolved again";

    const std::string sameRootSpeltOtherwise = top + "/./root";
    setenv("QIRO_ROOT", sameRootSpeltOtherwise.c_str(), 1);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/b");

    // A link to the machine's top folder is refused however often it is asked for.
    fs::remove(link);
    fs::create_directory_symlink("/", link);
    setenv("QIRO_ROOT", link.c_str(), 1);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), "");
    EXPECT_EQ(qiro::standin::ApplianceRoot(), "");
    // A name that could not be used is tried again once it can.
    fs::remove(link);
    fs::create_directory_symlink(top + "/a", link);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a");
    unsetenv("QIRO_ROOT");
    EXPECT_EQ(qiro::standin::ApplianceRoot(), "");
}

TEST(RootOnce, ARequestKeepsTheRootItFoundFirst) {
    qiro::test::TempFolder scratch("qiro-root");
    const std::string top = fs::canonical(scratch.Path()).string();
    fs::create_directory(top + "/a");
    fs::create_directory(top + "/b");
    setenv("QIRO_ROOT", (top + "/a").c_str(), 1);
    std::string error;
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a");
    setenv("QIRO_ROOT", (top + "/b").c_str(), 1);
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a") << "the request's root changed under it";
    qiro::standin::EndRequest();
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/b") << "between requests the environment names the root";
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/b");
    qiro::standin::EndRequest();
    unsetenv("QIRO_ROOT");
}

TEST(RootOnce, ARelativeNameFollowsTheWorkingFolder) {
    qiro::test::TempFolder scratch("qiro-root");
    const std::string top = fs::canonical(scratch.Path()).string();
    fs::create_directories(top + "/a/root");
    fs::create_directories(top + "/b/root");
    const fs::path previous = fs::current_path();
    setenv("QIRO_ROOT", "root", 1);
    fs::current_path(top + "/a");
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/a/root");
    fs::current_path(top + "/b");
    EXPECT_EQ(qiro::standin::ApplianceRoot(), top + "/b/root");
    fs::current_path(previous);
    unsetenv("QIRO_ROOT");
}

}  // namespace
