#include "appliance/core/file_cache.h"

#include "appliance/boundary/boundary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qiro::standin {

namespace {

struct Kept {
    FileIdentity identity;
    std::shared_ptr<const std::string> content;
    unsigned long checkedIn = 0;  // the request whose stat last found the file unchanged
};

constexpr size_t kMostFiles = 64;

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Kept> files;
};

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
    auto found = cache.files.find(path);
    if (found == cache.files.end() || found->second.checkedIn != request) return false;
    *content = found->second.content;
    return true;
}

bool KeptCopy(const std::string& path, const FileIdentity& identity, unsigned long request,
              std::shared_ptr<const std::string>* content) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    auto found = cache.files.find(path);
    if (found == cache.files.end() || !SameFile(found->second.identity, identity)) return false;
    found->second.checkedIn = request;
    *content = found->second.content;
    return true;
}

void Keep(const std::string& path, const FileIdentity& identity, unsigned long request,
          const std::shared_ptr<const std::string>& content) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (cache.files.size() >= kMostFiles) cache.files.clear();  // roots of finished tests
    cache.files[path] = Kept{identity, content, request};
}

// Reads the open file whole; its identity from the same descriptor, so that the bytes and
// the identity belong to one file even when it is replaced meanwhile.
ReadResult ReadOpenFile(int fd, std::string* text, FileIdentity* identity) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !qiro::common::ReadAll(fd, text)) return ReadResult::kFailed;
    *identity = IdentityOfStat(info);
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
    } else if (S_ISREG(info.st_mode) && KeptCopy(path, IdentityOfStat(info), request, content)) {
        if (kept) *kept = true;
        return ReadResult::kRead;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    gReads.fetch_add(1, std::memory_order_relaxed);
    auto text = std::make_shared<std::string>();
    FileIdentity identity;
    const ReadResult read = ReadOpenFile(fd, text.get(), &identity);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (read != ReadResult::kRead) return read;
    const bool keep = identity.size >= 0 && !identity.ownerOnly && Settled(identity);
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
    cache.files.erase(path);
}

unsigned long TrustedRequest() {
    const unsigned long open = OpenRequest();
    return open != 0 && gWritersLockIn.load(std::memory_order_acquire) != open ? open : 0;
}

void NoteWritersLock() { gWritersLockIn.store(OpenRequest(), std::memory_order_release); }

unsigned long long WholeFileReads() { return gReads.load(std::memory_order_relaxed); }

}  // namespace qiro::standin
