// Which worker each connection goes to: the one holding the fewest open connections, counted
// from the moment the supervisor hands one over to the moment the worker closes it, so that
// the spread is even whatever the timing; and never a worker that retires after its quota.
// Which worker holds a connection is read from /proc: the one whose descriptors hold the
// server's end of it.
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

const std::string kGet = "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The inode of the server's end of the loopback connection from `clientPort` to `serverPort`
// (0 when the kernel lists none).
unsigned long ServerEndInode(int serverPort, int clientPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const int localPort = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
        const int remotePort = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
        if (localPort == serverPort && remotePort == clientPort && inode != 0) return inode;
    }
    return 0;
}

bool HoldsSocket(int pid, unsigned long inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
        if (std::filesystem::read_symlink(entry.path(), ignored).string() == wanted) return true;
    return false;
}

// The pid among `workers` holding the server's end of `connection` (answered once, so that
// it is in the worker's hands); 0 when none does.
int HolderOf(const RawSocket& connection, int serverPort, const std::vector<int>& workers) {
    const unsigned long inode = ServerEndInode(serverPort, connection.LocalPort());
    if (inode == 0) return 0;
    for (int pid : workers)
        if (HoldsSocket(pid, inode)) return pid;
    return 0;
}

// A kept-alive connection, answered once.
std::unique_ptr<RawSocket> OpenAnswered(int port) {
    auto connection = std::make_unique<RawSocket>(port);
    bool closed = false;
    EXPECT_TRUE(connection->Send(kGet));
    EXPECT_EQ(401, FirstStatus(connection->Receive(10000, &closed, 0)));
    EXPECT_FALSE(closed);
    return connection;
}

// Waits (at most 20 s) until `pid` holds none of the server's ends in `inodes`.
bool LetGo(int pid, const std::vector<unsigned long>& inodes) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (std::none_of(inodes.begin(), inodes.end(), [pid](unsigned long inode) { return HoldsSocket(pid, inode); }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ServedConnectionSpread, EachNewConnectionGoesToTheWorkerHoldingTheFewest) {
    ServedAppliance served({"--workers", "3"});
    const int port = PortOfUrl(served.Url());
    const std::vector<int> workers = served.Workers();
    ASSERT_EQ(3u, workers.size());
    std::vector<std::unique_ptr<RawSocket>> open;
    std::map<int, std::vector<size_t>> held;  // by worker, the indexes into `open`
    for (size_t i = 0; i < 9; ++i) {
        open.push_back(OpenAnswered(port));
        const int holder = HolderOf(*open.back(), port, workers);
        ASSERT_NE(0, holder) << "connection " << i << " is held by no worker";
        held[holder].push_back(i);
        size_t fewest = 9, most = 0;
        for (int pid : workers) {
            fewest = std::min(fewest, held[pid].size());
            most = std::max(most, held[pid].size());
        }
        EXPECT_LE(most - fewest, 1u) << "after connection " << i;
    }
    // One worker's clients leave, and come back once the worker has closed their connections:
    // every new connection goes to that worker, which holds none, until it holds as many again.
    const int emptied = workers[1];
    std::vector<unsigned long> ends;
    for (size_t index : held[emptied]) {
        ends.push_back(ServerEndInode(port, open[index]->LocalPort()));
        open[index].reset();
    }
    ASSERT_TRUE(LetGo(emptied, ends));
    for (int i = 0; i < 3; ++i) {
        open.push_back(OpenAnswered(port));
        EXPECT_EQ(emptied, HolderOf(*open.back(), port, workers)) << "connection " << i << " after the leave";
    }
}

// A worker whose quota is reached takes no new connection, even while it holds the fewest:
// the connections opened after the answer that said "Connection: close" go to the other
// worker (or to the replacement, once it has started).
TEST(ServedConnectionSpread, AWorkerAtItsQuotaTakesNoNewConnection) {
    ServedAppliance served({"--workers", "2", "--worker-requests", "8"});
    const int port = PortOfUrl(served.Url());
    const std::vector<int> workers = served.Workers();
    ASSERT_EQ(2u, workers.size());
    // Three connections: two on one worker, one on the other, which is then the one with fewer.
    std::vector<std::unique_ptr<RawSocket>> open;
    std::map<int, int> count;
    for (int i = 0; i < 3; ++i) {
        open.push_back(OpenAnswered(port));
        ++count[HolderOf(*open.back(), port, workers)];
    }
    ASSERT_EQ(2u, count.size());
    const int fewer = count[workers[0]] == 1 ? workers[0] : workers[1];
    RawSocket* onFewer = nullptr;
    for (const auto& connection : open)
        if (HolderOf(*connection, port, workers) == fewer) onFewer = connection.get();
    ASSERT_NE(nullptr, onFewer);
    // Requests on that worker's connection until its quota: the last answer says close.
    bool saidClose = false;
    for (int request = 0; request < 8 && !saidClose; ++request) {
        bool closed = false;
        ASSERT_TRUE(onFewer->Send(kGet)) << request;
        const std::string answer = onFewer->Receive(10000, &closed, 300);
        ASSERT_EQ(401, FirstStatus(answer)) << request;
        saidClose = answer.find("Connection: close\r\n") != std::string::npos;
    }
    ASSERT_TRUE(saidClose) << "the quota's last answer closes its connection";
    for (int i = 0; i < 2; ++i) {
        open.push_back(OpenAnswered(port));
        const int holder = HolderOf(*open.back(), port, served.Workers());
        EXPECT_NE(0, holder) << "new connection " << i;
        EXPECT_NE(fewer, holder) << "new connection " << i << " went to the worker at its quota";
    }
}

}  // namespace
}  // namespace qiro::test
