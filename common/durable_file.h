// Durable, atomic file access, as every store of the appliance and the host writes its files.
#pragma once

#include "common/file_calls.h"

#include <string>

namespace qiro::common {

enum class ReadResult { kRead, kMissing, kFailed };

// The whole file at `path`, read from the disk.
ReadResult ReadWholeFile(const std::string& path, std::string* content);

// Reads what is left of the file open at `fd` onto the end of `text`. False (errno set) when
// a read fails.
bool ReadAll(int fd, std::string* text);

// Replaces `path` with `content`: a temporary file in the same folder, flushed to disk and
// renamed over the old one, then the folder flushed, so that a reader sees the old or the new
// file whole and a crash leaves one of them. Callers serialise writers with a lock.
// The temporary files of `path` that an interrupted write left (their writer's process has
// gone) are removed first. `mode` is the file's permission bits, whatever the caller's mask.
// A file that already holds `content` with `mode` is not replaced, only flushed with its
// folder: a "set" rewrites only the stores whose bytes change, each as durable as before.
// Every call that writes goes through `calls`.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned int mode = 0644,
                         const FileCalls& calls = SystemFileCalls());

// Appends `line` and a line break in one write, flushed to disk; after a torn last line (an
// append cut short) a line break first. Readers ignore a torn last line.
bool AppendLineDurably(const std::string& path, const std::string& line,
                       const FileCalls& calls = SystemFileCalls());

// The folder part of a path ("/r/etc/a.json" gives "/r/etc").
std::string ParentFolder(const std::string& path);

// Creates `path` and its parents.
bool MakeDirectories(const std::string& path);

}  // namespace qiro::common
