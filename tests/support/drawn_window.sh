# shellcheck shell=bash
# Sourced by the scripts that start the program offscreen with
# QT_LOGGING_RULES="qt.widgets.painting=true" and its standard error on a pipe.

# Reads the pipe open on descriptor $1 for at most $2 seconds, until the main
# window is drawn; fails when it is not.
await_drawn_window() {
    local fd=$1 limit=$2 line deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ] && IFS= read -r -t "$limit" line <&"$fd"; do
        [[ $line == *'Drawing '*'name="frmMain"'* ]] && return 0
    done
    return 1
}
