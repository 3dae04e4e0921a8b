# The kernel end-to-end scenarios, sourced by the guest's /init after lib.sh.
#
# A scenario is a function scenario_NAME run with the user it runs as
# ("root" or "user"); it hosts a machine (on uhid, or plugged in as USB
# devices: the scenarios whose names hold usb), runs korvane through the
# hidraw backend and states what must hold (see the expect_* helpers in
# lib.sh). Add one by writing its function and listing it below with each
# user. Two guests deal the list, the first taking the first, third,
# fifth... line: the long ones are placed so that their shares take about
# as long (in seconds on a busy machine: record_replay 113, usb_update_verify
# 91, usb_update_all 71 and usb_unplugged_mid_update 33 against bench 163 and
# update_interrupted_then_finished 109; the others take a few seconds each).

# shellcheck disable=SC2034 # read by run_all in lib.sh
SCENARIOS='
plain_start root
plain_start user
info root
info user
list root
list user
two_digitizers root
bench root
bench_stalled root
no_marker root
no_marker user
no_permission user
version_check root
version_check user
root_then_user user
get_feature root
update_interrupted_then_finished root
planted_lock_files root
device_lock root
record_replay root
usb_list root
usb_update_verify root
usb_list user
usb_update_all root
usb_plain_start root
usb_unplugged_mid_update root
usb_plain_start user
usb_refused_requests root
'

# A plain start finds the digitizer and writes its firmware version, which
# on the virtual bus comes from the input device's id/version.
scenario_plain_start() {
    machine default
    korvane_as "$1"
    expect_status 0
    expect_stderr
    expect_file FW_Version.ini 'FW Ver. 0x2307 '
}

scenario_info() {
    machine default
    korvane_as "$1" info
    expect_status 0
    expect_stderr
    expect_stdout_line 'Vendor ID : 10900 / 0x2a94'
    expect_stdout_line 'Usage = 0x2 '
    expect_stdout_line 'UsagePage = 0xd '
    expect_stdout_line 'FeatureReportByteLength = 74 '
}

scenario_list() {
    machine default
    korvane_as "$1" list
    expect_status 0
    expect_stdout_match '^\*  index:0  /dev/hidraw[0-9]+#tarv0001:00 2a94:5241#/sys/devices/virtual/misc/uhid/.*  2a94:5241 version 0x2307  usage page 0xd usage 0x2  marker yes  pen collection$'
}

# Two digitizers through hidraw: list marks the one a plain start takes,
# and --device, by the index list shows (index:N), picks the other.
scenario_two_digitizers() {
    machine two-digitizers
    korvane_as "$1" list
    expect_status 0
    expect_stdout_match '^\*  index:[01]  /dev/hidraw[0-9]+#tarv000[12]:00 .*  pen collection$'
    second=$(sed -n 's/^   index:\([01]\)  .*#tarv000[12]:00 2a94:5241#.*  pen collection$/\1/p' "$OUT")
    [ -n "$second" ] || fail "list marks no second digitizer; $(printed)"
    other_version=$(sed -n "s/^   index:$second  .* version \(0x[0-9a-f]*\)  .*/\1/p" "$OUT")
    korvane_as "$1" --device "index:$second" info
    expect_status 0
    expect_stderr
    expect_file FW_Version.ini "FW Ver. $other_version "
    korvane_as "$1" --device "index:$second" list --json
    expect_status 0
    expect_stdout_match '"chosen": true,'
}

