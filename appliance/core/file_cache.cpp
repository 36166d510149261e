#include "appliance/core/file_cache.h"

#include "appliance/boundary/boundary.h"
#include "common/file_identity.h"
#include "common/path_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qiro::standin {

namespace {

struct Kept {
    qiro::common::FileIdentity identity;
    std::shared_ptr<const std::string> content;
    unsigned long checkedIn = 0;  // the request whose stat last found the file unchanged
};

using Cache = qiro::common::PathTable<Kept>;

Cache& TheCache() {
    static Cache* cache = new Cache;  // never destroyed: calls at exit use it
    return *cache;
}

std::atomic<unsigned long long> gReads{0};
std::atomic<unsigned long> gWritersLockIn{0};  // the last request that took a writer's lock

// The bytes kept of `path` when this request has checked them already.
bool CheckedThisRequest(const std::string& path, unsigned long request, std::shared_ptr<const std::string>* content) {
    if (request == 0) return false;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    auto found = cache.entries.find(path);
    if (found == cache.entries.end() || found->second.checkedIn != request) return false;
    *content = found->second.content;
    return true;
}

bool KeptCopy(const std::string& path, const qiro::common::FileIdentity& identity, unsigned long request,
              std::shared_ptr<const std::string>* content) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    auto found = cache.entries.find(path);
    if (found == cache.entries.end() || !qiro::common::SameFile(found->second.identity, identity)) return false;
    found->second.checkedIn = request;
    *content = found->second.content;
    return true;
}

void Keep(const std::string& path, const qiro::common::FileIdentity& identity, unsigned long request,
          const std::shared_ptr<const std::string>& content) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    cache.Put(path, Kept{identity, content, request});
}

// Reads the open file whole; its identity from the same descriptor, so that the bytes and
// the identity belong to one file even when it is replaced meanwhile.
ReadResult ReadOpenFile(int fd, std::string* text, qiro::common::FileIdentity* identity) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !qiro::common::ReadAll(fd, text)) return ReadResult::kFailed;
    *identity = qiro::common::IdentityOfStat(info);
    // Written to while it was read: its times say so, and the bytes are not kept.
    if (static_cast<off_t>(text->size()) != info.st_size) identity->size = -1;
    return ReadResult::kRead;
}

}  // namespace

ReadResult ReadWholeFileShared(const std::string& path, std::shared_ptr<const std::string>* content,
                               bool* kept) {
    if (kept) *kept = false;
    const unsigned long request = TrustedRequest();
    if (CheckedThisRequest(path, request, content)) {
        if (kept) *kept = true;
        return ReadResult::kRead;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
    } else if (S_ISREG(info.st_mode) && KeptCopy(path, qiro::common::IdentityOfStat(info), request, content)) {
        if (kept) *kept = true;
        return ReadResult::kRead;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    gReads.fetch_add(1, std::memory_order_relaxed);
    auto text = std::make_shared<std::string>();
    qiro::common::FileIdentity identity;
    const ReadResult read = ReadOpenFile(fd, text.get(), &identity);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (read != ReadResult::kRead) return read;
    const bool keep = identity.size >= 0 && !identity.ownerOnly && qiro::common::Settled(identity);
    if (keep)
        Keep(path, identity, request, text);
    else
        ForgetFile(path);
    if (kept) *kept = keep;
    *content = std::move(text);
    return ReadResult::kRead;
}

void ForgetFile(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    cache.entries.erase(path);
}

unsigned long TrustedRequest() {
    const unsigned long open = OpenRequest();
    return open != 0 && gWritersLockIn.load(std::memory_order_acquire) != open ? open : 0;
}

void NoteWritersLock() { gWritersLockIn.store(OpenRequest(), std::memory_order_release); }

unsigned long long WholeFileReads() { return gReads.load(std::memory_order_relaxed); }

}  // namespace qiro::standin
