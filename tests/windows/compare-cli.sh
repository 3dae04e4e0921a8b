#!/usr/bin/env bash
# The Windows program against the Linux one: the same runs of the command
# line on the emulated digitizer, each in a folder of its own, must print
# the same (line ends aside), end with the same status and leave the same
# files, FW_Version.ini and the emulated device's flash and state, byte for
# byte. Then the Windows program on the machine's own HID interfaces (under
# Wine: a virtual mouse and keyboard): no device, and `list` shows both.
#
#   compare-cli.sh LINUX-KORVANE WINDOWS-KORVANE-EXE WINE-RUN WORK-DIR
set -uo pipefail

linux=$1
windows=$2
wine_run=$3
work=$4

rm -rf "$work"
mkdir -p "$work/linux" "$work/windows" "$work/system"
passed=0
failed=0

pass() {
    echo "PASS $1"
    passed=$((passed + 1))
}

fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}

# run SIDE ARGS...: runs one side's program in its folder; its standard
# output, standard error and status go to files named after the side.
run() {
    local side=$1
    shift
    local status
    if [ "$side" = linux ]; then
        (cd "$work/linux" && timeout 120 "$linux" "$@" >../linux.out 2>../linux.err </dev/null)
        status=$?
    else
        (cd "$work/windows" && "$wine_run" "$windows" "$@" >../windows.out 2>../windows.err </dev/null)
        status=$?
    fi
    echo "$status" >"$work/$side.status"
}

# The files a run leaves, but the lock, which only marks the run.
files_of() {
    (cd "$1" && find . -type f ! -name korvane.lock | sort)
}

# same NAME ARGS...: both programs, the same arguments, the same results.
same() {
    local name=$1
    shift
    run linux "$@"
    run windows "$@"
    local stream
    for stream in out err; do
        # An emulated device's faults read as each platform's own codes: an
        # I/O error is Windows' ERROR_GEN_FAILURE (31) where Linux says EIO
        # (5), a device that left ERROR_DEVICE_NOT_CONNECTED (1167) where
        # Linux says ENODEV (19).
        tr -d '\r' <"$work/windows.$stream" |
            sed 's|Error = 0x1f / 31 |Error = 0x5 / 5 |; s|Error = 0x48f / 1167 |Error = 0x13 / 19 |' \
                >"$work/windows.$stream.lf"
        if ! cmp -s "$work/linux.$stream" "$work/windows.$stream.lf"; then
            fail "$name" "standard $stream differs (- Linux, + Windows):
$(diff -u "$work/linux.$stream" "$work/windows.$stream.lf" | tail -n +3 | head -20)"
            return
        fi
    done
    if ! cmp -s "$work/linux.status" "$work/windows.status"; then
        fail "$name" "exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows"
        return
    fi
    if [ "$(files_of "$work/linux")" != "$(files_of "$work/windows")" ]; then
        fail "$name" "different files: $(diff <(files_of "$work/linux") <(files_of "$work/windows") | tr '\n' ' ')"
        return
    fi
    local file
    while read -r file; do
        if ! cmp -s "$work/linux/$file" "$work/windows/$file"; then
            fail "$name" "$file differs: $(cmp "$work/linux/$file" "$work/windows/$file" 2>&1 | head -1)"
            return
        fi
    done < <(files_of "$work/linux")
    pass "$name"
}

emulated=(--emulate machine --instant)

# One emulated digitizer through its life: found, examined, driven step by
# step, updated and verified.
same "a plain start on a fresh machine" "${emulated[@]}"
same "info" "${emulated[@]}" info
same "info as JSON" "${emulated[@]}" --json info
same "list with the reports" "${emulated[@]}" --report list
same "list as JSON" "${emulated[@]}" --json list
same "version" "${emulated[@]}" version
same "version as JSON" "${emulated[@]}" --json version
same "press: the single steps up to the erase" "${emulated[@]}" press get-hid get-feature=8,4 enter-flash \
    check-flash unlock erase reset-start
same "update" "${emulated[@]}" update
same "version after the update" "${emulated[@]}" version
same "verify" "${emulated[@]}" verify
if tr -d '\r' <"$work/windows.out" | tail -2 | head -1 | grep -qx '769 / 769 '; then
    pass "verify after the update ends with 769 / 769 and its closing line"
