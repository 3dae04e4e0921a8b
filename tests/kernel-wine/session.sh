# The Wine suite's means, sourced by the guest's /init after
# tests/kernel/lib.sh and before scenarios.sh: the Linux build's programs
# in the host's files, Wine sessions and the HID bus in them, Wine's
# desktop, udevd, runs under Wine and what a failure tells of them.
#
# Wine runs as root, chrooted into the host's files, with the prefix of the
# guest's share. A session's services (winedevice with winebus and hidclass,
# plugplay) log into the scenario's wine-session.log; every step of a
# session is noted with the guest's uptime in the scenario's `commands`,
# beside the command lines, so that a failure's log shows what came when.

WINE_PREFIX=/tmp/share/prefix
# A Wine command may take this long; an update takes about 90 s in the
# guest on an idle machine.
WINE_SECONDS=900
# How long Wine's HID bus may take to come up once wineboot has returned
# (its services start after that), and then to present the digitizer it
# found there.
WINE_BUS_SECONDS=900
WINE_FIND_SECONDS=300
# How long Wine's desktop may take to start, on a busy machine.
WINE_DESKTOP_SECONDS=900
# The Linux build runs from the host's files, over 9p.
KORVANE_SECONDS=120
# What each session's services log (run-e2e.sh may set more): errors, and
# the service manager's word on each service it could not start, each line
# with Wine's time (seconds since its clock began: the lines' order and
# gaps, not the guest's uptime).
WINE_SESSION_DEBUG=${WINE_SESSION_DEBUG:-+timestamp,err+all,fixme+service}
# Named pipes the sessions hold open, outside the scenarios' folders (which
# are copied to the share, a 9p folder that must hold no special file).
FIFO_DIR=/tmp/e2e-fifos

# The Linux build's programs, run in the host's files as the scenarios
# would run them in the guest's.
install_linux_programs() {
    cat >/bin/korvane <<EOF
#!/bin/sh
exec chroot /host /bin/sh -c 'cd "\$0" && exec "\$@"' "\$(pwd)" "$LINUX_KORVANE" "\$@"
EOF
    cat >/bin/korvane-uhid-emulator <<EOF
#!/bin/sh
exec chroot /host "$EMULATOR" "\$@"
EOF
    chmod 755 /bin/korvane /bin/korvane-uhid-emulator
}
install_linux_programs

# wine_env COMMAND...: runs COMMAND in the host's files with the suite's
# Wine prefix. Without winemenubuilder, which wineboot starts in every
# session (for menu entries no test needs): its window made the session's
# first desktop, which under load was a bare one (see start_wine_desktop).
wine_env() {
    chroot /host /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home USER=root WINEPREFIX="$WINE_PREFIX" \
        WINEDEBUG="${WINEDEBUG_EXTRA:--all}" WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$@"
}

now() {
    date +%s
}

# note WHAT: a line in the scenario's `commands`, with the guest's uptime.
note() {
    echo "[$(cut -d' ' -f1 /proc/uptime) s] $*" >>"$SCENARIO_DIR/commands"
}

# Ends the session, if one runs, and waits until its server has gone: a
# server still ending would take the next session's first programs.
end_wine_session() {
    wine_env wineserver -k </dev/null >/dev/null 2>&1 || :
    wine_env timeout "$WINE_SECONDS" wineserver -w </dev/null >/dev/null 2>&1 ||
        fail "the Wine session did not end within $WINE_SECONDS s"
    rm -rf "$FIFO_DIR"
}

# udevd, from the host's udev package, for the scenarios that start it:
# with it, winebus follows devices that come and go within a session (it
# listens to udev's monitor); without it, Wine looks at the devices only
# when its session starts.
start_udevd() {
    chroot /host /bin/sh -c 'command -v udevadm' >/dev/null ||
        fail "no udevadm in the host's files: scripts/setup-machine installs Debian's udev package"
    chroot /host /lib/systemd/systemd-udevd --daemon </dev/null >"$SCENARIO_DIR/udevd.log" 2>&1 ||
        fail "udevd did not start: $(tail -c 300 "$SCENARIO_DIR/udevd.log" | tr '\n' '|')"
    # It runs before any device of the scenario's is created, so that every
    # event of theirs passes through it. (udevadm's trigger and settle do
    # nothing in a chroot.)
    wait_begin
    until [ -S /host/run/udev/control ]; do
        ! wait_expired || fail "udevd made no control socket in $WAIT_SECONDS s"
        usleep 50000
    done
}

