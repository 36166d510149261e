# Starting `qiro-webapi serve` for a packaging test, on loopback, bounded in time, and talking
# to it with curl. Sourced; sets SERVER_PID and URL.

# Starts COMMAND... in the background (ended after 120 s at the latest) and waits for its
# "listening on" line in LOG.
start_server() {  # log, command...
    local log=$1 i
    shift
    timeout 120 "$@" 2>"$log" &
    SERVER_PID=$!
    for i in $(seq 1 100); do
        URL=$(sed -n 's/^listening on \(http[s]*:\/\/[^ ]*\)$/\1/p' "$log" | head -1)
        [ -n "$URL" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "the server did not start:" >&2
    cat "$log" >&2
    return 1
}

stop_server() {
    [ -n "${SERVER_PID:-}" ] || return 0
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
}

# Logs in as USER with the password in PASSWORD_FILE, keeping the cookie in JAR; prints the token.
login() {  # user, password file, jar
    local body
    body=$(printf '{"user": "%s", "password": "%s"}' "$1" "$(cat "$2")")
    curl -sS --max-time 10 -c "$3" -H 'Content-Type: application/json' --data-binary @- "$URL/api/session" \
        <<<"$body" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p'
}

# A "get" of the settings over the session of JAR and TOKEN; prints the answer.
settings_get() {  # jar, token
    curl -sS --max-time 10 -b "$1" -H "X-QIRO-Token: $2" -H 'Content-Type: application/json' \
        --data-binary '{"api": "QIRO.Vostrel.Settings", "version": 1, "method": "get"}' "$URL/api/entry"
}
