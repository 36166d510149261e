// The contract check that every served answer of the tests goes through finds each kind of
// answer the document does not describe: so a test passing with it means something.
#include "tests/http/answer_contract.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// Feeds a small OpenAPI document and hand-made replies to AnswerContract and compares the faults
// it returns. The document has one operation, GET on /api/things/{id}, with ETag listed for 200
// only and both schemas reached through $ref, so status, header and body checks can each fail
// alone. JsonReply makes the answers, and the table names the one fault to expect, or none.
constexpr const char* kDocument = R"({"openapi": "3.1.0", "paths": {
  "/api/things/{id}": {"get": {"responses": {
    "200": {"description": "", "headers": {"ETag": {"schema": {"type": "string"}}},
            "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Thing"}}}},
    "404": {"description": "", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Refusal"}}}}}}}},
  "components": {"schemas": {
    "Thing": {"type": "object", "required": ["success", "data"], "properties": {
      "success": {"const": true},
      "data": {"type": "object", "required": ["size"], "properties": {"size": {"type": "integer", "maximum": 9}}}}},
    "Refusal": {"type": "object", "required": ["success"], "properties": {"success": {"const": false}}}}}})";

// Takes `headers` by value, so it can add the content type to its own copy; a content type given
// by the caller is overwritten. Names are in lower case, so "etag" has to match the document's
// "ETag" case-blind. Content-type is listed nowhere, yet the described cases expect no fault for
// it.
Reply JsonReply(long status, const std::string& body, std::map<std::string, std::string> headers = {}) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.json = ParseJson(body);
    headers["content-type"] = "application/json";
    reply.headers = headers;
    return reply;
}

TEST(AnswerContract, FindsEachAnswerTheDocumentDoesNotDescribe) {
    AnswerContract contract(ParseJson(kDocument));
    struct Case {
        const char* label;
        std::string method, path;
        Reply reply;
        std::string fault;  // a part of the one fault; empty: described
    };
    // Each faulty reply departs from the document in one point. A size of 10, for example, breaks
    // only the maximum of 9, which sits behind the reference to Thing.
    const Case cases[] = {
        {"described", "GET", "/api/things/7?x=1", JsonReply(200, R"({"success": true, "data": {"size": 3}})", {{"etag", "\"a\""}}), ""},
        {"a refusal described", "GET", "/api/things/7", JsonReply(404, R"({"success": false})"), ""},
        {"a status not listed", "GET", "/api/things/7", JsonReply(500, R"({"success": false})"), "status 500 is not listed"},
        {"a header not listed", "GET", "/api/things/7", JsonReply(404, R"({"success": false})", {{"etag", "\"a\""}}),
         "header etag is not listed for 404"},
        {"a member missing", "GET", "/api/things/7", JsonReply(200, R"({"success": true, "data": {}})"), "not valid"},
        {"out of range, through a reference", "GET", "/api/things/7", JsonReply(200, R"({"success": true, "data": {"size": 10}})"),
         "not valid"},
        {"the other envelope", "GET", "/api/things/7", JsonReply(200, R"({"success": false, "data": {"size": 1}})"), "not valid"},
        {"no operation: not checked", "GET", "/api/other", JsonReply(404, R"({"x": 1})"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> faults = contract.Faults(c.method, c.path, c.reply);
        if (c.fault.empty()) {
            EXPECT_TRUE(faults.empty()) << faults[0];
        } else {
            // Stops the test when the count differs, because the next line reads faults[0], which
            // an empty list does not have.
            ASSERT_EQ(1u, faults.size());
            EXPECT_NE(std::string::npos, faults[0].find(c.fault)) << faults[0];
        }
    }
}

}  // namespace
}  // namespace qiro::test