# Three digitizers updated at once, each in a run of its own, followed
# through its restarts by its serial: the one whose block send fails fails
# alone and recovers with one more update of it by name; the others are
# verified, each against its own update.
scenario_bench() {
    machine bench
    korvane_as "$1" list --all
    expect_status 0
    for serial in TV-A TV-B TV-C; do
        expect_stdout_match "^\*  index:[0-9]+  /dev/hidraw[0-9]+#.*  name $serial  .*  (pen|bootloader) collection\$"
    done
    before=$(hid_devices)
    KORVANE_SECONDS=600
    korvane_as "$1" update --all --verify
    expect_status 1
    expect_stdout_match '^TV-A +BL 24 FW 0x2307 +BL 25 FW 0x2309 +done +Update complete: wrote the bootloader and the firmware 0x2309; .* Verified: the device found all 769 of 769 blocks'
    expect_stdout_match '^TV-B +BL 24 FW 0x2307 +BL 25 FW 0x0 +FAILED +The update did not complete: the device did not take every firmware block'
    expect_stdout_match '^TV-C +BL 24 FW 0x0 +BL 25 FW 0x2309 +done +Update complete: wrote the bootloader and the firmware 0x2309; .* Verified: the device found all 769 of 769 blocks'
    grep -q '^korvane: \[TV-B\] HidD_SetFeature Error$' "$ERR" || fail "TV-B's failure was not said; $(printed)"
    ! grep -q '^korvane: \[TV-[AC]\]' "$ERR" || fail "another device's run said a failure; $(printed)"
    wait_for_nodes "$before"
    before=$(hid_devices)
    korvane_as "$1" --device TV-B update --verify
    expect_status 0
    expect_stderr
    expect_stdout_match '^Update complete: wrote the firmware 0x2309; the device has restarted\.'
    expect_stdout_line 'Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.'
    wait_for_nodes "$before"
}

# Two digitizers updated at once, one of whose firmware hangs at its third
# request: the kernel fails that request once its 5 s timeout has passed
# (EIO), korvane reads it as the device no longer answering and ends that
# device's run there, said once, while the other is serviced as alone and
# read again once it is back from its restart.
scenario_bench_stalled() {
    machine stalling-bench
    before=$(hid_devices)
    began=$(uptime_seconds)
    korvane_as "$1" update --all
    took=$(($(uptime_seconds) - began))
    expect_status 1
    expect_stdout_match '^TV-N +BL 25 FW 0x2309 +BL 25 FW 0x2309 +done +Nothing to update: '
    expect_stdout_match '^TV-S +FW 0x2307 +- +FAILED +The update did not start: the device stopped answering; nothing was erased or written\. Unplug it and plug it in again, then run korvane update --device TV-S\.$'
    expect_stderr 'korvane: [TV-S] Tarvo Digitizer HidD_GetFeature Error = 0x5 / 5 ReportID = 8 Report Size = 4'
    # The one timeout, not ten tries of each step at 5 s each.
    [ "$took" -lt 60 ] || fail "update --all took $took s; $(printed)"
    wait_for_nodes "$before"
}

# A pen of another make: neither its HID name nor its sysfs path carries a
# marker, so it is not taken.
scenario_no_marker() {
    machine no-marker
    korvane_as "$1"
    expect_status 1
    expect_stderr 'korvane: Device Not Found .'
    expect_no_file FW_Version.ini
}

# The digitizer's node as the kernel leaves it without a udev rule.
scenario_no_permission() {
    machine default
    for node in $(machine_nodes); do
        chown root:root "$node"
        chmod 0600 "$node"
    done
    korvane_as "$1"
    expect_status 1
    expect_stderr_lines 2
    expect_stderr_line 1 'korvane: Device Not Found .'
    expect_stderr_line 2 'korvane: no permission to open /dev/hidraw*'
    expect_no_file FW_Version.ini
}

# The version check talks to the bootloader in feature reports through
# hidraw, and its closing Reset Start makes the device leave the bus and
# enumerate again, running its firmware.
scenario_version_check() {
    machine default
    before=$(hid_devices)
    korvane_as "$1" version
    expect_status 0
    expect_stderr
    expect_stdout_line 'BOOTLOADER Ver. 24 '
    expect_stdout_line 'FW Ver. 0x2307'
    expect_stdout_line 'Update FW '
    wait_for_nodes "$before"
    korvane_as "$1"
    expect_status 0
    expect_file FW_Version.ini 'FW Ver. 0x2307 '
}

# Root's run, say through sudo, and then the user's own on the same system:
# nothing the first leaves behind may lock the user out.
scenario_root_then_user() {
    machine default
    korvane_as root
    expect_status 0
    expect_file FW_Version.ini 'FW Ver. 0x2307 '
    korvane_as "$1"
    expect_status 0
    expect_stderr
    expect_file FW_Version.ini 'FW Ver. 0x2307 '
}

