// The host's Status and Result<T>: a failure keeps its message and code through a Result, and a
// value (a move-only one too) comes out as it went in.
#include "host/host_errors.h"
#include "host/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qiro::test {
namespace {

TEST(HostResult, StatusIsOkOrAFailureWithItsMessageAndCode) {
    const qiro::host::Status ok = qiro::host::Success();
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ("", ok.Message());
    EXPECT_EQ(0, ok.Code());

    const qiro::host::Status plain = qiro::host::Failure("cannot read x");
    EXPECT_FALSE(plain.Ok());
    EXPECT_EQ("cannot read x", plain.Message());
    EXPECT_EQ(0, plain.Code()) << "a failure that is not the host's own has no code";

    const qiro::host::Status coded = qiro::host::Failure("", qiro::host::kHostHistoryUnusable);
    EXPECT_FALSE(coded.Ok()) << "a failure without a message is still a failure";
    EXPECT_EQ(qiro::host::kHostHistoryUnusable, coded.Code());
}

qiro::host::Result<std::unique_ptr<int>> Made(bool fail) {
    if (fail) return qiro::host::Failure("no room", qiro::host::kHostNoModule);
    auto value = std::make_unique<int>(7);
    return value;  // a move-only local, moved out
}

TEST(HostResult, ResultHoldsTheValueOrTheFailure) {
    qiro::host::Result<std::unique_ptr<int>> made = Made(false);
    ASSERT_TRUE(made.Ok());
    EXPECT_EQ(7, *made.Value());
    EXPECT_TRUE(made.GetStatus().Ok());
    EXPECT_EQ("", made.Message());

    const qiro::host::Result<std::unique_ptr<int>> refused = Made(true);
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ("no room", refused.Message());
    EXPECT_EQ(qiro::host::kHostNoModule, refused.GetStatus().Code());

    // A failure passed on to a Result of another type keeps both.
    const qiro::host::Result<std::string> passed = refused.GetStatus();
    EXPECT_FALSE(passed.Ok());
    EXPECT_EQ("no room", passed.Message());
    EXPECT_EQ(qiro::host::kHostNoModule, passed.GetStatus().Code());
}

TEST(HostResult, ALookupTellsNothingFoundFromAFailure) {
    const qiro::host::Result<std::optional<int>> none = std::optional<int>();
    const qiro::host::Result<std::optional<int>> found = std::optional<int>(3);
    const qiro::host::Result<std::optional<int>> failed = qiro::host::Failure("store spoiled");
    ASSERT_TRUE(none.Ok());
    EXPECT_FALSE(none.Value().has_value());
    ASSERT_TRUE(found.Ok());
    EXPECT_EQ(3, found.Value().value_or(0));
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ("store spoiled", failed.Message());
}

}  // namespace
}  // namespace qiro::test
