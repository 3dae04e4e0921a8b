# Helpers for the scenarios, sourced by the guest's /init (busybox sh).
#
# A scenario runs in a subshell with `set -e`: the first expectation that
# does not hold records why in $DETAIL_FILE and ends it.

# The suite's own files, apart from the folders the programs use (a suite
# may put them elsewhere by setting RUN_DIR first).
RUN_DIR=${RUN_DIR:-/e2e-run}
DETAIL_FILE=$RUN_DIR/detail
EMULATOR_LOG=$RUN_DIR/emulator.log
EXPECTED=$RUN_DIR/expected
# Every wait polls every 50 ms for what it expects and gives up after this
# many seconds of the guest's clock: a deadline, not a count of polls, since
# on a busy host each poll under software emulation may take far longer.
WAIT_SECONDS=120
# One run of korvane may take this long (a stalled feature request costs
# 5 s, and a busy host slows the guest several times over).
KORVANE_SECONDS=120
SCENARIO_COUNT=0

# wait_begin starts a wait; wait_expired tells whether its time is up.
uptime_seconds() {
    cut -d. -f1 /proc/uptime
}
wait_begin() {
    WAIT_UNTIL=$(($(uptime_seconds) + WAIT_SECONDS))
}
wait_expired() {
    [ "$(uptime_seconds)" -ge "$WAIT_UNTIL" ]
}

fail() {
    [ -s "$DETAIL_FILE" ] || printf '%s' "$*" >"$DETAIL_FILE"
    return 1
}

# The hidraw nodes present in sysfs.
hidraw_nodes() {
    ls /sys/class/hidraw 2>/dev/null
}

# machine NAME: hosts a fresh copy of the machine tests/kernel/machines/NAME
# on uhid ("default": a new folder, which the emulator fills with the default
# digitizer), waits for its hidraw nodes and makes them readable by anyone.
machine() {
    SEQ=$((SEQ + 1))
    MACHINE_DIR=$SCENARIO_DIR/machine.$SEQ
    mkdir -p "$MACHINE_DIR"
    if [ "$1" != default ]; then
        cp "/e2e/machines/$1/"* "$MACHINE_DIR/" || fail "no machine named $1"
    fi
    [ -z "$(hidraw_nodes)" ] || fail "hidraw nodes left from before: $(hidraw_nodes | tr '\n' ' ')"
    korvane-uhid-emulator "$MACHINE_DIR" >"$EMULATOR_LOG" 2>&1 &
    EMULATOR_PID=$!
    wait_for_nodes ""
}

# Hosts the running machine's folder afresh, as when its devices are
# plugged in again.
rehost_machine() {
    stop_machine
    korvane-uhid-emulator "$MACHINE_DIR" >"$EMULATOR_LOG" 2>&1 &
    EMULATOR_PID=$!
    wait_for_nodes ""
}

# The sysfs HID devices behind the hidraw nodes present.
hid_devices() {
    for node in $(hidraw_nodes); do readlink -f "/sys/class/hidraw/$node/device"; done
}

# wait_for_nodes BEFORE: waits until hidraw nodes are present whose HID
# devices differ from BEFORE (a device that re-enumerates comes back under a
# new sysfs directory, maybe with the same node), as many as BEFORE had (a
# USB device is gone a while before it enumerates again), and their /dev
# nodes exist, then makes them readable by anyone.
wait_for_nodes() {
    wait_begin
    while :; do
        nodes=$(hidraw_nodes)
        ready=${nodes:+yes}
        for node in $nodes; do [ -c "/dev/$node" ] || ready=; done
        [ "$(echo "$nodes" | wc -w)" -ge "$(echo "$1" | wc -w)" ] || ready=
        [ -z "$ready" ] || [ "$(hid_devices)" = "$1" ] || break
        emulators_run
        ! wait_expired || fail "no new hidraw node appeared in $WAIT_SECONDS s; emulator: $(emulator_logs)"
        usleep 50000
    done
    for node in $nodes; do chmod 0666 "/dev/$node"; done
}

# Fails when an emulator the scenario started has ended.
emulators_run() {
    [ -z "${EMULATOR_PID:-}" ] || kill -0 "$EMULATOR_PID" 2>/dev/null ||
        fail "the emulator ended: $(tr '\n' ' ' <"$EMULATOR_LOG")"
    [ -z "${USB_EMULATOR_PID:-}" ] || kill -0 "$USB_EMULATOR_PID" 2>/dev/null ||
        fail "the USB emulator ended: $(tr '\n' ' ' <"$USB_EMULATOR_LOG")"
}

