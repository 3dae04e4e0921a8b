#!/usr/bin/env bash
# The Windows build through Wine's HID stack on a real kernel: boots Debian's
# generic kernel (it has 9p) in qemu with the host's files shared read-only
# and a writable share for the Wine prefix. In the guest,
# korvane-uhid-emulator (the Linux build's) puts the digitizer on /dev/uhid,
# and korvane.exe and korvanew.exe run under Wine, chrooted into the host's
# files, reaching it through Wine's hid.dll, hidclass and winebus's hidraw
# backend; the Linux build's korvane, on the same device, is the reference
# (scenarios.sh).
#
# usage: tests/kernel-wine/run-e2e.sh [--scenario NAME[/WHO]]... [WORK-DIR
#            [KORVANE-EXE KORVANEW-EXE TESTS-EXE LINUX-KORVANE]]
#        tests/kernel-wine/run-e2e.sh --list
#   --list prints every scenario's name (NAME/WHO, as its result line names
#   it), one a line; --scenario runs only the scenarios of that name, and
#   may be repeated. WORK-DIR (default build-windows/kernel-wine-e2e) holds
#   the initramfs, each guest's share (share.N) and log (guest.N.txt).
#   TESTS-EXE is the Windows build's windowed program's tests, whose test of
#   its message box runs in the guest. LINUX-KORVANE is the Linux build's
#   korvane, with korvane-uhid-emulator beside it. Without the programs,
#   those of the clone's build-windows/ and build/ are taken. The kernel
#   and the clean Wine prefix are kept in $KORVANE_E2E_CACHE (default
#   ~/.cache/korvane-kernel-e2e), beside the kernel suite's kernel.
#   $KORVANE_WINE_E2E_WINEDEBUG sets the debug channels of each Wine
#   session's services (winedevice, winebus, plugplay), whose output is the
#   scenario's wine-session.log.
# Exits 0 only when every scenario passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
suite=kernel-wine-e2e
# shellcheck source=../kernel/host.sh
. "$here/../kernel/host.sh"
usage() {
    sed -n '/^# usage: /,/^#   --list/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}
parse_scenario_options "$here/scenarios.sh" "$@"
shift "$options_taken"
fit_guests_to_scenarios
case $# in
    0 | 1) set -- "${1:-$project/build-windows/kernel-wine-e2e}" "$project/build-windows/korvane.exe" \
        "$project/build-windows/korvanew.exe" "$project/build-windows/tests/windowed_program_tests.exe" \
        "$project/build/korvane" ;;
    5) ;;
    *) usage ;;
esac
work=$(realpath -m "$1")
korvane_exe=$(realpath -m "$2")
korvanew_exe=$(realpath -m "$3")
tests_exe=$(realpath -m "$4")
linux_korvane=$(realpath -m "$5")
emulator=$(dirname "$linux_korvane")/korvane-uhid-emulator
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${KORVANE_E2E_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/korvane-kernel-e2e}
# The guest takes about 14 minutes on an idle machine (four updates and two
# verifies under Wine at about 90 s each, the windowed program's scenarios
# about 40 s each); a busy one stretches that several times over (with
# stress-ng --cpu 4 beside the suite, a session's wineboot took 290 s).
guest_seconds=${KORVANE_WINE_E2E_GUEST_SECONDS:-4200}
# In the order they depend on one another (the package has no modules.dep);
# the USB host side with usbhid, and the gadget side with dummy_hcd's
# controller, for the digitizer plugged in as a USB device.
modules=(hid hid-generic uhid virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
    9pnet 9pnet_virtio netfs fscache 9p usb-common usbcore usbhid udc-core configfs libcomposite usb_f_fs dummy_hcd)

for program in "$korvane_exe" "$korvanew_exe" "$tests_exe" "$linux_korvane" "$emulator"; do
    [ -x "$program" ] || [ -f "$program" ] || die "$program is missing: build it first"
done
for tool in wine wineboot wineserver; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/setup-machine"
done

wine_env() {
    env WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "${@:2}"
}

# A Wine prefix set up on the host (51 s in the guest, 9 s here): no SDL
# bus, so that winebus reaches HID devices through hidraw; no input devices
# of its own; windows made headless; services given the time they take.
# Wine's service manager ends a service whose process has not answered it
# within 10 s (ServicesPipeTimeout, in ms): under software emulation on a
# busy machine the process that hosts winebus took longer, was ended, and
# its session had no HID bus at all. Here a service has 10 minutes, and
# the scenarios wait for the bus itself. Made once per machine, in the cache
# beside the kernel, and made anew when Wine or the way it is set up here
# changes: its name holds a hash of both.
#
# Suites of several clones may run at once, and their set-ups may differ
# (a branch that changes make_prefix). Under the cache's lock a run makes
# a prefix, copies it into its guests' shares and removes the prefixes no
# run has used for a week: none is removed while another run copies it,
# and two branches in turn do not remake each other's. (A prefix's .ready
# file is touched at each use.)
share_prefix() {
    local key clean
    key=$( (WINEDEBUG=-all wine --version && declare -f make_prefix wine_env) | sha256sum | cut -c1-16)
    clean=$cache/wine-prefix-$key
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock 9
    # A folder being made is left only by a run that was ended: none is
    # being made while the lock is held.
    rm -rf "$cache"/wine-prefix.*
    if [ ! -f "$clean/.ready" ]; then
        say "setting up the Wine prefix"
        local tmp
        tmp=$(mktemp -d "$cache/wine-prefix.XXXXXX")
        # (Wine's server must not hold the lock.)
        make_prefix "$tmp/prefix" "$work/prefix.log" 9>&- || { rm -rf "$tmp"; exit 1; }
        touch "$tmp/prefix/.ready"
        rm -rf "$clean"
        mv "$tmp/prefix" "$clean"
        rm -rf "$tmp"
    fi
    touch "$clean/.ready"
    local n
    for ((n = 1; n <= guest_count; n++)); do
        rm -rf "$work/share.$n/prefix"
        cp -a "$clean" "$work/share.$n/prefix"
        rm -f "$work/share.$n/prefix/.ready"
    done
    local old
    for old in "$cache"/wine-prefix-*; do
        [ "$old" != "$clean" ] || continue
        if [ -z "$(find "$old/.ready" -mtime -7 2>/dev/null)" ]; then rm -rf "$old"; fi
    done
    exec 9>&-
}

