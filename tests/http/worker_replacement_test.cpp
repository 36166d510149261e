// A worker replaced after its quota loses no request: the answer that reaches the quota says
// "Connection: close" and the worker closes that connection only after it, so a client never
// sends a request on a connection about to go; under several busy clients every request of
// every one is answered while the workers are replaced again and again.
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

TEST(ServedWorkerReplacement, AConnectionIsClosedOnlyAfterAnAnswerThatSaysSo) {
    ServedAppliance served({"--workers", "1", "--worker-requests", "3"});
    const int port = PortOfUrl(served.Url());
    int closes = 0;
    auto connection = std::make_unique<RawSocket>(port);
    for (int request = 0; request < 12; ++request) {
        ASSERT_TRUE(connection->Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) << request;
        bool closed = false;
        const std::string answer = connection->Receive(10000, &closed, 300);
        ASSERT_EQ(401, FirstStatus(answer)) << "request " << request << " got no answer";
        const bool saysClose = answer.find("Connection: close\r\n") != std::string::npos;
        if (!saysClose) {
            EXPECT_FALSE(closed) << "closed without saying so, after request " << request;
            continue;
        }
        if (!closed) connection->Receive(5000, &closed);
        EXPECT_TRUE(closed) << "said close but kept the connection, request " << request;
        ++closes;
        connection = std::make_unique<RawSocket>(port);
    }
    // Each worker's quota of 3 counts every request it serves, so 12 make at least 3 closes.
    EXPECT_GE(closes, 3);
}

TEST(ServedWorkerReplacement, BusyClientsLoseNoRequestWhileWorkersAreReplaced) {
    ServedAppliance served({"--workers", "2", "--worker-requests", "25"});
    const std::vector<int> first = served.Workers();
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            Client client(served.Url());
            if (client.LogIn("admin", "admin-pw").status != 200) ++failed;
            for (int i = 0; i < 50; ++i)
                if (client.Entry("get").status != 200) ++failed;
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(0, failed.load()) << served.Log().substr(0, 3000);
    const std::vector<int> now = served.Workers();
    for (int pid : first)
        EXPECT_EQ(now.end(), std::find(now.begin(), now.end(), pid)) << "worker " << pid << " was replaced";
}

}  // namespace
}  // namespace qiro::test
