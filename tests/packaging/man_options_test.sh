#!/usr/bin/env bash
# Every command and option that the binary accepts is in qiro-webapi(1), under its command's
# heading, and every option of serve is a key of qiro-webapi-serve.conf(5).
set -euo pipefail
BINARY=$1 MAN1=$2 MAN5=$3
. "$(dirname "$0")/cli_listing.sh"

# The text of the subsection "## qiro-webapi PATH" of a scdoc page, up to the next heading.
man_section() {  # page, heading
    awk -v h="## $2" '$0 == h {on = 1; next} /^#/ {on = 0} on' "$1"
}

failures=0 checked=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

while IFS= read -r path; do
    heading="qiro-webapi${path:+ $path}"
    text=$(man_section "$MAN1" "$heading")
    [ -n "$text" ] || { fail "$MAN1 has no section \"## $heading\""; continue; }
    for option in $(cli_options $path); do
        [ "$option" = --help ] && continue
        checked=$((checked + 1))
        grep -qF -- "*$option*" <<<"$text" || fail "\"$heading\" does not describe $option"
    done
done < <(cli_commands)

for option in $(cli_options serve); do
    case $option in --help | --config) continue ;; esac
    checked=$((checked + 1))
    grep -qF -- "*${option#--}*" "$MAN5" || fail "$MAN5 does not name the key ${option#--}"
done

# The listing itself must have found the commands, or the checks above prove nothing.
for known in "serve --root" "passwd --user" "settings --url"; do
    grep -qx -- "${known#* }" <<<"$(cli_options ${known% *})" || fail "the listing misses ${known#* } of ${known% *}"
done
echo "$checked options checked, $failures missing"
[ "$failures" -eq 0 ]
