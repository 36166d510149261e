#include "appliance/eventlog/event_log_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace standin {
namespace {

constexpr const char* kStoreName = "events";

// Sets `ends` when the log is missing or empty or its last byte ends a line; false when the
// log cannot be read.
bool EndsWithLineBreak(const std::string& path, bool* ends) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *ends = true;
        return errno == ENOENT;
    }
    struct stat st;
    char last = '\n';
    bool ok = fstat(fd, &st) == 0 && (st.st_size == 0 || pread(fd, &last, 1, st.st_size - 1) == 1);
    int saved = errno;
    close(fd);
    errno = saved;
    *ends = last == '\n';
    return ok;
}

bool FailIo() {
    RecordError(kErrIo, errno ? errno : EIO);
    return false;
}

}  // namespace

bool AppendEvent(const std::string& root, const std::string& path, const Json::Value& event) {
    StoreLock lock(LockFileFor(root, kStoreName), true);
    if (!lock.Held()) return false;
    bool ends = true;
    if (!EndsWithLineBreak(path, &ends)) return FailIo();
    std::string line = JsonLine(event);
    if (!ends) line = "\n" + line;
    return AppendLineDurably(path, line) || FailIo();
}

bool ClearEvents(const std::string& root, const std::string& path) {
    StoreLock lock(LockFileFor(root, kStoreName), true);
    if (!lock.Held()) return false;
    return WriteFileAtomically(path, "") || FailIo();
}

std::string UtcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace standin
