#!/usr/bin/env bash
# Runs a test program on a private Xvfb server of its own (the xcb platform).
# usage: xvfb_test.sh PROGRAM [ARGS...]
# Exits with the program's status, 77 when a tool is missing (outside CI).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../../tray/session_lib.sh
. "$here/../../tray/session_lib.sh"
require_tools Xvfb xdotool timeout
start_xvfb
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
"$@"
status=$?
[ $status -ne 0 ] && servers_report >&2
exit $status