# A diagnostic read of the answer report through hidraw, after the
# bootloader has been asked whether it runs.
scenario_get_feature() {
    machine default
    before=$(hid_devices)
    korvane_as "$1" press get-hid enter-flash check-flash get-feature=8,4 reset-start
    expect_status 0
    expect_stderr 'korvane: HidD_GetFeature OK'
    expect_stdout_line 'pGetFeature[0] = 0x8 , pGetFeature[1] = 0x7 , pGetFeature[2] = 0x0 , pGetFeature[3] = 0x6 , pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0'
    wait_for_nodes "$before"
    # An answer a byte short: the kernel returns fewer bytes and no error,
    # and the read is failed as short.
    echo 'short-answer = all' >>"$MACHINE_DIR/devices.conf"
    rehost_machine
    korvane_as "$1" -v press get-hid get-feature=8,4
    expect_status 1
    expect_stderr '< 08 (4 bytes asked) : failed, the answer was short (61)' \
        'korvane: Tarvo Digitizer HidD_GetFeature Error = 0x3d / 61 ReportID = 8 Report Size = 4'
}

# What an update says whose device was unplugged after 300 firmware blocks
# (the machine vanishing, or usb-vanishing).
expect_unplugged_update() {
    expect_status 1
    expect_stdout_line 'Update 2309h FW 300 / 770 '
    # While the kernel takes the device off the bus its requests fail as
    # any transfer may (EIO), said once with their count; once it is gone
    # (ENODEV) the run stops there. How many fall in between is the
    # kernel's timing.
    expect_stdout_match '^The update did not complete: '
    expect_stderr_line 1 'korvane: HidD_SetFeature Error'
    case $(wc -l <"$ERR") in
        1) ;;
        2) expect_stderr_line 2 'korvane: (the same message * more time*)' ;;
        *) fail "the failure was said more than once; $(printed)" ;;
    esac
}

# An update with real waits whose device is unplugged half-way, then a
# second update that finishes the job and, with --verify, waits for the
# restarted device to come back on the bus and verifies its whole firmware,
# and the version check that says it is current.
scenario_update_interrupted_then_finished() {
    machine vanishing
    KORVANE_SECONDS=300
    korvane_as "$1" update
    expect_unplugged_update
    # Plugged in again: it powers up in its bootloader, for want of firmware.
    sed -i '/disappear-after/d' "$MACHINE_DIR/devices.conf"
    rehost_machine
    before=$(hid_devices)
    KORVANE_SECONDS=600
    korvane_as "$1" update --verify
    expect_status 0
    expect_stderr
    expect_stdout_line 'BOOTLOADER Ver. 25 '
    expect_stdout_line 'FW Ver. 0x0'
    expect_stdout_line '769 / 770 '
    expect_stdout_match '^Update complete: wrote the firmware 0x2309; the device has restarted\.'
    expect_stdout_line '769 / 769 '
    expect_stdout_line 'Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.'
    wait_for_nodes "$before"
    before=$(hid_devices)
    KORVANE_SECONDS=300
    korvane_as "$1" version
    expect_status 0
    expect_stdout_line 'Correct'
    expect_stdout_match '^Current: the device has the bootloader 25 and the firmware 0x2309;'
    expect_stdout_line 'FW Ver. 0x2309'
    wait_for_nodes "$before"
}

# What an unprivileged user leaves in the world-writable lock folders: a
# FIFO, and a file they hold locked. Korvane's lock is on the device node
# itself, so root's run neither hangs on them nor is turned away.
scenario_planted_lock_files() {
    machine default
    su -s /bin/sh user -c 'mkfifo /run/lock/korvane.lock' || fail "cannot plant the FIFO"
    hold_lock user /tmp/korvane.lock
    before=$(hid_devices)
    korvane_as "$1" version
    expect_status 0
    expect_stderr
    expect_stdout_line 'Update FW '
    wait_for_nodes "$before"
    release_lock
}