# What the running emulators said, on one line.
emulator_logs() {
    [ -z "${EMULATOR_PID:-}" ] || tr '\n' ' ' <"$EMULATOR_LOG"
    [ -z "${USB_EMULATOR_PID:-}" ] || tr '\n' ' ' <"$USB_EMULATOR_LOG"
}

# emulator_counts [LOG]: an emulator's closing count of the feature reports
# it answered ("SETS GETS"), once it has stopped; the uhid one's by default.
emulator_counts() {
    sed -n 's/^korvane-uhid-emulator: answered \([0-9]*\) feature report set(s) and \([0-9]*\) get(s)$/\1 \2/p' \
        "${1:-$EMULATOR_LOG}"
}

# feature_requests TRACE: each feature report a trace (korvane --record)
# sent and read, one a line ("set REPORT" or "get REPORT"), without handles
# or waits.
feature_requests() {
    sed -n 's/^{"op":"\([sg]et\)".*"report":"\([0-9a-f]*\)".*/\1 \2/p' "$1"
}

# The state letter of a process (Z once it has ended), empty when gone.
process_state() {
    cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null || :
}

# Stops the emulators (killed if one has not ended $WAIT_SECONDS s after
# SIGTERM) and waits for their devices to leave the bus. Fails unless they
# ended cleanly.
stop_machine() {
    # The uhid one is stopped whatever becomes of the USB one.
    usb_stopped=yes
    stop_usb_machine || usb_stopped=
    if [ -n "${EMULATOR_PID:-}" ]; then
        pid=$EMULATOR_PID
        EMULATOR_PID=
        end_emulator "$pid"
        wait_begin
        while [ -n "$(hidraw_nodes)" ]; do
            ! wait_expired || fail "hidraw nodes stayed $WAIT_SECONDS s after the emulator ended"
            usleep 50000
        done
        [ "$status" = 0 ] || fail "the emulator exited with $status on SIGTERM: $(tr '\n' ' ' <"$EMULATOR_LOG")"
    fi
    [ -n "$usb_stopped" ]
}

# end_emulator PID: ends an emulator with SIGTERM, killing it if it has not
# ended $WAIT_SECONDS s later, and sets status to its exit status.
end_emulator() {
    pid=$1
    kill -TERM "$pid" 2>/dev/null || :
    wait_begin
    while state=$(process_state "$pid") && [ -n "$state" ] && [ "$state" != Z ]; do
        if wait_expired; then
            kill -KILL "$pid" 2>/dev/null || :
            break
        fi
        usleep 50000
    done
    status=0
    wait "$pid" || status=$?
}

# The hidraw nodes of the USB devices plugged in through dummy_hcd, as /dev
# paths.
usb_nodes() {
    for node in $(hidraw_nodes); do
        case $(readlink -f "/sys/class/hidraw/$node") in
            */dummy_hcd.*) echo "/dev/$node" ;;
        esac
    done
}

# wait_for_usb_nodes COUNT: waits until COUNT USB devices have hidraw nodes
# and their /dev nodes exist, then makes them readable by anyone.
wait_for_usb_nodes() {
    wait_begin
    while :; do
        nodes=$(usb_nodes)
        ready=yes
        for node in $nodes; do [ -c "$node" ] || ready=; done
        [ "$(echo "$nodes" | wc -w)" = "$1" ] || ready=
        [ -z "$ready" ] || break
        emulators_run
        ! wait_expired || fail "$1 USB device(s) did not enumerate in $WAIT_SECONDS s; emulator: $(emulator_logs)"
        usleep 50000
    done
    for node in $nodes; do chmod 0666 "$node"; done
}

# usb_machine NAME: plugs in the devices of a fresh copy of the machine NAME
# as USB devices (korvane-uhid-emulator --usb, one dummy_hcd controller
# each), beside the uhid machine if one runs, and waits for their hidraw
# nodes.
usb_machine() {
    SEQ=$((SEQ + 1))
    USB_MACHINE_DIR=$SCENARIO_DIR/usb-machine.$SEQ
    mkdir -p "$USB_MACHINE_DIR"
    cp "/e2e/machines/$1/"* "$USB_MACHINE_DIR/" || fail "no machine named $1"
    [ -z "$(usb_nodes)" ] || fail "USB devices left from before: $(usb_nodes | tr '\n' ' ')"
    plug_usb_machine
}

# Plugs the USB machine's folder in afresh.
replug_usb_machine() {
    stop_usb_machine
    plug_usb_machine
}