# Stops udevd if it runs and removes its database, which would otherwise
# tell libudev (Wine's) that udev manages the devices.
stop_udevd() {
    [ -e /host/run/udev/control ] || return 0
    chroot /host udevadm control --exit </dev/null >/dev/null 2>&1 || :
    rm -rf /host/run/udev
}

# Each scenario begins without a Wine session and without udevd (and keeps
# /tmp, which holds the share: the volatile folders of the kernel suite are
# not reset here).
fresh_volatile_folders() {
    end_wine_session
    stop_udevd
}

# The hidraw nodes present, each with its HID device: "hidraw0
# (0003:2A94:5241.0002)"; "none" when there is none.
hidraw_present() {
    present=
    for node in $(hidraw_nodes); do
        present="$present${present:+, }$node ($(basename "$(readlink -f "/sys/class/hidraw/$node/device")"))"
        [ -c "/dev/$node" ] || present="$present without /dev/$node"
    done
    echo "${present:-none}"
}

# Starts a Wine session that stays until ended, its services started with
# their output in a log of their own (a program's output file would collect
# theirs).
begin_wine_session() {
    end_wine_session
    SESSION_LOG=$SCENARIO_DIR/wine-session.log
    echo "--- a new session" >>"$SESSION_LOG"
    note "a new Wine session; hidraw nodes: $(hidraw_present)"
    WINEDEBUG_EXTRA=$WINE_SESSION_DEBUG wine_env wineserver -p </dev/null >>"$SESSION_LOG" 2>&1 ||
        fail "cannot start the Wine server"
    WINEDEBUG_EXTRA=$WINE_SESSION_DEBUG wine_env timeout "$WINE_SECONDS" wineboot </dev/null >>"$SESSION_LOG" 2>&1 ||
        fail "wineboot failed: $(tail -c 300 "$SESSION_LOG" | tr '\n' '|')"
    note "wineboot returned"
}

# What Wine's service manager said of winebus, the service whose process
# hosts Wine's HID bus: a line when it could not start it (its process
# did not answer in time, and was ended).
winebus_start_failure() {
    grep 'service L"winebus" failed' "$SESSION_LOG" | tail -n 1 | tr -d '\r'
}

# The state of the winebus service, as Wine's sc reports it (RUNNING,
# START_PENDING, STOPPED...).
winebus_state() {
    wine_env wine sc query winebus </dev/null 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}

# What a failure to find the digitizer under Wine saw last: the last list,
# Wine's HID bus, the hidraw nodes and the end of the session's log.
wine_bus_report() {
    printf '%s; winebus %s%s; hidraw nodes: %s; the session log ends "%s"' "$(printed)" \
        "$(winebus_state)" "$(winebus_start_failure | sed 's/^/, /')" "$(hidraw_present)" \
        "$(grep -v '^--- ' "$SESSION_LOG" | tail -n 8 | tr -d '\r' | tr '\n' '|' | tail -c 800)"
}

# start_wine_session [ID]: a new Wine session, once korvane.exe's list
# shows a device of the digitizer's IDs (ID, as its interface path has it:
# "vid_2a94&pid_5241" by default, a USB interface's with "&mi_00"). Wine's services, winebus among them, start after
# wineboot has returned: until its HID bus is up, a list finds no HID
# interface at all; once it is, it shows Wine's own mouse and keyboard
# and, since the bus looks at the devices present when it starts, the
# digitizer with them. The wait for the bus ends at once when the service
# manager gives up on winebus.
start_wine_session() {
    begin_wine_session
    deadline=$(($(now) + WINE_BUS_SECONDS))
    bus_up=
    while :; do
        wine_as "$KORVANE_EXE" list
        if grep -qiF "#${1:-vid_2a94&pid_5241}#" "$OUT"; then
            note "the digitizer is there"
            return 0
        fi
        if [ -z "$bus_up" ] && [ "$STATUS" = 0 ] && ! grep -q '^no HID interfaces' "$OUT"; then
            bus_up=yes
            note "Wine's HID bus is up, without the digitizer"
            deadline=$(($(now) + WINE_FIND_SECONDS))
        fi
        [ -z "$(winebus_start_failure)" ] ||
            fail "Wine's HID bus did not start (its service manager gave up on winebus); $(wine_bus_report)"
        if [ "$(now)" -ge "$deadline" ]; then
            if [ -n "$bus_up" ]; then
                fail "Wine's HID bus presented no digitizer within $WINE_FIND_SECONDS s; $(wine_bus_report)"
            fi
            fail "Wine's HID bus did not come up within $WINE_BUS_SECONDS s; $(wine_bus_report)"
        fi
        usleep 500000
    done
}

