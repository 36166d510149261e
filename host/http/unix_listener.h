// The listening sockets beside HOST:PORT: `--listen unix:PATH` (a unix socket made with the
// mode and group given, for a reverse proxy on the same machine) and `--listen systemd` (the
// one socket systemd passes under socket activation, qiro-webapi.socket).
#pragma once

#include "host/result.h"

#include <string>

namespace qiro::host {

constexpr const char* kUnixListenPrefix = "unix:";
constexpr const char* kSystemdListen = "systemd";

struct UnixSocketRules {
    std::string mode = "0660";  // octal, of the socket file
    std::string group;          // empty: the server's own group
};

// Whether `listen` names a unix socket or systemd's, rather than HOST:PORT.
bool IsUnixListen(const std::string& listen);
bool IsSystemdListen(const std::string& listen);
// The PATH of `--listen unix:PATH`.
std::string UnixSocketPath(const std::string& listen);

// A bound, listening, non-blocking unix socket at `path` with `rules` applied. A socket file
// left there by a server that is gone is replaced; one that answers, or any other file, is
// refused.
Result<int> ListenOnUnixSocket(const std::string& path, const UnixSocketRules& rules);

// The stream socket systemd passed (exactly one, listening), made non-blocking; a failure when
// there is none or more than one.
Result<int> SystemdSocket();

// What the "listening on" line names for a socket of these kinds.
std::string UnixListenText(const std::string& listen);

}  // namespace qiro::host
