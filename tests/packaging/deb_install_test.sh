#!/usr/bin/env bash
# The Debian package on this machine, as an administrator meets it: install it with apt-get,
# lay out the appliance and set a password as the first-run steps say, start serve exactly as
# the unit's ExecStart does (as the unit's user), log in over HTTP and "get", render the man
# pages, verify the unit, then remove and purge it and check what stays. Needs root; leaves the
# machine as it found it.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "deb install test: needs root" >&2; exit 1; }
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: $0 qiro-webapi_VERSION_ARCH.deb" >&2; exit 2; }
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_helpers.sh"

state=/var/lib/qiro-webapi
root=$state/root
unit=/lib/systemd/system/qiro-webapi.service
marker=$root/.made-by-the-install-test
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; return 1; }; }

# The package's dpkg status ("install ok installed"), empty when dpkg does not know it.
package_status() { dpkg-query -W -f='${Status}' qiro-webapi 2>/dev/null || true; }

# An earlier run that stopped half-way is cleaned up; anything else in its place is not ours.
if [[ $(package_status) == *"install ok"* ]] && [ ! -e "$marker" ]; then
    echo "deb install test: qiro-webapi is installed here already; not touching it" >&2
    exit 1
fi
if [ -e "$state" ] && [ ! -e "$marker" ] && [ -n "$(ls -A "$state" 2>/dev/null)" ]; then
    echo "deb install test: $state holds data of its own; not touching it" >&2
    exit 1
fi
user_was_there=$(getent passwd qiro-webapi >/dev/null && echo yes || echo no)
[ -e "$marker" ] && user_was_there=no
scratch=$(mktemp -d)
cleanup() {
    stop_server
    [[ $(package_status) == *installed* ]] &&
        DEBIAN_FRONTEND=noninteractive apt-get -y -q purge qiro-webapi >/dev/null 2>&1 || true
    rm -rf "$state" "$scratch"
    if [ "$user_was_there" = no ] && getent passwd qiro-webapi >/dev/null; then
        userdel qiro-webapi 2>/dev/null || true
        getent group qiro-webapi >/dev/null && groupdel qiro-webapi 2>/dev/null || true
    fi
}
trap cleanup EXIT
[ -e "$marker" ] && cleanup && scratch=$(mktemp -d)

step "apt-get install $(basename "$deb")"
apt install "$deb"
[ "$(command -v qiro-webapi)" = /usr/bin/qiro-webapi ] || fail "qiro-webapi is not /usr/bin/qiro-webapi"
version=$(dpkg-query -W -f='${Version}' qiro-webapi)
[ "$(qiro-webapi --version)" = "qiro-webapi ${version%%-*}" ] || fail "--version: $(qiro-webapi --version), package $version"
getent passwd qiro-webapi >/dev/null || fail "no user qiro-webapi"
[ -d "$state" ] || fail "no $state"
[ ! -e "$root" ] || fail "the package laid out $root on its own"
[ -z "$(dpkg -L qiro-webapi | grep -E '/(build|obj-)[^/]*/' || true)" ] || fail "the package holds build files"

# Every library that an installed binary or library names (NEEDED) comes from the package itself
# or from a package that it depends on: the dependencies are complete.
depends=" $(dpkg-query -W -f='${Depends}' qiro-webapi | sed 's/([^)]*)//g; s/[,|]/ /g') "
checked_libraries=0
while IFS= read -r file; do
    [ -f "$file" ] && [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    resolved=$(ldd "$file")
    for needed in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        library=$(sed -n "s|^[[:space:]]*$needed => \(/[^ ]*\) .*|\1|p" <<<"$resolved")
        owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -1 | cut -d: -f1 || true)
        [ -n "$owner" ] || owner=$(dpkg -S "$library" 2>/dev/null | head -1 | cut -d: -f1 || true)
        checked_libraries=$((checked_libraries + 1))
        [ "$owner" = qiro-webapi ] || [[ $depends == *" $owner "* ]] ||
            fail "$file needs $needed (${library:-not found}) of \"${owner:-no package}\", not a dependency"
    done