# Wine's desktop (its explorer.exe). Left to a session's first window, the
# explorer is started by that window, which waits 10 s for it and then
# makes a bare desktop window itself: every window of the session then
# fails ("The explorer process failed to start"). Windows has its desktop
# before any program runs; here the scenario starts it and waits for the
# explorer's own word that it is up.
#
# Wine's server closes a desktop (WM_CLOSE to its window, and its name goes
# at once) a second after a thread leaves it when the threads left on it
# are the explorer's. It counts a thread of the explorer's that is ending
# among them still: when only one thread of another process is on the
# desktop (that of `wine explorer.exe`, which waits for the explorer it
# started), the end of any thread of the explorer's starts that second,
# and the explorer's clipboard thread ends at once under the null display
# driver. A thread that joins the desktop within the second stops it: on
# an idle machine the explorer's next threads do; under load none came in
# time, the desktop was closed while the explorer was still starting, and
# the next program made a new, windowless desktop and a bare window in it.
# So a keeper joins the desktop first and stays until the session ends: a
# cmd.exe of Wine's (user32, so on the desktop; with `wine`'s own process,
# two threads), waiting for input that never comes. With it, no thread's
# end leaves one other thread on the desktop, and the explorer, however
# long it takes, owns the desktop that every later program finds.
start_wine_desktop() {
    DESKTOP_LOG=$SCENARIO_DIR/desktop.log
    KEEPER_LOG=$SCENARIO_DIR/desktop-keeper.log
    started=$(now)
    mkdir -p "$FIFO_DIR"
    keeper_in=$FIFO_DIR/desktop-keeper.in
    rm -f "$keeper_in"
    mkfifo "$keeper_in"
    # Its input, opened for reading and writing, has a writer as long as it
    # runs and never anything to read: its read waits until the session ends.
    wine_env wine cmd.exe /c pause 0<>"$keeper_in" >"$KEEPER_LOG" 2>&1 &
    DESKTOP_KEEPER=$!
    note "the desktop's keeper starts"
    deadline=$((started + WINE_DESKTOP_SECONDS))
    until grep -q 'Press any key' "$KEEPER_LOG"; do
        kill -0 "$DESKTOP_KEEPER" 2>/dev/null || fail "the desktop's keeper ended: $(wine_log_tail "$KEEPER_LOG")"
        [ "$(now)" -lt "$deadline" ] ||
            fail "the desktop's keeper did not wait for input within $WINE_DESKTOP_SECONDS s: $(wine_log_tail "$KEEPER_LOG")"
        usleep 200000
    done
    note "the desktop's keeper waits; Wine's explorer starts"
    # Its traces carry Wine's time and the thread, to set beside the
    # programs' own. (Its own tray window fails under the null driver, "The
    # explorer process failed to start", with or without the keeper; other
    # programs' windows on its desktop do not.)
    WINEDEBUG_EXTRA=-all,+timestamp,+pid,trace+explorer,err+all wine_env wine explorer.exe /desktop \
        </dev/null >"$DESKTOP_LOG" 2>&1 &
    DESKTOP_EXPLORER=$!
    until grep -q 'desktop message loop starting' "$DESKTOP_LOG"; do
        kill -0 "$DESKTOP_EXPLORER" 2>/dev/null ||
            fail "Wine's explorer ended without a desktop: $(wine_log_tail "$DESKTOP_LOG")"
        [ "$(now)" -lt "$deadline" ] || fail "Wine's desktop did not start within $WINE_DESKTOP_SECONDS s"
        usleep 200000
    done
    expect_desktop_kept
    echo "E2E NOTE desktop: up after $(($(now) - started)) s"
    note "Wine's desktop is up"
}

