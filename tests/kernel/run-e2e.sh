#!/usr/bin/env bash
# The kernel end-to-end suite: boots a stock Debian kernel in qemu (software
# emulation) with a small initramfs holding static builds of korvane,
# korvane-uhid-emulator and hold-lock (a helper that holds a file lock). In
# the guest the emulator puts digitizers on the kernel's HID bus through
# /dev/uhid and the scenarios (scenarios.sh) run the real korvane against
# them through hidraw and sysfs, as root and as an unprivileged user.
#
# usage: tests/kernel/run-e2e.sh [WORK-DIR]
#   WORK-DIR (default build/kernel-e2e) holds the static build, the initramfs
#   and the guest's log. The kernel and its modules are kept in
#   $KORVANE_E2E_CACHE (default ~/.cache/korvane-kernel-e2e).
#   $KORVANE_E2E_PROGRAMS, when set, names a folder holding static builds of
#   korvane, korvane-uhid-emulator and hold-lock (the CMake build makes them
#   in kernel-e2e-programs/ and CTest passes it): then nothing is built here.
# Missing packages (qemu-system-x86, busybox-static, cpio) are installed with
# apt-get. Exits 0 only when every scenario passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
work=${1:-$project/build/kernel-e2e}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${KORVANE_E2E_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/korvane-kernel-e2e}
# The guest runs its scenarios in about 2 minutes on an idle machine, and
# several times that on a busy one.
guest_seconds=${KORVANE_E2E_GUEST_SECONDS:-1200}
modules=(hid hid-generic uhid)

started=$SECONDS
say() { echo "kernel-e2e: [$((SECONDS - started)) s] $*" >&2; }
die() {
    echo "kernel-e2e: $*" >&2
    exit 1
}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

qemu_pid=
cleanup() {
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        # timeout passes the signal on to qemu.
        kill -TERM "$qemu_pid" 2>/dev/null || :
        wait "$qemu_pid" 2>/dev/null || :
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

apt_updated=
apt_update() {
    [ -z "$apt_updated" ] || return 0
    say "updating the package lists"
    "${as_root[@]}" apt-get update -qq
    apt_updated=yes
}

install_packages() {
    local need=()
    command -v qemu-system-x86_64 >/dev/null || need+=(qemu-system-x86)
    dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q 'ok installed' || need+=(busybox-static)
    command -v cpio >/dev/null || need+=(cpio)
    [ ${#need[@]} -gt 0 ] || return 0
    say "installing ${need[*]}"
    local install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends
        "${need[@]}")
    if ! "${install[@]}" >/dev/null; then
        apt_update
        "${install[@]}" >/dev/null
    fi
}

# The versioned package behind linux-image-cloud-amd64, e.g.
# linux-image-6.1.0-58-cloud-amd64; its ABI number changes with updates.
kernel_package() {
    apt-cache depends linux-image-cloud-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-cloud-amd64\)$/\1/p' | head -n 1
}

# Fetches the kernel image and the HID modules into $cache/PACKAGE, once.
fetch_kernel() {
    local package=$1 dir=$cache/$1
    [ -f "$dir/complete" ] && return 0
    say "fetching $package"
    local tmp
    tmp=$(mktemp -d "$cache/fetch.XXXXXX")
    # apt downloads as _apt when it may write the folder, else warns.
    if [ "$(id -u)" -eq 0 ] && getent passwd _apt >/dev/null; then chown _apt "$tmp"; fi
    (cd "$tmp" && apt-get download -q "$package" >/dev/null 2>"$tmp/download.log") ||
        { cat "$tmp/download.log" >&2; rm -rf "$tmp"; die "cannot download $package"; }
    mkdir "$tmp/x"
    dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp/x" --wildcards '*/boot/vmlinuz-*' \
        '*/kernel/drivers/hid/hid.ko*' '*/kernel/drivers/hid/hid-generic.ko*' '*/kernel/drivers/hid/uhid.ko*'
    rm -rf "$dir"
    mkdir -p "$dir"
    mv "$(find "$tmp/x" -path '*/boot/vmlinuz-*' | head -n 1)" "$dir/vmlinuz"
    local module file
    for module in "${modules[@]}"; do
        file=$(find "$tmp/x" -name "$module.ko*" | head -n 1)
        [ -n "$file" ] || die "$package has no $module module"
        case "$file" in
            *.ko) mv "$file" "$dir/$module.ko" ;;
            *.ko.xz) xz -dc "$file" >"$dir/$module.ko" ;;
            *.ko.zst) zstd -qdc "$file" >"$dir/$module.ko" ;;
            *.ko.gz) gzip -dc "$file" >"$dir/$module.ko" ;;
            *) die "cannot unpack $file" ;;
        esac
    done
    rm -rf "$tmp"
    touch "$dir/complete"
}

prepare_kernel() {
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock 9
    local package
    package=$(kernel_package)
    if [ -z "$package" ]; then
        apt_update || :
        package=$(kernel_package)
    fi
    if [ -z "$package" ]; then
        # Offline: the newest kernel fetched before will do.
        package=$(find "$cache" -mindepth 2 -maxdepth 2 -name complete -printf '%h\n' 2>/dev/null |
            xargs -r -n1 basename | sort -V | tail -n 1)
        [ -n "$package" ] || die "cannot resolve linux-image-cloud-amd64, and no kernel is cached in $cache"
    fi
    fetch_kernel "$package"
    # Older kernels are of no further use.
    find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'linux-image-*' ! -name "$package" -exec rm -rf {} +
    exec 9>&-
    kernel_dir=$cache/$package
}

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
    for module in "${modules[@]}"; do cp "$kernel_dir/$module.ko" "$root/lib/modules/"; done
    cp "$here/init" "$root/init"
    chmod 755 "$root/init"
    cp "$here/lib.sh" "$here/scenarios.sh" "$root/e2e/"
    cp -r "$here/machines" "$root/e2e/machines"
    printf 'root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/home/user:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
    (cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --owner=0:0 --quiet | gzip -6n) \
        >"$work/initramfs.cpio.gz"
}

boot() {
    local log=$work/guest.log
    say "booting the guest"
    timeout --kill-after=5 "$guest_seconds" qemu-system-x86_64 -accel tcg -m 256 -smp 1 \
        -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio.gz" \
        -append 'console=ttyS0 quiet panic=-1' -display none -serial stdio -monitor none -no-reboot -nodefaults \
        </dev/null >"$log" 2>&1 &
    qemu_pid=$!
    local status=0
    wait "$qemu_pid" || status=$?
    qemu_pid=
    [ "$status" -ne 124 ] || say "the guest did not power off within $guest_seconds s"
    tr -d '\r' <"$log" >"$work/guest.txt"
}

judge() {
    local results
    results=$(grep -E '^E2E (PASS|FAIL|RESULT) ' "$work/guest.txt" || :)
    [ -z "$results" ] || printf '%s\n' "$results"
    local result
    result=$(printf '%s\n' "$results" | sed -n 's/^E2E RESULT \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' | tail -n 1)
    if [ -z "$result" ]; then
        echo "kernel-e2e: no result line from the guest; the end of its log ($work/guest.txt):" >&2
        tail -n 40 "$work/guest.txt" >&2
        return 1
    fi
    local passed=${result% *} failed=${result#* }
    if [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ] || grep -q '^E2E FAIL ' <<<"$results"; then
        echo "kernel-e2e: FAILED (guest log: $work/guest.txt)" >&2
        return 1
    fi
    say "all $passed scenarios passed"
}

mkdir -p "$work"
install_packages
prepare_kernel
build_static
build_initramfs
boot
judge
