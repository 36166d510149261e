# The binary's commands and options as its --help lists them, for the packaging tests.
# Sourced; BINARY is the qiro-webapi under test.

# The section of a help text: the lines after HEADER: up to the next blank line.
help_section() {  # header, help words...
    local header=$1; shift
    "$BINARY" "$@" --help 2>/dev/null | awk -v h="$header:" '$0 == h {on = 1; next} /^$/ {on = 0} on'
}

# Every command path, one per line: "" for the binary itself, then "init", "settings show", ...
cli_commands() {  # [path words...]
    local sub
    echo "$*"
    for sub in $(help_section Subcommands "$@" | awk '{print $1}'); do
        cli_commands "$@" "$sub"
    done
}

# The options of one command, --help included: the long name, or the short one of an option
# that has no long name (-n).
cli_options() {  # path words...
    help_section Options "$@" | awk '/^  -/ {n = split($1, names, ","); print names[n]}'
}
