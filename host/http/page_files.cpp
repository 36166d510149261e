#include "host/http/page_files.h"

#include "host/http_errors.h"
#include "host/http/page_caching.h"
#include "host/http/responses.h"
#include "host/install_layout.h"
#include "host/module_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qiro::host {

namespace {

constexpr const char* kPagePrefix = "/page/";
constexpr size_t kMaxPageFileBytes = 4 * 1024 * 1024;

struct PageType {
    const char* extension;
    const char* contentType;
};

const PageType kPageTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
};

// Letters, digits, "-" and "_", then one extension: no folder, no hidden file, nothing that
// an encoding could turn into a separator.
bool IsPlainName(const std::string& name) {
    const size_t dot = name.find('.');
    // Exactly one dot, and not in front: "index.html" passes, while ".html", "README" and
    // "a.min.js" do not.
    if (dot == 0 || dot == std::string::npos || name.find('.', dot + 1) != std::string::npos) return false;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// The whole content of a regular file, opened without following a link; false otherwise.
// Opened without blocking, so that a FIFO or a device put in the folder cannot hold the
// worker: anything but a regular file is refused before it is read.
bool ReadRegularFile(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<unsigned long long>(info.st_size) <= kMaxPageFileBytes;
    std::string content;
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) ok = false;
        if (got <= 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (ok) out->swap(content);
    return ok;
}

// The file, or the build's gzip copy of it (NAME.gz) when the client takes gzip; each copy has
// its own validator. Page files may be kept but are revalidated on every use ("no-cache"), so
// a new page shows at once; the API's answers stay "no-store".
HttpAnswer FileAnswer(const HttpRequest& request, const ServerContext& context, const std::string& name) {
    const std::string folder = context.pageFolder.empty() ? DefaultPageFolder() : context.pageFolder;
    const std::string type = PageContentType(name);
    if (type.empty()) return HostRefusal(kHttpNoSuchPath);
    const std::string path = folder + "/" + name;
    std::string content;
    const bool gzip = AcceptsGzip(request.acceptEncoding) && ReadRegularFile(path + ".gz", &content);
    if (!gzip && !ReadRegularFile(path, &content)) return HostRefusal(kHttpNoSuchPath);
    HttpAnswer answer;
    answer.contentType = type;
    const std::string tag = ContentEntityTag(content);
    answer.headers = {{"Cache-Control", "no-cache"}, {"ETag", tag}, {"Vary", "Accept-Encoding"}};
    if (gzip) answer.headers.emplace_back("Content-Encoding", "gzip");
    if (MatchesEntityTag(request.ifNoneMatch, tag)) {
        answer.status = 304;
        return answer;
    }
    answer.body.swap(content);
    return answer;
}

}  // namespace

std::string DefaultPageFolder() {
    return FolderBesideBinary(BinaryFolder(), InstalledPageRelative(), "page");
}

std::string PageContentType(const std::string& name) {
    if (!IsPlainName(name)) return "";
    // IsPlainName has ensured a single dot, so find can't fail here. The match below is
    // case-sensitive: "logo.PNG" has no type.
    const std::string extension = name.substr(name.find('.'));
    for (const PageType& type : kPageTypes)
        if (extension == type.extension) return type.contentType;
    return "";
}

HttpAnswer ServePage(const HttpRequest& request, ServerContext& context) {
    return FileAnswer(request, context, "index.html");
}

HttpAnswer ServePageFile(const HttpRequest& request, ServerContext& context) {
    if (request.path.compare(0, std::strlen(kPagePrefix), kPagePrefix) != 0)
        return HostRefusal(kHttpNoSuchPath);
    return FileAnswer(request, context, request.path.substr(std::strlen(kPagePrefix)));
}

}  // namespace qiro::host
