// The served OpenAPI document as the contract of every answer a test receives: the answer's
// status is listed for its operation, the headers it carries are listed, and its JSON body is
// valid against the listed schema (checked with valijson).
#pragma once

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qiro::test {

struct Reply;
struct RequestOptions;

class AnswerContract {
public:
    explicit AnswerContract(Json::Value document);
    ~AnswerContract();
    AnswerContract(const AnswerContract&) = delete;
    AnswerContract& operator=(const AnswerContract&) = delete;

    // What the document does not say of `reply`, the answer to METHOD PATH (a query is left
    // out); empty when it describes the answer. A path or method that no operation has (the
    // router's 404 and 405) is no operation's answer and is not checked.
    std::vector<std::string> Faults(const std::string& method, const std::string& path, const Reply& reply);

private:
    struct Compiled;
    const Json::Value* FindOperation(const std::string& method, const std::string& path) const;
    Json::Value document_;
    std::map<std::string, std::unique_ptr<Compiled>> schemas_;  // by "METHOD PATH STATUS"
};

// Checks `reply` against the document that the server at `baseUrl` serves (read once per
// server and kept until ForgetContract), as a test failure for each fault.
// `options` are the client's, to read the document the same way.
void ExpectAnswerInContract(const std::string& baseUrl, const RequestOptions& options, const std::string& method,
                            const std::string& path, const Reply& reply);

// Drops the document kept for `baseUrl`: its server has stopped (a later one may take its port).
void ForgetContract(const std::string& baseUrl);

}  // namespace qiro::test