done < <(dpkg -L qiro-webapi)
[ "$checked_libraries" -gt 10 ] || fail "only $checked_libraries needed libraries found: the check saw no binary"
echo "$checked_libraries needed libraries, each of the package or of a dependency"

step "first run: init, passwd (as the service's user)"
runuser -u qiro-webapi -- qiro-webapi init --root "$root"
touch "$marker"
password_file=$scratch/password
(umask 077 && head -c 18 /dev/urandom | base64 | tr '+/' '-_' >"$password_file")
runuser -u qiro-webapi -- qiro-webapi passwd --root "$root" --user admin <"$password_file"

step "serve as the unit's ExecStart, as its User"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
unit_user=$(sed -n 's/^User=//p' "$unit")
[ "$unit_user" = qiro-webapi ] || fail "the unit runs as \"$unit_user\""
read -ra command <<<"$exec_start"
# The installed configuration listens on 127.0.0.1:8080; when another program has that port,
# the same command takes a free one instead.
if (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
    echo "127.0.0.1:8080 is taken here: adding --listen 127.0.0.1:0"
    command+=(--listen 127.0.0.1:0)
fi
echo "${command[*]}"
start_server "$scratch/serve.log" runuser -u "$unit_user" -- "${command[@]}"

step "log in over HTTP and get"
jar=$scratch/jar
token=$(login admin "$password_file" "$jar")
[ -n "$token" ] || fail "the login gave no token"
answer=$(settings_get "$jar" "$token")
grep -q '"success" *: *true' <<<"$answer" && grep -q '"vd_allow"' <<<"$answer" ||
    fail "get answered: ${answer:0:300}"
grep -qi '<html' <<<"$(curl -sS --max-time 10 "$URL/")" || fail "GET / did not serve the page"
stop_server
if grep -qF "$(cat "$password_file")" "$scratch/serve.log" || grep -qF "$token" "$scratch/serve.log"; then
    fail "the server's log holds the password or the token"
fi

step "man pages, completion, unit"
for page in /usr/share/man/man1/qiro-webapi.1.gz /usr/share/man/man5/qiro-webapi-serve.conf.5.gz; do
    rendered=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err")
    [ -s "$scratch/man.err" ] && fail "man -l $page warns: $(head -3 "$scratch/man.err")"
    grep -q 'tls-cert' <<<"$rendered" || fail "man -l $page did not render its options"
done
completion=$(bash -c '. /usr/share/bash-completion/completions/qiro-webapi
    COMP_WORDS=(qiro-webapi serve --tls-c); COMP_CWORD=2; _qiro_webapi; echo "${COMPREPLY[*]}"')
[ "$completion" = --tls-cert ] || fail "completion of \"serve --tls-c\": \"$completion\""
systemd-analyze verify "$unit" >"$scratch/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
grep -v '^$' "$scratch/verify.log" || true
if systemd-analyze security --offline=true "$unit" >"$scratch/security.log" 2>&1; then
    echo "systemd-analyze security: $(grep -o 'Overall exposure level.*' "$scratch/security.log")"
fi

step "remove, then purge"
apt remove qiro-webapi
[ ! -e /usr/bin/qiro-webapi ] || fail "remove left /usr/bin/qiro-webapi"
[ -f /etc/qiro-webapi/serve.conf ] || fail "remove took the configuration file (a conffile stays until purge)"
apt purge qiro-webapi
[[ $(package_status) == *" installed" ]] && fail "still installed after purge"
[ ! -e /etc/qiro-webapi ] || fail "purge left /etc/qiro-webapi"
[ ! -e "$unit" ] || fail "purge left the unit"
[ ! -e /usr/lib/qiro-webapi ] && [ -z "$(compgen -G '/usr/lib/*/qiro-webapi')" ] || fail "purge left the libraries"
[ -f "$root/.made-by-the-install-test" ] && [ -n "$(ls "$root")" ] || fail "purge took the appliance's data in $root"
echo "stays after purge: $state ($(find "$state" -type f | wc -l) files), the user qiro-webapi"

echo "deb install test: $failures failures"
[ "$failures" -eq 0 ]
