# The scenarios of the Wine suite, sourced by the guest's /init after
# tests/kernel/lib.sh (whose machine, wait and expect_* helpers they use)
# and session.sh (Wine sessions, runs under Wine, comparisons).
#
# korvane.exe and korvanew.exe run under Wine, chrooted into the host's
# files, and reach the digitizer that korvane-uhid-emulator puts on
# /dev/uhid (or plugs in as a USB device: the scenarios whose names hold
# usb) through Wine's HID stack (hid.dll, hidclass, winebus's hidraw
# backend). The Linux build's korvane, run on the same device through
# hidraw, is the reference. Wine runs as root; each scenario starts a Wine
# session of its own once its device is on the bus: without udevd, Wine
# looks at the devices only when its session starts (see the README).
#
# Under Wine's hidraw backend a uhid device's version is 0 (Wine takes it
# only from a USB parent, which a uhid device has not): the firmware
# version is left out of every comparison and expected as 0x0. For want of
# that parent too, its manufacturer string is Wine's placeholder "hidraw".
# A USB digitizer has both.

# The guests deal the list among themselves, the first guest taking the
# first, third, fifth... line: in this order two guests' shares take about
# as long (in seconds on an idle machine: 214 + 150 + 39 + 32 against
# 174 + 151 + 45 + 47; the USB update --verify's figure is estimated from
# the uhid one's, the two taking alike on a busy machine).
# shellcheck disable=SC2034 # read by run_all in lib.sh
SCENARIOS=${SCENARIOS:-'
update_interrupted_then_finished root
update_then_verify root
usb_update_verify root
update_verify_in_one_process root
version_check root
what_the_device_shows root
windowed_no_digitizer root
windowed_plain_start root
'}

# The digitizer's line of a list, without its index, path and version.
list_entry() {
    grep -i 'tarv0001' "$SCENARIO_DIR/$1" |
        sed 's/^\(.\)  index:[0-9]*  .*  \([0-9a-f]*:[0-9a-f]* version\) 0x[0-9a-f]*  /\1  \2  /' >"$SCENARIO_DIR/$1.entry"
    [ -s "$SCENARIO_DIR/$1.entry" ] || fail "$1 shows no digitizer: $(head -c 300 "$SCENARIO_DIR/$1")"
}

# The capability counts in the report that follows the digitizer's line of
# the last list --report (Wine lists its own mouse and keyboard too).
digitizer_caps() {
    awk '/^[* ]  index:[0-9]+  / { mine = tolower($0) ~ /tarv0001/; next } mine && /^[A-Za-z]+ = / { print }' "$OUT"
}

# The digitizer as each build shows it: its list entry, the capabilities
# behind it, its capability report; and a plain start.
scenario_what_the_device_shows() {
    machine digitizer
    start_wine_session
    wine_as "$KORVANE_EXE" list
    expect_status 0
    expect_stderr
    expect_stdout_match '^\*  index:[0-9]+  \\\\\?\\hid#vid_2a94&pid_5241#0&tarv0001&0&0#\{4d1e55b2-f16f-11cf-88cb-001111000030\}  2a94:5241 version 0x0  usage page 0xd usage 0x2  marker yes  pen collection$'
    keep wine-list
    wine_as "$KORVANE_EXE" list --report
    expect_status 0
    digitizer_caps >"$SCENARIO_DIR/wine-caps"
    wine_as "$KORVANE_EXE" info
    expect_status 0
    expect_stderr
    keep wine-info
    wine_as "$KORVANE_EXE"
    expect_status 0
    expect_stderr
    [ ! -s "$OUT" ] || fail "a plain start printed: $(printed)"
    expect_file FW_Version.ini 'FW Ver. 0x0 '

    linux_korvane list
    expect_status 0
    keep linux-list
    linux_korvane list --report
    expect_status 0
    digitizer_caps >"$SCENARIO_DIR/linux-caps"
    linux_korvane info
    expect_status 0
    keep linux-info

    list_entry linux-list
    list_entry wine-list
    same_except linux-list.entry wine-list.entry "list"
    [ -s "$SCENARIO_DIR/linux-caps" ] || fail "the Linux build's list --report shows no capabilities"
    same_except linux-caps wine-caps "capability counts"
    same_except linux-info wine-info "info" '^(Version|Manufacturer) : '
    grep -qxF 'Version : 0 / 0x0' "$SCENARIO_DIR/wine-info" || fail "info under Wine does not show version 0"
    # A device without a USB parent has no manufacturer string: Linux gives
    # none, Wine's hidraw backend its own placeholder.
    grep -qxF 'Manufacturer : ' "$SCENARIO_DIR/linux-info" || fail "the Linux build shows a manufacturer"
    grep -qxF 'Manufacturer : hidraw' "$SCENARIO_DIR/wine-info" || fail "Wine shows another manufacturer"
}

# The windowed program's plain start: it writes FW_Version.ini and ends,
# having shown no message box (a box waits for OK: the run would not end).
# It has no console: Wine's own errors, if any, are what its standard error
# holds, for the log.
scenario_windowed_plain_start() {
    machine digitizer
    start_wine_session
    start_wine_desktop
    WINE_SECONDS=600
    started=$(now)
    WINEDEBUG_EXTRA=err+all wine_as "$KORVANEW_EXE"
    if [ "$STATUS" != 0 ]; then
        echo "E2E NOTE windowed: ended with $STATUS after $(($(now) - started)) s;" \
            "FW_Version.ini $([ -f "$WORK/FW_Version.ini" ] && echo written || echo missing);" \
            "Wine: $(tail -c 1500 "$ERR" | tr '\n' '|')"
    fi
    expect_desktop_kept
    expect_status 0
    [ ! -s "$OUT" ] || fail "the windowed program printed: $(printed)"
    expect_file FW_Version.ini 'FW Ver. 0x0 '
}

# The windowed program with no digitizer: the system's message box "Device
# Not Found .", answered with OK, and exit status 1. The Windows build's own
# test of that, which finds and answers the box as a user would, runs here
# among the guest's interfaces (no device: Wine's own are off).
scenario_windowed_no_digitizer() {
    begin_wine_session
    start_wine_desktop
    wine_as "$KORVANE_TESTS_EXE" --gtest_filter=WindowedProgram.AmongTheSystemsInterfacesFindsNoDigitizerAndShowsOneBox
    expect_desktop_kept
    expect_gtest_passed
}

# The version check under Wine and then the Linux build's on the restarted
# device: the same texts, the firmware version aside.
scenario_version_check() {
    machine digitizer
    start_wine_session
    before=$(hid_devices)
    wine_as "$KORVANE_EXE" version
    expect_status 0
    expect_stderr
    expect_stdout_line 'FW Ver. 0x0'
    # Wine gives no version number: its closing line tells of 0x0 too.
    expect_stdout_line 'Update due: the device has the bootloader 24 and the firmware 0x0; korvane update would write the bootloader and the firmware 0x2309.'
    keep wine-version
    wait_for_nodes "$before"
    before=$(hid_devices)
    linux_korvane version
    expect_status 0
    keep linux-version
    wait_for_nodes "$before"
    same_except linux-version wine-version "version" '^(FW Ver\. |Update due: )'
}

# A whole update through Wine's feature-report calls: the texts of the
# Linux build's update, its flash, and as many reports; then, in a new Wine
# session after the restart, verify.
scenario_update_then_verify() {
    machine digitizer
    start_wine_session
    # The list that found the digitizer exchanged no report with it.
    before=$(hid_devices)
    wine_as "$KORVANE_EXE" update
    expect_status 0
    expect_stderr
    keep wine-update
    cp /tmp/share/linux-update.out "$SCENARIO_DIR/linux-update"
    same_except linux-update wine-update "update" '^FW Ver\. '
    wait_for_nodes "$before"
    stop_machine
    counts=$(emulator_counts)
    echo "E2E NOTE update: korvane.exe sent ${counts% *} and read ${counts#* } feature reports through Wine's HID stack"
    [ "$counts" = "826 824" ] || fail "the update sent and read ${counts:-no} feature reports, expected 826 and 824"
    cmp -s "$MACHINE_DIR/device0.flash" /tmp/share/linux-update.flash ||
        fail "the flash differs from the one the Linux build's update leaves"
    rehost_machine
    start_wine_session
    wine_as "$KORVANE_EXE" verify
    expect_status 0
    expect_stderr
    expect_stdout_line '769 / 769 '
}

# The digitizer unplugged in the middle of the update's firmware loop: the
# messages the Linux build gives on the same device; then, plugged in again
# and in a new Wine session, a second update finishes the job.
scenario_update_interrupted_then_finished() {
    machine vanishing
    KORVANE_SECONDS=300
    linux_korvane update
    expect_status 1
    expect_stdout_match '^The update did not complete: '
    keep linux-update
    cp "$ERR" "$SCENARIO_DIR/linux-update-messages"
    stop_machine
    machine vanishing
    start_wine_session
    wine_as "$KORVANE_EXE" update
    expect_status 1
    expect_stdout_line 'Update 2309h FW 300 / 770 '
    expect_stdout_match '^The update did not complete: '
    keep wine-update
    cp "$ERR" "$SCENARIO_DIR/wine-update-messages"
    # How many requests fail before the platform reports the device gone,
    # and so whether the closing line can say it was disconnected, is the
    # kernel's and Wine's timing: the messages are compared as the texts
    # shown, without their counts, the closing lines by their start.
    same_except linux-update wine-update "interrupted update" '^FW Ver\. |^The update did not complete: '
    same_except linux-update-messages wine-update-messages "interrupted update's messages" \
        '^korvane: \(the same message [0-9]+ more times?\)$'
    # Plugged in again: it powers up in its bootloader, for want of firmware.
    sed -i '/disappear-after/d' "$MACHINE_DIR/devices.conf"
    rehost_machine
    start_wine_session
    before=$(hid_devices)
    wine_as "$KORVANE_EXE" update
    expect_status 0
    expect_stderr
    expect_stdout_line 'BOOTLOADER Ver. 25 '
    expect_stdout_match '^Update complete: wrote the firmware 0x2309; the device has restarted\.'
    wait_for_nodes "$before"
    cmp -s "$MACHINE_DIR/device0.flash" /tmp/share/linux-update.flash ||
        fail "the flash differs from the one a whole update leaves"
}

# update --verify in one Wine process, with udevd in the guest: the
# restarted digitizer is presented again within the session, and the
# verify that follows the update ends with 769 / 769.
scenario_update_verify_in_one_process() {
    start_udevd
    machine digitizer
    start_wine_session
    before=$(hid_devices)
    started=$(now)
    wine_as "$KORVANE_EXE" update --verify
    echo "E2E NOTE update --verify: ended with $STATUS after $(($(now) - started)) s"
    expect_status 0
    expect_stderr
    expect_stdout_match '^Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    expect_stdout_line '769 / 769 '
    wait_for_nodes "$before"
    stop_machine
    cmp -s "$MACHINE_DIR/device0.flash" /tmp/share/linux-update.flash ||
        fail "the flash differs from the one the Linux build's update leaves"
}

# configfs, where the emulator makes its USB gadgets, in the host's files
# it runs in.
mount_configfs() {
    grep -q ' /host/sys/kernel/config ' /proc/mounts ||
        mount -t configfs configfs /host/sys/kernel/config || fail "cannot mount configfs"
}

# update --verify of a USB digitizer in one Wine process, with udevd in the
# guest: every feature report a control transfer through usbhid, hidraw,
# winebus and hidclass; the restarted digitizer a new USB device that Wine
# presents again within the session. Wine takes the version from the USB
# device (bcdDevice): no 0x0 here. It sends and reads what the same command
# does in-process, request for request, as many reach the device, and the
# flash is the one the Linux build's update leaves.
scenario_usb_update_verify() {
    start_udevd
    mount_configfs
    usb_machine usb-digitizer
    in_process=$SCENARIO_DIR/in-process
    cp -r "$USB_MACHINE_DIR" "$in_process"
    rm -f "$in_process/korvane.lock"
    linux_korvane --emulate "$in_process" --instant --record "$SCENARIO_DIR/in-process.jsonl" update --verify
    expect_status 0
    start_wine_session 'vid_2a94&pid_5241&mi_00'
    expect_stdout_match '^\*  index:[0-9]+  \\\\\?\\hid#vid_2a94&pid_5241&mi_00#.*tarv0001.*  2a94:5241 version 0x2307  usage page 0xd usage 0x2  marker yes  pen collection$'
    before=$(hid_devices)
    started=$(now)
    wine_as "$KORVANE_EXE" --record usb.jsonl update --verify
    echo "E2E NOTE usb update --verify: ended with $STATUS after $(($(now) - started)) s"
    expect_status 0
    expect_stderr
    expect_stdout_line 'FW Ver. 0x2307'
    expect_stdout_match '^Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted\.'
    expect_stdout_line 'Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.'
    wait_for_nodes "$before"
    stop_usb_machine
    feature_requests "$WORK/usb.jsonl" >"$SCENARIO_DIR/usb.requests"
    feature_requests "$SCENARIO_DIR/in-process.jsonl" >"$SCENARIO_DIR/in-process.requests"
    cmp -s "$SCENARIO_DIR/usb.requests" "$SCENARIO_DIR/in-process.requests" ||
        fail "the requests differ from in-process ones: $(cmp "$SCENARIO_DIR/usb.requests" "$SCENARIO_DIR/in-process.requests")"
    counts=$(emulator_counts "$USB_EMULATOR_LOG")
    sets=$(grep -c '^set ' "$SCENARIO_DIR/in-process.requests")
    gets=$(grep -c '^get ' "$SCENARIO_DIR/in-process.requests")
    echo "E2E NOTE usb update --verify: korvane.exe sent and read $counts feature reports through Wine's HID stack and usbhid; in-process $sets $gets"
    [ "$counts" = "$sets $gets" ] || fail "the device saw ${counts:-no} feature reports, in-process $sets $gets"
    cmp -s "$USB_MACHINE_DIR/device0.flash" /tmp/share/linux-update.flash ||
        fail "the flash differs from the one the Linux build's update leaves"
}
