#!/bin/bash
# run-under-xvfb.sh PROGRAM [ARGS...]
# Runs a GUI test on its own X server: Xvfb at 1920x1080, display number
# chosen by the server itself (-displayfd, so parallel tests never race for
# one), the test on the xcb platform. The server is ended by its process id
# when the test ends, whatever the test's outcome; the test's exit code is
# the script's.
set -u

workdir=$(mktemp -d "${TMPDIR:-/tmp}/brivane-xvfb.XXXXXX") || exit 1
fifo="$workdir/displayfd"
mkfifo "$fifo" || exit 1

xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" 2>"$workdir/xvfb.log" &
xvfb_pid=$!

# The server writes its display number and a newline once it accepts
# clients; give up after 30 s (a server that died closes the pipe early).
display=
if ! read -r -t 30 display <"$fifo" || [ -z "$display" ]; then
    echo "run-under-xvfb: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

# libxkbcommon-x11 (the xcb platform's keyboard set-up) calls strndup on
# buffers that end without a NUL within the given length, which is correct
# use but trips AddressSanitizer's strict string checks; leave those off for
# these tests only (a later option overrides an earlier one).
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

# No session bus: without an address, D-Bus on X11 forks "dbus-launch" from
# Qt's bus thread at start-up. In a sanitized multi-threaded process that
# child can block on an allocator lock another thread held at the fork,
# and the program then waits for its answer for ever. An address that
# cannot be reached fails at once instead.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-session-bus"

# The program draws nothing with OpenGL, but the xcb platform loads Mesa's
# GLX driver at start to probe it. The software driver keeps 128 bytes it
# reallocated at that probe and is unloaded at exit, so LeakSanitizer reports
# them from a module it can no longer name, which no suppression can match;
# whether it does depends on the run (the same test binary on the same
# machine shows it under one X server start and not another). Without the
# GLX integration the driver is never loaded.
export QT_XCB_GL_INTEGRATION=none

export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$@"
exit $?
