// The request body limit: by default a whole change of one limit on an appliance with 100,000
// per-user link limits goes through; the limit is the server's option, exact to the byte, for
// a declared length and a chunked body alike.
#include "host/http_errors.h"
#include "host/http/serve_options.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// Runs real servers against bodies near and far from the limit. One test reads a table of 100,000
// limits, changes one entry, sends it all back and compares the stored state; the other sets a
// small limit by option and logs in with bodies padded to it and one byte past it. The constants
// tie the tests to the state: user i has uid kFirstUid + i, so the uids run from 5000 to 104999.
constexpr int kLimits = 100000;
constexpr unsigned int kFirstUid = 5000;

Json::Value StateWithLimits() {
    Json::Value state = ServedState();
    Json::Value limits(Json::objectValue);
    for (int i = 0; i < kLimits; ++i) {
        const unsigned int uid = kFirstUid + static_cast<unsigned int>(i);
        Json::Value user(Json::objectValue);
        user["name"] = "user" + std::to_string(i);
        user["uid"] = uid;
        user["gid"] = 100;
        state["users"].append(user);
        // Limits cycle through 1 to 50, so a shifted or mixed-up table shows. For i = 4321 the
        // value is 1 + 21 = 22.
        limits[std::to_string(uid)] = 1 + i % 50;
    }
    state["sharing_limits"] = limits;
    return state;
}

TEST(ServedBodyLimit, ChangingOneOf100000LimitsSendsTheWholeTableAndFitsTheDefault) {
    ServedAppliance served({}, StateWithLimits());
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    Reply got = admin.Entry("get");
    ASSERT_EQ(200, got.status) << got.body.substr(0, 300);
    const Json::Value& read = got.json["data"]["link_limit"];
    ASSERT_EQ(static_cast<Json::ArrayIndex>(kLimits), read.size());

    // The table as read, one limit changed, as the page sends it back.
    const unsigned int changed = kFirstUid + 4321;
    Json::Value params(Json::objectValue);
    params["link_limit"] = Json::Value(Json::arrayValue);
    for (const Json::Value& entry : read) {
        Json::Value limit(Json::objectValue);
        limit["uid"] = entry["uid"];
        // 77 lies outside the 1 to 50 of the initial state, so it can only come from this change.
        limit["limit"] = entry["uid"].asUInt() == changed ? 77 : entry["limit"].asInt();
        params["link_limit"].append(limit);
    }
    // An entry such as {"limit":22,"uid":9321} takes about 25 bytes with its comma, so 100,000 of
    // them make about 2.5 million against the 2,097,152 asked for here.
    ASSERT_GT(Text(params).size(), 2u * 1024 * 1024) << "the body is well over the old 1 MiB";
    Reply set = admin.Entry("set", params);
    ASSERT_EQ(200, set.status) << set.body.substr(0, 300);
    EXPECT_TRUE(set.json["success"].asBool()) << set.body.substr(0, 300);

    const Json::Value stored = served.Dump()["sharing_limits"];
    EXPECT_EQ(static_cast<Json::ArrayIndex>(kLimits), stored.size());
    EXPECT_EQ(77, stored[std::to_string(changed)].asInt());
    // Both neighbours of the changed entry and both ends of the table must keep their values: 1,
    // 21, 23 and 50.
    for (unsigned int i : {0u, 4320u, 4322u, 99999u})
        EXPECT_EQ(static_cast<int>(1 + i % 50), stored[std::to_string(kFirstUid + i)].asInt()) << i;
}

TEST(ServedBodyLimit, TheServersOptionIsTheLimitToTheByte) {
    const std::string login = R"({"user": "admin", "password": "admin-pw"})";
    const size_t limit = 4096;
    ServedAppliance served({"--body-limit", std::to_string(limit)});
    // Spaces after the object leave the JSON valid, so only the length varies. The login has to be
    // shorter than the limit, or the unsigned subtraction would wrap; here 41 bytes are padded
    // with 4055 spaces.
    const std::string atLimit = login + std::string(limit - login.size(), ' ');
    struct Case {
        const char* label;
        std::string body;
        std::vector<std::string> headers;
        long status;
    };
    const Case cases[] = {
        {"at the limit", atLimit, {}, 200},
        {"at the limit, chunked", atLimit, {"Transfer-Encoding: chunked"}, 200},
        {"a byte over", atLimit + " ", {}, 413},
        {"a byte over, chunked", atLimit + " ", {"Transfer-Encoding: chunked"}, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new client for each case, so that the session of an earlier login does not carry over.
        Client client(served.Url());
        Reply reply = client.Send("POST", "/api/session", c.body, c.headers);
        EXPECT_EQ(c.status, reply.status) << reply.body;
        if (c.status == 413) {
            // The whole body is compared as text, so an additional member in the refusal would
            // fail too.
            EXPECT_EQ(R"({"error":{"code":)" + std::to_string(qiro::host::kHttpBodyTooLarge) + R"(},"success":false})",
                      Text(reply.json));
        }
    }
    // With a default of 4097 or less, the 413 answers above could have come from the default
    // instead of the option.
    EXPECT_GT(qiro::host::kDefaultBodyLimitBytes, limit + 1) << "the default is not what was tested";

    // A limit of nothing cannot serve anything: the server refuses to start.
    EXPECT_EQ(2, served.Command({"serve", "--root", served.Root(), "--listen", "127.0.0.1:0", "--body-limit", "0"}));
    // The exit status does not tell which argument was refused; the message does.
    EXPECT_NE(std::string::npos, served.CommandLog().find("limits are at least 1")) << served.CommandLog();
}

}  // namespace
}  // namespace qiro::test