# The lock sits on the digitizer's hidraw node: the user at the seat, whom
# the udev rule lets drive the device, can hold it, and root's run is then
# told who has it; a user the node is closed to cannot hold it at all.
scenario_device_lock() {
    machine default
    node=$(machine_nodes | head -n 1)
    hold_lock user "$node"
    korvane_as "$1" version
    expect_status 1
    expect_stderr "korvane: another korvane is driving the device (it holds $node); wait for it to finish"
    release_lock
    chown root:root "$node"
    chmod 0600 "$node"
    # It would hold the lock until the timeout ended it; it must fail at once.
    status=0
    timeout 60 su -s /bin/sh user -c 'exec hold-lock "$0"' "$node" >"$SCENARIO_DIR/closed" 2>&1 </dev/null ||
        status=$?
    [ "$status" = 1 ] || fail "a user without access to $node could lock it (status $status)"
    grep -q "cannot lock $node: Permission denied" "$SCENARIO_DIR/closed" ||
        fail "hold-lock: $(cat "$SCENARIO_DIR/closed")"
    before=$(hid_devices)
    korvane_as "$1" version
    expect_status 0
    expect_stderr
    wait_for_nodes "$before"
}

# An update recorded through hidraw, with its real waits, replays with
# every request matched: in-process with the same outputs and file, and
# back on the kernel's bus through uhid, from the trace's raw descriptor.
scenario_record_replay() {
    machine default
    trace=$SCENARIO_DIR/update.jsonl
    before=$(hid_devices)
    KORVANE_SECONDS=180
    korvane_as "$1" --record "$trace" update
    expect_status 0
    expect_stderr
    expect_stdout_match '^Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    wait_for_nodes "$before"
    recorded_out=$OUT
    recorded_ini=$WORK/FW_Version.ini
    grep -q '"descriptor":"050d0902a101' "$trace" || fail "the trace holds no raw descriptor"

    replay=$SCENARIO_DIR/replay
    mkdir -p "$replay"
    printf '[device]\nmodel = replay\ntrace = %s\n' "$trace" >"$replay/devices.conf"
    KORVANE_SECONDS=30
    korvane_as "$1" --emulate "$replay" --instant update
    expect_status 0
    expect_stderr
    cmp -s "$OUT" "$recorded_out" || fail "the replay printed otherwise: $(printed)"
    cmp -s "$WORK/FW_Version.ini" "$recorded_ini" || fail "the replay wrote another FW_Version.ini"
    grep -q '^result: every request matched$' "$replay/replay.replay" ||
        fail "the in-process replay: $(tr '\n' ' ' <"$replay/replay.replay")"

    stop_machine
    MACHINE_DIR=$replay
    rehost_machine
    KORVANE_SECONDS=90
    korvane_as "$1" update
    expect_status 0
    expect_stderr
    cmp -s "$OUT" "$recorded_out" || fail "the replay on uhid printed otherwise: $(printed)"
    stop_machine
    grep -q '^result: every request matched$' "$replay/replay.replay" ||
        fail "the replay on uhid: $(tr '\n' ' ' <"$replay/replay.replay")"
}

