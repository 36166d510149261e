// The settings API over the HTTP host: a login (POST /api/session), each request as
// POST /api/entry with the session's token, and a logout when done.
#pragma once

#include "host/settings/settings_transport.h"

#include <memory>
#include <string>

namespace qiro::host::settings {

class HttpTransport : public SettingsTransport {
public:
    // Logs `user` in at `url` with the password on the first line of `passwordFile`, or of
    // standard input when it is empty. Null when the login fails: `refusal` is the server's
    // answer, or has code 0 and a message when no answer came.
    static std::unique_ptr<HttpTransport> LogIn(const std::string& url, const std::string& user,
                                                const std::string& passwordFile, const std::string& caFile,
                                                qiro::host::Answer* refusal);
    ~HttpTransport() override;  // logs out
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    qiro::host::Answer Call(const std::string& method, const Json::Value& params) override;
    // A restore is the server's own (POST /api/history/{id}/restore, or /restore-before): one
    // change, marked with the entry it brings back; any other change is the "set"s.
    qiro::host::Answer Change(const std::vector<Json::Value>& sets) override;
    void RestoringEntry(long long id, bool before) override {
        restoring_ = id;
        restoringBefore_ = before;
    }
    // One PATCH /api/settings of the two-part form: the values read of the expected keys, and
    // the keys to change; the server checks and lays them over the record under its lock.
    qiro::host::Answer ChangeKeys(const KeyedChange& change, const Accounts& accounts) override;
    // The record that the last PATCH answered.
    std::optional<Json::Value> RecordAfterSet() override;
    // The host's account list where it serves one; otherwise only the names the record
    // carries are known, and ids are taken as they stand.
    qiro::host::Result<Accounts> ReadAccounts() override;
    qiro::host::Result<Json::Value> ReadHistory(int count) override;
    qiro::host::Result<Json::Value> ReadHistoryEntry(long long id) override;
    qiro::host::Answer ReadView(qiro::host::ViewKind kind, const std::string& name) override;

private:
    struct Reply {
        long status = 0;  // 0 when no answer came
        std::string body;
        std::string error;
        std::string etag;  // the ETag header, as sent
    };
    HttpTransport(std::string url, const std::string& caFile);
    Reply Send(const char* method, const std::string& path, const std::string& body,
               const std::string& ifMatch = "");
    // The "data" of a successful answer to GET `path`.
    qiro::host::Result<Json::Value> GetData(const std::string& path);
    static qiro::host::Answer AnswerOf(const Reply& reply);

    std::string url_;
    void* curl_;
    std::string token_;
    std::string etag_;  // of the record last read or written; empty before the first
    bool restoringBefore_ = false;  // the record before that entry, not after it
    long long restoring_ = 0;  // the history entry the next change restores; 0: none
    Json::Value after_;  // the record the last PATCH answered; null when none
};

}  // namespace qiro::host::settings
