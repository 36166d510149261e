#!/usr/bin/env bash
# The bash completion offers every command and option the binary lists, walks into commands
# past their options, and completes a value by the option's type.
set -uo pipefail
BINARY=$1 COMPLETION=$2
. "$(dirname "$0")/cli_listing.sh"
. "$COMPLETION"

failures=0 checked=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the completion offers for the words typed, the last one being under the cursor. Its
# output is read whole before it is searched: `offered | grep -q` would end the writer early.
offered() {  # words...
    COMP_WORDS=("$BINARY" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _qiro_webapi
    printf '%s\n' "${COMPREPLY[@]}"
}

# Every option of every command after "-", and every subcommand after its parent.
while IFS= read -r path; do
    for option in $(cli_options $path); do
        checked=$((checked + 1))
        grep -qx -- "$option" <<<"$(offered $path -)" || fail "\"$path -\" does not offer $option"
    done
    for sub in $(help_section Subcommands $path | awk '{print $1}'); do
        checked=$((checked + 1))
        grep -qx -- "$sub" <<<"$(offered $path "")" || fail "\"$path\" does not offer the command $sub"
    done
done < <(cli_commands)

# Typed words -> a word that must be offered ("" when nothing may be) and one that must not.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/folder"
touch "$scratch/file.pem"
cases=(
    "se|serve|init"
    "settings --json s|show|serve"
    "settings --root $scratch/folder im|import|init"
    "serve --tls-cert $scratch/f|$scratch/file.pem|"
    "dump --root $scratch/f|$scratch/folder|$scratch/file.pem"
    "serve --workers ||"
    "serve --listen 127.0.0.1:80 --wo|--workers|--root"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r typed want unwanted <<<"$entry"
    read -ra words <<<"$typed"
    [[ $typed == *" " ]] && words+=("")
    answer=$(offered "${words[@]}")
    checked=$((checked + 1))
    if [ -z "$want" ]; then
        [ -z "$answer" ] || fail "\"$typed\" offers \"$answer\", nothing wanted"
    else
        grep -qx -- "$want" <<<"$answer" || fail "\"$typed\" does not offer $want (offers: ${answer//$'\n'/ })"
    fi
    if [ -n "$unwanted" ] && grep -qx -- "$unwanted" <<<"$answer"; then
        fail "\"$typed\" offers $unwanted"
    fi
done

[ "$checked" -gt 40 ] || fail "only $checked checks: the binary's listing came out short"
echo "$checked completions checked, $failures wrong"
[ "$failures" -eq 0 ]