# A USB digitizer and another without a serial, a uhid one beside them:
# list names each by what outlives its enumeration, the serial string or
# else the USB interface it hangs from, and each keeps its name when it
# restarts and enumerates again as a new USB device.
scenario_usb_list() {
    machine uhid-beside
    usb_machine usb-pair
    korvane_as "$1" list
    expect_status 0
    expect_stdout_match '^[* ]  index:[0-9]  /dev/hidraw[0-9]+#tarvo tarvo pen digitizer#/sys/devices/platform/dummy_hcd\.[01]/usb[0-9]/[0-9]-1/[0-9]-1:1\.0/0003:2a94:5241\.[0-9a-f]+  name TV-U1  2a94:5241 version 0x2307  usage page 0xd usage 0x2  marker yes  pen collection$'
    expect_stdout_match '^[* ]  index:[0-9]  /dev/hidraw[0-9]+#tarvo tarvo pen digitizer#/sys/devices/platform/dummy_hcd\.[01]/.*  name [0-9]-1:1\.0  2a94:5241 version 0x2308  usage page 0xd usage 0x2  marker yes  pen collection$'
    expect_stdout_match '^[* ]  index:[0-9]  /dev/hidraw[0-9]+#tarv0001:00 2a94:5241#/sys/devices/virtual/misc/uhid/.*  name TV-H1  2a94:5241 version 0x2307  .*  pen collection$'
    grep -o '  name [^ ]*  ' "$OUT" | sort >"$SCENARIO_DIR/names"
    unnamed=$(sed -n 's/^  name \([0-9]-1:1\.0\)  $/\1/p' "$SCENARIO_DIR/names")
    # Each restarts: the version check ends with Reset Start.
    for name in TV-U1 "$unnamed"; do
        before=$(hid_devices)
        korvane_as "$1" --device "$name" version
        expect_status 0
        expect_stderr
        expect_stdout_line 'BOOTLOADER Ver. 24 '
        wait_for_nodes "$before"
    done
    korvane_as "$1" list
    expect_status 0
    grep -o '  name [^ ]*  ' "$OUT" | sort >"$SCENARIO_DIR/names-after"
    cmp -s "$SCENARIO_DIR/names" "$SCENARIO_DIR/names-after" ||
        fail "the names changed across the restarts: $(tr '\n' ' ' <"$SCENARIO_DIR/names") then $(tr '\n' ' ' <"$SCENARIO_DIR/names-after")"
}

# A plain start finds the USB digitizer and writes its firmware version,
# which on USB is the device descriptor's bcdDevice.
scenario_usb_plain_start() {
    usb_machine usb-digitizer
    korvane_as "$1"
    expect_status 0
    expect_stderr
    expect_file FW_Version.ini 'FW Ver. 0x2307 '
}

# update --verify of a USB digitizer through usbhid: every feature report
# a control transfer (SET_REPORT, GET_REPORT), the restarts new USB
# devices under the same serial. It sends and reads what the same command
# does in-process on the same starting device, request for request, and
# the emulator saw as many reach the device.
scenario_usb_update_verify() {
    usb_machine usb-digitizer
    korvane_as "$1" list
    expect_stdout_match '  name TV-U1  2a94:5241 version 0x2307  '
    in_process=$SCENARIO_DIR/in-process
    cp -r "$USB_MACHINE_DIR" "$in_process"
    rm -f "$in_process/korvane.lock"
    KORVANE_SECONDS=60
    korvane_as "$1" --emulate "$in_process" --instant --record "$SCENARIO_DIR/in-process.jsonl" update --verify
    expect_status 0
    in_process_out=$OUT
    before=$(hid_devices)
    KORVANE_SECONDS=600
    korvane_as "$1" --record "$SCENARIO_DIR/usb.jsonl" update --verify
    expect_status 0
    expect_stderr
    expect_stdout_match '^Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    expect_stdout_line 'Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.'
    cmp -s "$OUT" "$in_process_out" || fail "the update printed otherwise than in-process: $(printed)"
    wait_for_nodes "$before"
    korvane_as "$1" list
    expect_stdout_match '  name TV-U1  2a94:5241 version 0x2309  '
    stop_usb_machine
    cmp -s "$USB_MACHINE_DIR/device0.flash" "$in_process/device0.flash" ||
        fail "the flash differs from the in-process update's"

    feature_requests "$SCENARIO_DIR/usb.jsonl" >"$SCENARIO_DIR/usb.requests"
    feature_requests "$SCENARIO_DIR/in-process.jsonl" >"$SCENARIO_DIR/in-process.requests"
    cmp -s "$SCENARIO_DIR/usb.requests" "$SCENARIO_DIR/in-process.requests" ||
        fail "the requests differ from in-process ones: $(cmp "$SCENARIO_DIR/usb.requests" "$SCENARIO_DIR/in-process.requests")"
    sets=$(grep -c '^set ' "$SCENARIO_DIR/in-process.requests")
    gets=$(grep -c '^get ' "$SCENARIO_DIR/in-process.requests")
    # The update's part ends with its Reset Start (request 7, command 3).
    update=$(awk '{ if ($1 == "set") s++; else g++ } /^set 0703/ { print s, g; exit }' "$SCENARIO_DIR/usb.requests")
    counts=$(emulator_counts "$USB_EMULATOR_LOG")
    echo "E2E NOTE usb update --verify: $counts feature reports (sent, read) reached the device through usbhid; in-process $sets $gets; the update's part $update"
    [ "$counts" = "$sets $gets" ] || fail "the device saw ${counts:-no} feature reports, in-process $sets $gets"
    [ "$update" = "826 824" ] || fail "the update sent and read ${update:-no} feature reports, expected 826 and 824"
}

