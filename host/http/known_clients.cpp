/*
 * Issues and checks signed values that tie a client to a user, without keeping a list of them: the
 * value itself carries the user, the time and a random client id. Open must come first, as it
 * initialises libsodium and loads the key, making the key file when there is none. Issue and
 * Verify both sign the same three-part text through that key, so processes that read the same file
 * accept each other's values.
 */
#include "host/http/known_clients.h"

#include "common/durable_file.h"
#include "host/seams/appliance_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qiro::host {

namespace {

constexpr size_t kKeyBytes = crypto_auth_KEYBYTES;
constexpr size_t kClientIdBytes = 16;

std::string Base64(const std::string& bytes) {
    // The length includes the terminating zero, which lets the buffer be returned as a C string.
    // The URL-safe alphabet has no ".", so the encoded parts can be joined with it.
    std::vector<char> text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING));
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text.data();
}

std::optional<std::string> FromBase64(const std::string& text) {
    // Decoded bytes are fewer than their text, so this size is enough until `length` is known.
    // With no end pointer given, libsodium refuses text with characters left over.
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), text.c_str(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(&bytes[0], count);
    return bytes;
}

// The whole file, when it is a key.
std::optional<std::string> ReadKey(const std::string& path) {
    std::string content;
    // A file of another length counts as no key, so a damaged one is not used for signing.
    if (qiro::common::ReadWholeFile(path, &content) != qiro::common::ReadResult::kRead || content.size() != kKeyBytes)
        return std::nullopt;
    return content;
}

// Writes a new key to a temporary file and links it into place, so that of two processes
// making it at once both end with the one that got there first, and no reader sees half a key.
Status MakeKey(const std::string& path) {
    // The process id keeps the temporary files of two processes apart.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Failure("cannot create " + temporary + ": " + std::strerror(errno));
    std::string key = RandomBytes(kKeyBytes);
    // Synced before it is linked, so that the final name does not come to stand for content that a
    // crash could lose.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // This copy is wiped because Open reads the key back from the file.
    sodium_memzero(&key[0], key.size());
    ::close(fd);
    // link() does not replace an existing file, as rename() would. EEXIST therefore counts as
    // success: the key already there stays in use.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    if (!linked) return Failure("cannot write " + path);
    // Syncing the folder makes the new name itself durable; a failure here is not reported, since
    // the key can already be read.
    const int folder = ::open(qiro::common::ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return Success();
}

// Empty parts are kept, so n separators give n + 1 parts and Verify can insist on exactly four.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Eighteen digits at most, which fit in an int64_t.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Result<KnownClients> KnownClients::Open(const std::string& root) {
    // A positive result means that the library was already initialised, so only a negative one is
    // a failure.
    if (sodium_init() < 0) return Failure("libsodium cannot be initialised");
    std::string path;
    if (!seams::HostStorePath(root, seams::HostStore::kKnownClientKey, &path)) return Failure("no appliance root");
    if (!qiro::common::MakeDirectories(qiro::common::ParentFolder(path))) return Failure("cannot create the folder of " + path);
    std::optional<std::string> key = ReadKey(path);
    if (!key) {
        const Status made = MakeKey(path);
        if (!made.Ok()) return Failure(made.Message());
        // Read back rather than taken from MakeKey, because another process's key may have got
        // there first. A file of the wrong length is left as it is by MakeKey, fails this second
        // read too, and ends in the failure below.
        key = ReadKey(path);
    }
    if (!key) return Failure(path + " does not hold a key");
    return KnownClients(*key);
}

std::string KnownClients::Signature(const std::string& signedPart) const {
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                reinterpret_cast<const unsigned char*>(key_.data()));
    // The MAC is raw bytes and may contain zeros, so its length is given.
    return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

// USER.ISSUED.CLIENT.MAC: the user's name and the client's id in base64url, the time issued
// in milliseconds, the MAC over the three before it.
std::string KnownClients::Issue(const std::string& user, int64_t now) const {
    const std::string signedPart = Base64(user) + "." + std::to_string(now) + "." + Base64(RandomBytes(kClientIdBytes));
    return signedPart + "." + Base64(Signature(signedPart));
}

std::optional<std::string> KnownClients::Verify(const std::string& value, const std::string& user,
                                                int64_t now) const {
    const std::vector<std::string> parts = Split(value, '.');
    if (parts.size() != 4 || !AllDigits(parts[1])) return std::nullopt;
    const std::string signedPart = parts[0] + "." + parts[1] + "." + parts[2];
    const std::optional<std::string> mac = FromBase64(parts[3]);
    // The length is checked first, as crypto_auth_verify reads a full MAC from the pointer
    // whatever the string holds.
    if (!mac || mac->size() != crypto_auth_BYTES ||
        crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                           reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                           reinterpret_cast<const unsigned char*>(key_.data())) != 0)
        return std::nullopt;
    // The fields are read only once the MAC has matched.
    const std::optional<std::string> named = FromBase64(parts[0]);
    const int64_t issued = std::strtoll(parts[1].c_str(), nullptr, 10);
    // A value issued to one user does not pass for another, nor does one dated after `now`. An age
    // of exactly kKnownClientLifetimeMs still passes.
    if (!named || *named != user || issued > now || now - issued > kKnownClientLifetimeMs) return std::nullopt;
    // The client's id is returned in its encoded form, as it stands in the value.
    return parts[2];
}

}  // namespace qiro::host
