#!/usr/bin/env bash
# The systemd unit as built: systemd-analyze verify takes it without a word (an unknown or
# misspelt key is only a warning there, so any output fails), it starts serve with the
# installed configuration file, and it keeps the sandbox that a network service should have.
set -euo pipefail
UNIT=$1 BINARY=$2 SERVE_CONF=$3 SOCKET=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exec_start=$(sed -n 's/^ExecStart=//p' "$UNIT")
read -ra command <<<"$exec_start"
[ "${command[*]:1}" = "serve --config $SERVE_CONF" ] || fail "ExecStart is \"$exec_start\""

# The same unit with this build's binary, which exists here, in place of the installed one.
sed "s|^ExecStart=${command[0]}|ExecStart=$BINARY|" "$UNIT" >"$scratch/qiro-webapi.service"
if ! systemd-analyze verify --man=no "$scratch/qiro-webapi.service" >"$scratch/verify.log" 2>&1 ||
   [ -s "$scratch/verify.log" ]; then
    fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
fi

# key=value lines that must be there as written.
required=(
    "Type=notify" "NotifyAccess=main" "Restart=on-failure" "User=qiro-webapi" "KillMode=mixed"
    "NoNewPrivileges=yes" "ProtectSystem=strict" "ReadWritePaths=/var/lib/qiro-webapi"
    "PrivateTmp=yes" "ProtectHome=yes" "PrivateDevices=yes"
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX" "SystemCallFilter=@system-service"
    "SystemCallArchitectures=native" "CapabilityBoundingSet=" "AmbientCapabilities="
    "MemoryDenyWriteExecute=yes" "RestrictSUIDSGID=yes"
)
for line in "${required[@]}"; do
    grep -qxF -- "$line" "$UNIT" || fail "the unit lacks \"$line\""
done
# Nothing grants a capability back.
grep -E '^(CapabilityBoundingSet|AmbientCapabilities)=.+' "$UNIT" && fail "the unit grants capabilities"

# The socket that the nginx site connects to, verified beside its service.
cp "$SOCKET" "$scratch/qiro-webapi.socket"
if ! systemd-analyze verify --man=no "$scratch/qiro-webapi.socket" >"$scratch/verify-socket.log" 2>&1 ||
   [ -s "$scratch/verify-socket.log" ]; then
    fail "systemd-analyze verify (socket): $(cat "$scratch/verify-socket.log")"
fi
for line in "ListenStream=/run/qiro-webapi/api.sock" "SocketMode=0660" "SocketGroup=www-data"; do
    grep -qxF -- "$line" "$SOCKET" || fail "the socket lacks \"$line\""
done
grep -q 'server unix:/run/qiro-webapi/api.sock;' "$(dirname "$SOCKET")/nginx-site.conf" ||
    fail "the nginx site does not connect to the socket's path"

if systemd-analyze security --offline=true "$scratch/qiro-webapi.service" >"$scratch/security.log" 2>&1; then
    grep -o 'Overall exposure level.*' "$scratch/security.log" || true
fi
echo "unit: $failures failures"
[ "$failures" -eq 0 ]