# The end of a Wine program's log, on one line: what it said last.
wine_log_tail() {
    grep -v 'wine32' "$1" | grep -v 'desktop_wnd_proc' | tail -n 6 | tr -d '\r' | tr '\n' '|' | tail -c 600
}

# expect_desktop_kept: Wine's desktop is still up (its explorer runs and
# has not left its message loop), with its keeper; else the detail says
# which ended and what its log said last.
expect_desktop_kept() {
    if ! kill -0 "$DESKTOP_EXPLORER" 2>/dev/null || grep -q 'desktop message loop exiting' "$DESKTOP_LOG"; then
        fail "Wine's desktop ended: $(wine_log_tail "$DESKTOP_LOG")"
    fi
    kill -0 "$DESKTOP_KEEPER" 2>/dev/null || fail "the desktop's keeper ended: $(wine_log_tail "$KEEPER_LOG")"
}

# wine_as PROGRAM ARGS...: runs a Windows program under Wine in a fresh
# working folder. Sets STATUS, OUT and ERR (without the CR of Wine's line
# ends) and WORK, as korvane_as does.
wine_as() {
    new_run
    run_began=$(uptime_seconds)
    # shellcheck disable=SC2016 # expanded by the chroot's shell
    wine_env /bin/sh -c 'cd "$1" && t=$2 && shift 2 && exec timeout -s KILL "$t" wine "$@"' sh \
        "$WORK" "$WINE_SECONDS" "$@" </dev/null >"$OUT.raw" 2>"$ERR.raw" || STATUS=$?
    tr -d '\r' <"$OUT.raw" >"$OUT"
    tr -d '\r' <"$ERR.raw" >"$ERR"
    note "$(basename "$WORK"): wine $* (exit status $STATUS, $(($(uptime_seconds) - run_began)) s)"
}

# Which run a failure's detail is about: its working folder, whose command
# line is in the scenario's folder (commands), as is everything it printed.
printed() {
    printf '%s: stdout "%s" stderr "%s"' "$(basename "$WORK")" "$(head -c 300 "$OUT" | tr '\n' '|')" \
        "$(head -c 300 "$ERR" | tr '\n' '|')"
}

# expect_gtest_passed: the last run, of a GoogleTest program filtered to
# one test, passed it; else the detail holds the test's failures (gtest
# prints them after its set-up lines, with the assertion and its values).
expect_gtest_passed() {
    [ "$STATUS" != 0 ] || ! grep -qxF '[  PASSED  ] 1 test.' "$OUT" || return 0
    failures=$(sed -n '/^\[ RUN      \]/,/^\[  FAILED  \]/p' "$OUT" | head -c 1500 | tr '\n' '|')
    fail "exit status $STATUS, the test did not pass: ${failures:-$(tail -c 600 "$OUT" | tr '\n' '|')}" \
        "stderr \"$(tail -c 300 "$ERR" | tr '\n' '|')\""
}

# The Linux build's korvane, as root, its command line noted.
linux_korvane() {
    korvane_as root "$@"
    note "$(basename "$WORK"): korvane $*"
}

# keep NAME: keeps the last run's standard output as NAME, to compare.
keep() {
    cp "$OUT" "$SCENARIO_DIR/$1"
}

# same_except NAME-A NAME-B WHAT [REGEX]: two kept outputs are equal, lines
# matching REGEX left out; else each differing line is noted in the log.
same_except() {
    a=$SCENARIO_DIR/$1
    b=$SCENARIO_DIR/$2
    if [ -n "${4:-}" ]; then
        grep -vE -e "$4" "$a" >"$a.cmp" || :
        grep -vE -e "$4" "$b" >"$b.cmp" || :
    else
        cp "$a" "$a.cmp"
        cp "$b" "$b.cmp"
    fi
    if ! diff "$a.cmp" "$b.cmp" >"$a.diff"; then
        grep '^[-+][^-+]' "$a.diff" | head -n 40 | sed "s/^/E2E NOTE $3: /"
        fail "$3 differs (- $1, + $2)"
    fi
}