plug_usb_machine() {
    USB_EMULATOR_LOG=$SCENARIO_DIR/usb-emulator.log
    korvane-uhid-emulator --usb "$USB_MACHINE_DIR" >"$USB_EMULATOR_LOG" 2>&1 &
    USB_EMULATOR_PID=$!
    wait_for_usb_nodes "$(grep -c '^\[device\]' "$USB_MACHINE_DIR/devices.conf")"
}

# Unplugs the USB machine's devices and waits for them to leave the bus.
# Fails unless its emulator ended cleanly.
stop_usb_machine() {
    [ -n "${USB_EMULATOR_PID:-}" ] || return 0
    pid=$USB_EMULATOR_PID
    USB_EMULATOR_PID=
    end_emulator "$pid"
    wait_begin
    while [ -n "$(usb_nodes)" ]; do
        if wait_expired; then
            fail "USB devices stayed $WAIT_SECONDS s after their emulator ended"
            return 1
        fi
        usleep 50000
    done
    [ "$status" = 0 ] || fail "the USB emulator exited with $status on SIGTERM: $(tr '\n' ' ' <"$USB_EMULATOR_LOG")"
}

# hold_lock WHO FILE: WHO takes a lock on FILE (creating it when missing)
# and holds it in the background until release_lock. Sets LOCK_HOLDER.
hold_lock() {
    LOCK_OUT=$SCENARIO_DIR/lock.$SEQ
    SEQ=$((SEQ + 1))
    su -s /bin/sh "$1" -c 'exec hold-lock "$0"' "$2" >"$LOCK_OUT" 2>&1 &
    LOCK_HOLDER=$!
    wait_begin
    until grep -q '^held$' "$LOCK_OUT"; do
        kill -0 "$LOCK_HOLDER" 2>/dev/null || fail "$1 could not lock $2: $(cat "$LOCK_OUT")"
        ! wait_expired || fail "$1 did not lock $2 in $WAIT_SECONDS s"
        usleep 50000
    done
}

release_lock() {
    [ -n "${LOCK_HOLDER:-}" ] || return 0
    kill "$LOCK_HOLDER" 2>/dev/null || :
    wait "$LOCK_HOLDER" 2>/dev/null || :
    LOCK_HOLDER=
}

# The hidraw nodes of the running machine, as /dev paths.
machine_nodes() {
    for node in $(hidraw_nodes); do echo "/dev/$node"; done
}

# new_run: a fresh working folder for one run of a program. Sets WORK (the
# folder), OUT and ERR (the files for its output) and STATUS (0).
new_run() {
    SEQ=$((SEQ + 1))
    WORK=$SCENARIO_DIR/work.$SEQ
    OUT=$WORK.out
    ERR=$WORK.err
    mkdir -p "$WORK"
    STATUS=0
}

# korvane_as WHO ARGS...: runs the korvane binary with ARGS in a fresh
# working folder, as root or as the unprivileged user, the way that person
# would in a shell. Sets STATUS, OUT, ERR (files) and WORK (the folder).
korvane_as() {
    who=$1
    shift
    new_run
    case "$who" in
        root)
            (cd "$WORK" && exec timeout -s KILL "$KORVANE_SECONDS" korvane "$@") >"$OUT" 2>"$ERR" </dev/null ||
                STATUS=$?
            ;;
        user)
            chown user:user "$WORK"
            # shellcheck disable=SC2016 # expanded by the user's shell
            # (After --, su takes korvane's options for the shell's words.)
            su -s /bin/sh user -c 'cd "$0" && t=$1 && shift && exec timeout -s KILL "$t" korvane "$@"' \
                -- "$WORK" "$KORVANE_SECONDS" "$@" \
                >"$OUT" 2>"$ERR" </dev/null || STATUS=$?
            ;;
        *)
            fail "unknown user $who"
            ;;
    esac
}

# What korvane printed, shortened onto one line, for a failure's detail.
printed() {
    printf 'stdout "%s" stderr "%s"' "$(head -c 300 "$OUT" | tr '\n' '|')" "$(head -c 300 "$ERR" | tr '\n' '|')"
}

expect_status() {
    [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1; $(printed)"
}

# expect_stderr LINE...: standard error is exactly these lines.
expect_stderr() {
    if [ $# -eq 0 ]; then : >"$EXPECTED"; else printf '%s\n' "$@" >"$EXPECTED"; fi
    cmp -s "$EXPECTED" "$ERR" || fail "stderr differs; $(printed)"
}

# expect_stderr_line N PATTERN: line N of standard error matches the shell
# pattern (a * for "anything").
expect_stderr_line() {
    line=$(sed -n "$1p" "$ERR")
    # shellcheck disable=SC2254 # the pattern is meant to match
    case "$line" in
        $2) ;;
        *) fail "stderr line $1 is not \"$2\"; $(printed)" ;;
    esac
}