else
    fail "verify after the update ends with 769 / 769 and its closing line" \
        "$(tr -d '\r' <"$work/windows.out" | tail -2)"
fi
same "verify with the request dump" "${emulated[@]}" --report verify
same "press: a button that ends the run" "${emulated[@]}" press get-hid close-hid ok get-hid
same "a plain start after the update" "${emulated[@]}"

# Two digitizers at once, each in a run of its own on a thread of its own:
# the same outcome, document and files on both. (Their status lines
# interleave as the threads go, so the document is what is compared.)
for side in linux windows; do
    mkdir -p "$work/$side/bench"
    printf '[device]\nindex = 0\npath = emu/a/tarv\nmodel = tarvo\nstate = a\n[device]\nindex = 1\npath = emu/b/tarv\nmodel = tarvo\nstate = b\nversion = 0x2309\nbl-version = %%\n' \
        >"$work/$side/bench/devices.conf"
done
same "update --all of two digitizers" --emulate bench --instant --json update --all
same "verify --all of two digitizers" --emulate bench --instant --json verify --all

# No digitizer, a failing one, and the command line's own errors.
for side in linux windows; do
    mkdir -p "$work/$side/empty"
    printf '[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n' >"$work/$side/empty/devices.conf"
    mkdir -p "$work/$side/faulty"
    printf '[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\nfail-read = 3\nfail-send = 40\n' \
        >"$work/$side/faulty/devices.conf"
done
same "no device" --emulate empty --instant
same "a device whose reads and sends fail" --emulate faulty --instant update
if grep -q 'HidD_GetFeature Error = 0x1f / 31 ' "$work/windows.err"; then
    pass "a failed read names Windows' own error code"
else
    fail "a failed read names Windows' own error code" "standard error: $(head -c 300 "$work/windows.err")"
fi
same "an unknown command" bogus
same "help" --help
same "the program's version" --version

# Names outside the ANSI code page: a machine folder so named, a device
# string and an error that names the folder, all in UTF-8 as on Linux.
for side in linux windows; do
    mkdir -p "$work/$side/機械 ä" "$work/$side/機械 ö"
    printf '[device]\nindex = 0\npath = emu/tarv0\nmodel = tarvo\nmanufacturer = Tärvo 機械\n' \
        >"$work/$side/機械 ä/devices.conf"
    printf '[device]\nindex = 0\npath = emu/tarv0\nmodel = tärvo\n' >"$work/$side/機械 ö/devices.conf"
done
same "a machine folder named outside the ANSI code page" --emulate "機械 ä" --instant info
same "an update there" --emulate "機械 ä" --instant update
same "an error that names such a folder" --emulate "機械 ö" --instant

# The Windows program on the machine's own HID interfaces.
(cd "$work/system" && "$wine_run" "$windows" >../system.out 2>../system.err </dev/null)
status=$?
if [ "$status" = 1 ] && [ "$(tr -d '\r' <"$work/system.err")" = "korvane: Device Not Found ." ] &&
    [ ! -s "$work/system.out" ] && [ ! -e "$work/system/FW_Version.ini" ]; then
    pass "no digitizer among the system's interfaces"
else
    fail "no digitizer among the system's interfaces" "status $status, standard error \"$(cat "$work/system.err")\""
fi

(cd "$work/system" && "$wine_run" "$windows" list >../system.out 2>../system.err </dev/null)
status=$?
listing=$(tr -d '\r' <"$work/system.out")
if [ "$status" = 0 ] &&
    grep -q '^   index:[0-9]*  \\\\?\\hid#vid_845e&pid_0001#.*  usage page 0x1 usage 0x2  marker no  other collection  not a digitizer: [a-z ,]*$' \
        <<<"$listing" &&
    grep -q '^   index:[0-9]*  \\\\?\\hid#vid_845e&pid_0002#.*  usage page 0x1 usage 0x6  marker no  other collection  not a digitizer: [a-z ,]*$' \
        <<<"$listing"; then
    pass "list shows Wine's mouse and keyboard"
else
    fail "list shows Wine's mouse and keyboard" "status $status, listing:
$listing"
fi

echo "CLI COMPARISON $passed passed, $failed failed"
[ "$failed" = 0 ]