make_prefix() {  # PREFIX LOG
    local prefix=$1 log=$2 winebus='HKLM\System\CurrentControlSet\Services\winebus'
    # Output to a file: the services wineboot starts would hold a pipe open.
    {
        wine_env "$prefix" timeout --kill-after=10 600 wineboot -i &&
            wine_env "$prefix" wine reg add "$winebus" /v 'Enable SDL' /t REG_DWORD /d 0 /f &&
            wine_env "$prefix" wine reg add "$winebus" /v DisableInput /t REG_DWORD /d 1 /f &&
            wine_env "$prefix" wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
            wine_env "$prefix" wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout \
                /d 600000 /f &&
            wine_env "$prefix" wineserver -w
    } </dev/null >"$log" 2>&1 || { tail -n 20 "$log" >&2; echo "$suite: cannot set up the Wine prefix (see $log)" >&2; return 1; }
}

# What each guest reads, in a share of its own (share.N): the programs'
# paths and the flash the Linux build's update leaves on the same
# digitizer (share_prefix adds a fresh copy of the prefix).
prepare_shares() {
    rm -rf "$work"/share.* "$work/reference"
    mkdir -p "$work/reference"
    cp "$here/machines/digitizer/devices.conf" "$work/reference/"
    (cd "$work/reference" && "$linux_korvane" --emulate . --instant update >update.out 2>update.err) ||
        { cat "$work/reference/update.err" >&2; die "the Linux build's update of the emulated digitizer failed"; }
    local n share
    for ((n = 1; n <= guest_count; n++)); do
        share=$work/share.$n
        mkdir -p "$share"
        cp "$work/reference/device0.flash" "$share/linux-update.flash"
        cp "$work/reference/update.out" "$share/linux-update.out"
        {
            echo "KORVANE_EXE='$korvane_exe'"
            echo "KORVANEW_EXE='$korvanew_exe'"
            echo "KORVANE_TESTS_EXE='$tests_exe'"
            echo "LINUX_KORVANE='$linux_korvane'"
            echo "EMULATOR='$emulator'"
            # What the guest must reach in the host's files, wherever it lies.
            printf "HOST_PATHS='%s'\n" "$(printf '%s\n' "$korvane_exe" "$korvanew_exe" "$tests_exe" "$linux_korvane" "$emulator")"
            [ -z "${KORVANE_WINE_E2E_WINEDEBUG:-}" ] || echo "WINE_SESSION_DEBUG='$KORVANE_WINE_E2E_WINEDEBUG'"
        } >"$share/suite.env"
    done
}

build_initramfs() {
    local root=$work/initramfs
    rm -rf "$root"
    mkdir -p "$root"/{bin,dev,proc,sys,tmp,host,lib/modules,e2e}
    cp /bin/busybox "$root/bin/busybox"
    ln -s busybox "$root/bin/sh"
    local module
    for module in "${modules[@]}"; do cp "$kernel_dir/$module.ko" "$root/lib/modules/"; done
    printf '%s\n' "${modules[@]}" >"$root/e2e/modules"
    cp "$here/init" "$root/init"
    chmod 755 "$root/init"
    cp "$here/../kernel/lib.sh" "$here/session.sh" "$here/scenarios.sh" "$root/e2e/"
    printf '%s\n' "$selected" >"$root/e2e/selected"
    cp -r "$here/machines" "$root/e2e/machines"
    (cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --owner=0:0 --quiet | gzip -6n) \
        >"$work/initramfs.cpio.gz"
}

mkdir -p "$work"
install_packages
prepare_kernel amd64 "${modules[@]}"
prepare_shares
share_prefix
build_initramfs
guest_arguments() {  # N
    arguments=(-m 3072 -smp 1 -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio.gz"
        -append "$guest_kernel_options loglevel=4 korvane.guest=$1/$guest_count"
        -display none -serial stdio -monitor none -no-reboot -nodefaults
        -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap
        -virtfs "local,path=$work/share.$1,mount_tag=share,security_model=none,multidevs=remap")
}
boot_guests "$guest_seconds"
judge
