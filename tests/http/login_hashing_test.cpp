// A login's password hash runs on the worker's hashing threads, not on the thread that answers
// its other requests: a "get" sent while logins wait for their hashes is answered before they
// all are, and logins beyond what the threads' queue holds are refused at once, 503 with
// Retry-After, instead of piling up. One worker, so that every request meets the same one.
#include "host/http_errors.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace qiro::test {
namespace {

const std::string kLogin = R"({"user": "admin", "password": "admin-pw"})";

// Logins of "admin", each on its own connection from its own address (so that no throttle
// counts them together), all sent before any is answered.
class Logins {
public:
    Logins(int port, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string from = "127.0.5." + std::to_string(i + 1);
            sockets_.push_back(std::make_unique<RawSocket>(port, from.c_str()));
            answers_.emplace_back();
        }
        for (auto& socket : sockets_)
            socket->Send("POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + std::to_string(kLogin.size()) + "\r\n\r\n" + kLogin);
    }
    // Reads what has come on every connection so far; how many have an answer.
    int Answered() {
        int count = 0;
        for (size_t i = 0; i < sockets_.size(); ++i) {
            if (FirstStatus(answers_[i]) == 0) answers_[i] += sockets_[i]->Available();
            if (FirstStatus(answers_[i]) != 0) ++count;
        }
        return count;
    }
    // Reads until every connection has an answer, for at most `seconds`.
    void AwaitAll(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Answered() < static_cast<int>(sockets_.size()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::string>& Answers() const { return answers_; }

private:
    std::vector<std::unique_ptr<RawSocket>> sockets_;
    std::vector<std::string> answers_;
};

TEST(ServedLoginHashing, AGetSentWhileLoginsWaitForTheirHashesIsAnsweredBeforeThemAll) {
    ServedAppliance served({"--workers", "1"});
    const int port = PortOfUrl(served.Url());
    Logins logins(port, 8);
    // Once one is answered the hashing has begun and the others are waiting for theirs.
    int answered = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered == 0 && std::chrono::steady_clock::now() < until) answered = logins.Answered();
    ASSERT_GT(answered, 0) << "no login was answered";
    RawSocket reader(port, "127.0.6.1");
    reader.Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool closed = false;
    EXPECT_EQ(401, FirstStatus(reader.Receive(5000, &closed, 0)));
    EXPECT_LT(logins.Answered(), 8) << "the get waited for every login's hash";
    logins.AwaitAll(30);
    for (const std::string& answer : logins.Answers()) EXPECT_EQ(200, FirstStatus(answer)) << answer;
}

TEST(ServedLoginHashing, LoginsBeyondTheQueueAreRefusedAtOnceWith503AndRetryAfter) {
    ServedAppliance served({"--workers", "1"});
    Logins logins(PortOfUrl(served.Url()), 40);
    logins.AwaitAll(60);
    int busy = 0;
    std::vector<std::string> turnedAway;
    for (size_t i = 0; i < logins.Answers().size(); ++i) {
        const std::string& answer = logins.Answers()[i];
        const int status = FirstStatus(answer);
        EXPECT_TRUE(status == 200 || status == 503) << answer;
        if (status != 503) continue;
        ++busy;
        turnedAway.push_back("\t127.0.5." + std::to_string(i + 1) + "\t");
        EXPECT_NE(std::string::npos, answer.find("Retry-After: 1\r\n")) << answer;
        EXPECT_NE(std::string::npos, answer.find("\"code\":" + std::to_string(qiro::host::kHttpBusy))) << answer;
    }
    EXPECT_GT(busy, 0) << "40 logins at once, and no more than two threads and eight waiting";
    // A login turned away was never tried, so the throttle holds nothing against its address.
    const CommandResult shown = RunWebapi({"throttle", "--root", served.Root(), "show"});
    ASSERT_EQ(0, shown.status) << shown.err;
    for (const std::string& address : turnedAway)
        EXPECT_EQ(std::string::npos, shown.out.find(address)) << address << " is counted:\n" << shown.out;
    Client after(served.Url());
    EXPECT_EQ(200, after.LogIn("admin", "admin-pw").status) << "a login once the queue is free";
}

}  // namespace
}  // namespace qiro::test
