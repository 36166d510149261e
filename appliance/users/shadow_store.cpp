/*
 * Keeps password hashes in a JSON object keyed by user name, with an in-process cache in front of
 * the file. InitShadow and SetPassword hash first, then take the store's lock and replace the file
 * through WriteShadow; neither touches the cache. CheckPassword and PasswordMark go through
 * LookUp, which compares the file's stat data with the cached identity and rereads on a
 * difference, so changes by another process are picked up too. Each cached hash is paired with a
 * mark, a short digest that shows a password change without giving out the hash.
 */
#include "appliance/users/shadow_store.h"

#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/state/sections.h"
#include "common/json_text.h"

#include <sodium.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace qiro::standin {

namespace {

// Passed with the write because an atomic replacement creates a new file, which needs its mode set
// again.
constexpr unsigned int kOwnerOnly = 0600;

// Both texts are empty for a user without a password, which is how CheckPassword recognises one.
struct ShadowEntry {
    std::string hash;
    std::string mark;
};

// The store as last read, and the file identity it was read from.
struct ShadowCache {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // No file has this size, so a cache that was never filled cannot match one.
    off_t size = -1;
    timespec modified{};
    std::map<std::string, ShadowEntry> entries;
};

// Held across stat, reload and lookup, so that no thread searches the entries while another
// replaces them.
std::mutex gCacheMutex;
ShadowCache gCache;

bool SodiumReady() {
    // sodium_init returns 0 the first time, 1 when already done and -1 on failure, so both good
    // results pass. The static keeps the first answer for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Each hash text contains a fresh random salt, so setting the same password again still gives a
// new mark.
std::string MarkOf(const std::string& hash) {
    unsigned char digest[8];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(hash.data()),
                       hash.size(), nullptr, 0);
    // Two hex digits per byte and the terminator: 8 * 2 + 1 = 17 characters.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool HashPassword(const std::string& password, std::string* hash) {
    if (!SodiumReady()) return false;
    char text[crypto_pwhash_STRBYTES];
    // The text carries the salt and the cost limits along with the hash, so entries made under
    // other limits still verify after these are changed.
    if (crypto_pwhash_str(text, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    *hash = text;
    return true;
}

// A hash of no one's password: an unknown user's check costs what a known user's does.
const std::string& DummyHash() {
    // A function's static is initialised once even when threads race here, so all of them get the
    // same hash.
    static const std::string hash = [] {
        unsigned char secret[16];
        randombytes_buf(secret, sizeof secret);
        std::string made;
        HashPassword(std::string(reinterpret_cast<char*>(secret), sizeof secret), &made);
        return made;
    }();
    return hash;
}

bool ShadowPath(const std::string& root, std::string* path) { return PathUnder(root, kShadowPath, path); }

// Reloads the cache when the file is another one than last time (a rewrite renames a new
// file into place). The caller holds gCacheMutex.
bool RefreshCache(const std::string& path) {
    struct stat info;
    // A missing file is a valid empty store, while other stat errors are failures. Both empty the
    // cache, so that old hashes do not outlive their file.
    if (::stat(path.c_str(), &info) != 0) {
        gCache = ShadowCache{};
        gCache.path = path;  // no store: no user has a password
        return errno == ENOENT;
    }
    // The path is compared as well, because the root is a parameter and calls may name different
    // ones.
    if (gCache.path == path && gCache.device == info.st_dev && gCache.inode == info.st_ino &&
        gCache.size == info.st_size && gCache.modified.tv_sec == info.st_mtim.tv_sec &&
        gCache.modified.tv_nsec == info.st_mtim.tv_nsec)
        return true;
    Json::Value document;
    // A failed read leaves the old identity in place, so the next call tries the new file again
    // instead of taking it as read.
    if (ReadJsonFile(path, &document) != JsonRead::kRead || !document.isObject()) return false;
    ShadowCache fresh;
    fresh.path = path;
    // This identity was taken before the read. If the file is replaced in between, newer content
    // sits under the older identity, and the next call sees a difference and reloads.
    fresh.device = info.st_dev;
    fresh.inode = info.st_ino;
    fresh.size = info.st_size;
    fresh.modified = info.st_mtim;
    // An entry that is not a text is skipped, which leaves that user without a password.
    for (const std::string& user : document.getMemberNames())
        if (document[user].isString())
            fresh.entries[user] = ShadowEntry{document[user].asString(), MarkOf(document[user].asString())};
    gCache = std::move(fresh);
    return true;
}

bool LookUp(const std::string& root, const std::string& user, ShadowEntry* entry) {
    std::string path;
    if (!ShadowPath(root, &path)) return false;
    // The entry is copied out under the mutex, since a reload would invalidate a reference into
    // the map.
    std::lock_guard<std::mutex> guard(gCacheMutex);
    if (!RefreshCache(path)) return false;
    auto found = gCache.entries.find(user);
    *entry = found == gCache.entries.end() ? ShadowEntry{} : found->second;
    return true;
}

bool UserKnown(const std::string& root, const std::string& user) {
    Json::Value users;
    if (!DumpUsers(root, &users).ok) return false;
    for (const Json::Value& known : users)
        if (known["name"].asString() == user) return true;
    return false;
}

// The caller holds the store's lock: the document replaces the whole file and nothing is merged
// here.
Outcome WriteShadow(const std::string& root, const Json::Value& document) {
    std::string path;
    if (!ShadowPath(root, &path)) return Outcome{false, "bad root"};
    if (!MakeDirectories(ParentFolder(path)) ||
        !WriteFileAtomically(path, qiro::common::JsonText(document) + "\n", kOwnerOnly))
        return Outcome{false, "cannot write " + path};
    return Outcome{};
}

}  // namespace

Outcome InitShadow(const std::string& root, const Json::Value& users) {
    // Starting empty means that laying out drops the entries of users who are not in this section.
    Json::Value document(Json::objectValue);
    for (const Json::Value& user : users) {
        if (!user.isObject() || !user["password"].isString()) continue;
        std::string hash;
        if (!HashPassword(user["password"].asString(), &hash))
            return Outcome{false, "users: cannot hash the password of \"" + user["name"].asString() + "\""};
        document[user["name"].asString()] = hash;
    }
    // Taken after the hashing, which is slow by design, so that other writers do not wait for it.
    StoreLock lock(LockFileFor(root, kShadowLock), true);
    if (!lock.Held()) return Outcome{false, "cannot lock the password store"};
    return WriteShadow(root, document);
}

Outcome SetPassword(const std::string& root, const std::string& user, const std::string& password) {
    if (password.empty()) return Outcome{false, "the password is empty"};
    if (!UserKnown(root, user)) return Outcome{false, "no user \"" + user + "\" in the user database"};
    std::string hash;
    if (!HashPassword(password, &hash)) return Outcome{false, "cannot hash the password"};
    std::string path;
    if (!ShadowPath(root, &path)) return Outcome{false, "bad root"};
    StoreLock lock(LockFileFor(root, kShadowLock), true);
    if (!lock.Held()) return Outcome{false, "cannot lock the password store"};
    Json::Value document(Json::objectValue);
    // Read under the lock, so that a password being set for another user at the same time is not
    // lost.
    const JsonRead read = ReadJsonFile(path, &document);
    // A damaged store is refused, not started afresh as the volume store is: that would delete the
    // other users' passwords.
    if (read == JsonRead::kUnreadable || read == JsonRead::kCorrupt || (read == JsonRead::kRead && !document.isObject()))
        return Outcome{false, "cannot read " + path};
    if (read == JsonRead::kMissing) document = Json::Value(Json::objectValue);
    document[user] = hash;
    return WriteShadow(root, document);
}

PasswordCheck CheckPassword(const std::string& root, const std::string& user,
                            const std::string& password, std::string* mark) {
    if (!SodiumReady()) return PasswordCheck::kUnreadable;
    ShadowEntry entry;
    if (!LookUp(root, user, &entry)) return PasswordCheck::kUnreadable;
    const bool known = !entry.hash.empty();
    const std::string& hash = known ? entry.hash : DummyHash();
    // Runs before the result for an unknown user is decided; returning early would show by its
    // speed which names have a password.
    const bool verified =
        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    if (!known || !verified) return PasswordCheck::kMismatch;
    // The mark comes from the same entry as the verified hash, so a password change during the
    // check cannot pair the old password with the new mark.
    if (mark) *mark = entry.mark;
    return PasswordCheck::kMatch;
}

void PreparePasswordChecks() {
    if (SodiumReady()) DummyHash();
}

bool PasswordMark(const std::string& root, const std::string& user, std::string* mark) {
    ShadowEntry entry;
    if (!LookUp(root, user, &entry)) return false;
    *mark = entry.mark;
    return true;
}

}  // namespace qiro::standin
