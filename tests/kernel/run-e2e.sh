#!/usr/bin/env bash
# The kernel end-to-end suite: boots a stock Debian kernel in qemu (software
# emulation) with a small initramfs holding static builds of korvane,
# korvane-uhid-emulator and hold-lock (a helper that holds a file lock). In
# the guest the emulator puts digitizers on the kernel's HID bus through
# /dev/uhid, or plugs them in as USB devices through the kernel's gadget
# stack (dummy_hcd), and the scenarios (scenarios.sh) run the real korvane
# against them through hidraw and sysfs, as root and as an unprivileged user.
#
# usage: tests/kernel/run-e2e.sh [--scenario NAME[/WHO]]... [WORK-DIR]
#        tests/kernel/run-e2e.sh --list
#   --list prints every scenario's name (NAME/WHO, as its result line names
#   it), one a line; --scenario runs only the scenarios of that name (as
#   WHO only, when given), and may be repeated.
#   WORK-DIR (default build/kernel-e2e) holds the static build, the initramfs
#   and the guests' logs (guest.N.txt: the scenarios are shared among
#   $KORVANE_E2E_GUESTS guests booted at once, default 2). The kernel and its modules are kept in
#   $KORVANE_E2E_CACHE (default ~/.cache/korvane-kernel-e2e).
#   $KORVANE_E2E_PROGRAMS, when set, names a folder holding static builds of
#   korvane, korvane-uhid-emulator and hold-lock (the CMake build makes them
#   in kernel-e2e-programs/ and CTest passes it): then nothing is built here.
# Missing packages (qemu-system-x86, busybox-static, cpio) are installed with
# apt-get. Exits 0 only when every scenario passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
suite=kernel-e2e
# shellcheck source=host.sh
. "$here/host.sh"
parse_scenario_options "$here/scenarios.sh" "$@"
shift "$options_taken"
fit_guests_to_scenarios
[ $# -le 1 ] || usage_error "usage: $0 [--scenario NAME]... [WORK-DIR] | --list"
work=${1:-$project/build/kernel-e2e}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${KORVANE_E2E_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/korvane-kernel-e2e}
# The guests run their scenarios in about 5 minutes on a busy machine (load
# average 10), and several times that on a busier one.
guest_seconds=${KORVANE_E2E_GUEST_SECONDS:-1200}
# In the order they depend on one another (the package has no modules.dep):
# uhid, then the USB host side with usbhid, and the gadget side with
# dummy_hcd's controllers, each joined back to back with a host controller.
modules=(hid hid-generic uhid usb-common usbcore usbhid udc-core configfs libcomposite usb_f_fs dummy_hcd)
# Module parameters: a controller for each USB digitizer a scenario plugs in.
declare -A module_parameters=([dummy_hcd]="num=2")

build_static() {
    if [ -n "${KORVANE_E2E_PROGRAMS:-}" ]; then
        local program
        for program in korvane korvane-uhid-emulator hold-lock; do
            [ -x "$KORVANE_E2E_PROGRAMS/$program" ] || die "$KORVANE_E2E_PROGRAMS/$program is missing: build first"
        done
        static=$KORVANE_E2E_PROGRAMS
        return 0
    fi
    static=$work/static
    say "building static korvane and korvane-uhid-emulator"
    cmake -S "$project" -B "$work/static" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DKORVANE_TESTS=OFF >"$work/static-configure.log" 2>&1 ||
        { cat "$work/static-configure.log" >&2; die "configuring the static build failed"; }
    cmake --build "$work/static" -j"$(nproc)" --target korvane korvane-uhid-emulator >"$work/static-build.log" 2>&1 ||
        { tail -n 60 "$work/static-build.log" >&2; die "the static build failed"; }
    g++ -std=c++20 -O2 -static -o "$work/static/hold-lock" "$here/hold_lock.cpp" ||
        die "building hold-lock failed"
}

build_initramfs() {
    local root=$work/initramfs
    rm -rf "$root"
    mkdir -p "$root"/{bin,dev,proc,sys,tmp,run,e2e-run,etc,lib/modules,e2e,home/user}
    cp /bin/busybox "$root/bin/busybox"
    ln -s busybox "$root/bin/sh"
    strip -o "$root/bin/korvane" "$static/korvane"
    strip -o "$root/bin/korvane-uhid-emulator" "$static/korvane-uhid-emulator"
    strip -o "$root/bin/hold-lock" "$static/hold-lock"
    local module
    for module in "${modules[@]}"; do
        cp "$kernel_dir/$module.ko" "$root/lib/modules/"
        echo "$module ${module_parameters[$module]:-}"
    done >"$root/e2e/modules"
    cp "$here/init" "$root/init"
    chmod 755 "$root/init"
    cp "$here/lib.sh" "$here/scenarios.sh" "$root/e2e/"
    printf '%s\n' "$selected" >"$root/e2e/selected"
    cp -r "$here/machines" "$root/e2e/machines"
    printf 'root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/home/user:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
    (cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --owner=0:0 --quiet | gzip -6n) \
        >"$work/initramfs.cpio.gz"
}

mkdir -p "$work"
install_packages
# The generic flavour: the cloud one has no USB.
prepare_kernel amd64 "${modules[@]}"
build_static
build_initramfs
guest_arguments() {  # N
    arguments=(-m 256 -smp 1 -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio.gz"
        -append "$guest_kernel_options korvane.guest=$1/$guest_count"
        -display none -serial stdio -monitor none -no-reboot -nodefaults)
}
boot_guests "$guest_seconds"
judge