expect_stderr_lines() {
    [ "$(wc -l <"$ERR")" -eq "$1" ] || fail "stderr has $(wc -l <"$ERR") lines, expected $1; $(printed)"
}

# expect_stdout_line LINE: standard output holds exactly this line.
expect_stdout_line() {
    grep -qxF -e "$1" "$OUT" || fail "no line \"$1\" on stdout; $(printed)"
}

# expect_stdout_match REGEX: some line of standard output matches.
expect_stdout_match() {
    grep -qE -e "$1" "$OUT" || fail "no line matching \"$1\" on stdout; $(printed)"
}

# expect_file NAME CONTENT: the working folder's file holds exactly CONTENT.
expect_file() {
    [ -f "$WORK/$1" ] || fail "$1 was not written; $(printed)"
    printf '%s' "$2" >"$EXPECTED"
    cmp -s "$EXPECTED" "$WORK/$1" || fail "$1 holds \"$(head -c 100 "$WORK/$1")\", expected \"$2\""
}

expect_no_file() {
    [ ! -e "$WORK/$1" ] || fail "$1 was written"
}

# Each scenario starts as after a boot: /tmp and /run empty, with Debian's
# /run/lock. What one run leaves there for the next is tested on purpose,
# within one scenario.
fresh_volatile_folders() {
    for dir in /tmp /run; do
        if grep -q " $dir " /proc/mounts; then umount "$dir" || echo "e2e: cannot unmount $dir"; fi
    done
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mount -t tmpfs -o mode=0755 tmpfs /run
    mkdir -m 1777 /run/lock
}

# Runs one scenario as one user and prints its result line.
run_scenario() {
    name=$1
    who=$2
    rm -f "$DETAIL_FILE"
    # Each scenario's machines and working folders are its own.
    SCENARIO_COUNT=$((SCENARIO_COUNT + 1))
    SCENARIO_DIR=$RUN_DIR/scenario.$SCENARIO_COUNT
    SEQ=0
    mkdir -p "$SCENARIO_DIR"
    chmod 0755 "$SCENARIO_DIR"
    fresh_volatile_folders
    scenario_began=$(uptime_seconds)
    (
        set -e
        trap 'release_lock; stop_machine || :' EXIT
        "scenario_$name" "$who"
        stop_machine
    )
    status=$?
    # Its time on the guest's clock, to see where a suite's time goes.
    took="($(($(uptime_seconds) - scenario_began)) s)"
    if [ "$status" = 0 ] && [ ! -s "$DETAIL_FILE" ]; then
        PASSED=$((PASSED + 1))
        echo "E2E PASS $name/$who $took"
    else
        FAILED=$((FAILED + 1))
        detail=$(cat "$DETAIL_FILE" 2>/dev/null)
        echo "E2E FAIL $name/$who $took: ${detail:-ended with status $status}"
    fi
}

# Which of the guests booted at once this one is, from "korvane.guest=N/COUNT"
# on the kernel's command line (1/1 without it): GUEST and GUESTS.
GUEST=1
GUESTS=1
for word in $(cat /proc/cmdline); do
    case $word in
        korvane.guest=[1-9]/[1-9])
            GUEST=${word#korvane.guest=}
            GUESTS=${GUEST#*/}
            GUEST=${GUEST%/*}
            ;;
    esac
done

# The scenarios the host picked (run-e2e.sh --scenario), as "NAME WHO"
# lines; without the file, every one the suite lists.
SELECTED_FILE=/e2e/selected

# Runs this guest's share of the "NAME WHO" pairs picked (every GUESTS-th
# of them, from the GUEST-th) and prints the result line.
run_all() {
    PASSED=0
    FAILED=0
    [ ! -f "$SELECTED_FILE" ] || SCENARIOS=$(cat "$SELECTED_FILE")
    set -f
    # shellcheck disable=SC2086 # split into its words on purpose
    set -- $SCENARIOS
    set +f
    index=0
    while [ $# -ge 2 ]; do
        if [ $((index % GUESTS + 1)) = "$GUEST" ]; then run_scenario "$1" "$2"; fi
        index=$((index + 1))
        shift 2
    done
    echo "E2E RESULT $PASSED passed, $FAILED failed"
}
