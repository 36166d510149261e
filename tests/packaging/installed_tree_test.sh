#!/usr/bin/env bash
# `cmake --install` into a scratch prefix gives a tree that runs on its own: the installed
# binary loads the installed module and serves the installed page, keeps no path of the build
# folder, and reads its options from a configuration file.
set -euo pipefail
BUILD=$1 VERSION=$2 BINDIR=$3
here=$(dirname "$0")
. "$here/serve_helpers.sh"

scratch=$(mktemp -d)
trap 'stop_server; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$scratch/install.log"
binary=$prefix/$BINDIR/qiro-webapi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the install rules lay out, relative to the prefix (lib/* stands for lib or lib/<arch>).
for wanted in "$BINDIR/qiro-webapi" "lib*/qiro-webapi/libqiro-webapi.so" \
              "lib*/qiro-webapi/libqiro-appliance.so" "lib*/qiro-webapi/libqiro-boundary.so" \
              "lib*/qiro-webapi/modules/QIRO.Vostrel.Settings.so" \
              "lib*/qiro-webapi/modules/QIRO.Vostrel.Settings.json" \
              "share/qiro-webapi/page/index.html" "share/qiro-webapi/page/index.html.gz" \
              "share/man/man1/qiro-webapi.1" \
              "share/man/man5/qiro-webapi-serve.conf.5" "share/bash-completion/completions/qiro-webapi" \
              "etc/qiro-webapi/serve.conf" "lib/systemd/system/qiro-webapi.service"; do
    compgen -G "$prefix/$wanted" >/dev/null || compgen -G "$prefix/lib/*/${wanted#lib\*/}" >/dev/null ||
        fail "not installed: $wanted"
done

# No installed binary or library looks for anything in the build folder.
build_real=$(cd "$BUILD" && pwd -P)
while IFS= read -r elf; do
    paths=$(readelf -d "$elf" | grep -E 'RPATH|RUNPATH' || true)
    if [[ $paths == *"$build_real"* ]]; then
        fail "$elf keeps a path of the build folder: $paths"
    fi
done < <(find "$prefix" -type f \( -name '*.so' -o -path "*/$BINDIR/*" \))

[ "$("$binary" --version)" = "qiro-webapi $VERSION" ] || fail "--version says \"$("$binary" --version)\""

# A "get" in process loads the module of the installed tree.
root=$scratch/root
"$binary" init --root "$root"
LD_DEBUG=files "$binary" call --root "$root" --user admin --api QIRO.Vostrel.Settings --version 1 \
    --method get >"$scratch/call.json" 2>"$scratch/call.log" || fail "call get failed: $(tail -3 "$scratch/call.log")"
grep -q '"success" *: *true' "$scratch/call.json" || fail "call get answered $(head -c 300 "$scratch/call.json")"
loaded=$(grep -o 'file=[^ ]*QIRO.Vostrel.Settings.so' "$scratch/call.log" | head -1)
[[ $loaded == "file=$prefix/"* ]] || fail "the module came from ${loaded#file=}, not the installed tree"

# serve from a configuration file; the command line's --listen wins over the file's, whose
# port would not bind for an ordinary user and is refused as taken otherwise.
page=$(compgen -G "$prefix/share/qiro-webapi/page")
echo "<!-- installed copy -->" >>"$page/index.html"
cat >"$scratch/serve.conf" <<CONF
# as the package's, with this test's root
root = "$root"
listen = "127.0.0.1:1"
workers = 1
CONF
start_server "$scratch/serve.log" "$binary" serve --config "$scratch/serve.conf" --listen 127.0.0.1:0
[[ $URL == http://127.0.0.1:* && $URL != *:1 ]] || fail "served on $URL"
curl -sS --max-time 10 "$URL/" >"$scratch/index.html"
grep -qF "<!-- installed copy -->" "$scratch/index.html" || fail "GET / did not serve the installed page"
stop_server

echo "installed tree: $failures failures"
[ "$failures" -eq 0 ]