# A USB digitizer unplugged in the middle of the update's firmware loop:
# its device disconnects, and the run stops there as on uhid. Plugged in
# again it enumerates with its bootloader's collection, for want of
# firmware (an update of a digitizer in that state: usb_update_all).
scenario_usb_unplugged_mid_update() {
    usb_machine usb-vanishing
    KORVANE_SECONDS=300
    korvane_as "$1" update
    expect_unplugged_update
    [ -z "$(usb_nodes)" ] || fail "the unplugged device is still on the bus"
    sed -i '/disappear-after/d' "$USB_MACHINE_DIR/devices.conf"
    replug_usb_machine
    korvane_as "$1" list
    expect_stdout_match '  2a94:5241 version 0x0  usage page 0xff00 usage 0x2  marker yes  bootloader collection$'
}

# update --all of two USB digitizers, one running its bootloader for want
# of firmware, and one on uhid, each followed through its restarts by its
# serial: all three updated at once. (update --verify on USB:
# usb_update_verify.)
scenario_usb_update_all() {
    machine uhid-beside
    usb_machine usb-bench
    # When the emulated stall lands (stall-after), TV-U2 stalls part-way:
    #   echo 'stall-after = 300' >>"$USB_MACHINE_DIR/devices.conf"; replug_usb_machine
    # and its row ends FAILED with the line saying it stopped answering,
    # within 30 s of its stall, while the other two are done.
    korvane_as "$1" list
    for serial in TV-U1 TV-U2 TV-H1; do
        expect_stdout_match "^[* ]  index:[0-9]+  /dev/hidraw[0-9]+#.*  name $serial  .*  (pen|bootloader) collection\$"
    done
    before=$(hid_devices)
    KORVANE_SECONDS=600
    korvane_as "$1" update --all
    expect_status 0
    expect_stderr
    expect_stdout_match '^TV-U1 +BL 24 FW 0x2307 +BL 25 FW 0x2309 +done +Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    expect_stdout_match '^TV-U2 +BL 24 FW 0x0 +BL 25 FW 0x2309 +done +Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    expect_stdout_match '^TV-H1 +BL 24 FW 0x2307 +BL 25 FW 0x2309 +done +Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    wait_for_nodes "$before"
    korvane_as "$1" list
    for serial in TV-U1 TV-U2 TV-H1; do
        expect_stdout_match "  name $serial  2a94:5241 version 0x2309  .*  pen collection\$"
    done
}

# What a USB device refuses it stalls, and usbhid fails the request with
# EPIPE: a feature report it does not have, and a send its fault fails
# (refused before its data, so the device never takes the Reset Start and
# stays on the bus).
scenario_usb_refused_requests() {
    usb_machine usb-digitizer
    echo 'fail-send = 1' >>"$USB_MACHINE_DIR/devices.conf"
    replug_usb_machine
    before=$(hid_devices)
    korvane_as "$1" press get-hid reset-start
    expect_status 1
    expect_stderr 'korvane: HidD_SetFeature Error'
    korvane_as "$1" press get-hid get-feature=9,4
    expect_status 1
    expect_stderr 'korvane: Tarvo Digitizer HidD_GetFeature Error = 0x20 / 32 ReportID = 9 Report Size = 4'
    [ "$(hid_devices)" = "$before" ] || fail "the device left the bus"
}
