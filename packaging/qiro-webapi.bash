# bash completion for qiro-webapi. The commands and options come from the binary's own --help,
# so that a new option completes without a change here.

# Prints "option TYPE" (TYPE: FLAG, INT, TEXT, FILE or DIR) and "command NAME" lines for the
# command named by the words after the binary.
_qiro_webapi_words() {
    local line section="" name type re_option='^  (-[a-zA-Z],)?(--[a-z0-9-]+|-[a-zA-Z])( ([A-Z]+)(:([A-Z]+))?)?'
    while IFS= read -r line; do
        case $line in
            Options:) section=options; continue ;;
            Subcommands:) section=commands; continue ;;
            Positionals:) section=""; continue ;;
        esac
        if [[ $section == options && $line =~ $re_option ]]; then
            name=${BASH_REMATCH[2]}
            type=${BASH_REMATCH[6]:-${BASH_REMATCH[4]:-FLAG}}
            printf 'option %s %s\n' "$name" "$type"
        elif [[ $section == commands && $line =~ ^\ \ ([a-z][a-z0-9-]*) ]]; then
            printf 'command %s\n' "${BASH_REMATCH[1]}"
        fi
    done < <("$@" --help 2>/dev/null)
}

_qiro_webapi() {
    local binary=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=""
    local path=() words i word kind name type
    local -A commands=() types=()
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

    # Walk the words before the cursor: each known command name goes one level down.
    words=$(_qiro_webapi_words "$binary")
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if grep -qx "command $word" <<<"$words"; then
            path+=("$word")
            words=$(_qiro_webapi_words "$binary" "${path[@]}")
        fi
    done
    while read -r kind name type; do
        case $kind in
            option) types[$name]=$type ;;
            command) commands[$name]=1 ;;
        esac
    done <<<"$words"

    case ${types[$prev]:-} in
        FILE | TEXT) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null; return 0 ;;
        DIR) COMPREPLY=($(compgen -d -- "$cur")); compopt -o filenames 2>/dev/null; return 0 ;;
        INT) COMPREPLY=(); return 0 ;;
    esac
    if [[ $cur == -* || ${#commands[@]} -eq 0 ]]; then
        COMPREPLY=($(compgen -W "${!types[*]}" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "${!commands[*]}" -- "$cur"))
    fi
    return 0
}

complete -F _qiro_webapi qiro-webapi
