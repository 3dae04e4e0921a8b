# The host's side of the kernel suites (run-e2e.sh, and the Wine suite in
# tests/kernel-wine/): packages, the Debian kernel they boot, the qemu run
# and the verdict. Sourced by bash with `set -euo pipefail`; the sourcing
# script sets $suite (the name its messages begin with), $cache and $work.

started=$SECONDS
say() { echo "$suite: [$((SECONDS - started)) s] $*" >&2; }
die() {
    echo "$suite: $*" >&2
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
    local install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900
        install -y -qq --no-install-recommends "${need[@]}")
    if ! "${install[@]}" >/dev/null; then
        apt_update
        "${install[@]}" >/dev/null
    fi
}

# kernel_package FLAVOUR: the versioned package behind linux-image-FLAVOUR
# ("cloud-amd64", "amd64"), e.g. linux-image-6.1.0-58-cloud-amd64; its ABI
# number changes with updates.
kernel_package() {
    apt-cache depends "linux-image-$1" 2>/dev/null |
        sed -n "s/^ *Depends: \(linux-image-[0-9][0-9.]*-[0-9][0-9]*-$1\)\$/\1/p" | head -n 1
}

# Whether NAME is a kernel package of FLAVOUR (the cloud flavour's names
# end in -amd64 too).
is_flavour() {
    [[ $1 =~ ^linux-image-[0-9][0-9.]*-[0-9]+-$2$ ]]
}

# fetch_kernel PACKAGE MODULE...: the kernel image and the modules, as plain
# .ko files, into $cache/PACKAGE, once.
fetch_kernel() {
    local package=$1 dir=$cache/$1
    shift
    [ -f "$dir/complete" ] && return 0
    say "fetching $package"
    local tmp
    tmp=$(mktemp -d "$cache/fetch.XXXXXX")
    # apt downloads as _apt when it may write the folder, else warns.
    if [ "$(id -u)" -eq 0 ] && getent passwd _apt >/dev/null; then chown _apt "$tmp"; fi
    (cd "$tmp" && apt-get download -q "$package" >/dev/null 2>"$tmp/download.log") ||
        { cat "$tmp/download.log" >&2; rm -rf "$tmp"; die "cannot download $package"; }
    mkdir "$tmp/x"
    local patterns=('*/boot/vmlinuz-*') module
    for module in "$@"; do patterns+=("*/kernel/*/$module.ko*"); done
    dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp/x" --wildcards "${patterns[@]}"
    rm -rf "$dir"
    mkdir -p "$dir"
    mv "$(find "$tmp/x" -path '*/boot/vmlinuz-*' | head -n 1)" "$dir/vmlinuz"
    local file
    for module in "$@"; do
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

# prepare_kernel FLAVOUR MODULE...: sets kernel_dir to the cached kernel of
# that flavour with those modules, fetching it when missing.
prepare_kernel() {
    local flavour=$1
    shift
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock 9
    local package
    package=$(kernel_package "$flavour")
    if [ -z "$package" ]; then
        apt_update || :
        package=$(kernel_package "$flavour")
    fi
    local dir
    if [ -z "$package" ]; then
        # Offline: the newest kernel of the flavour fetched before will do.
        package=$(for dir in "$cache"/linux-image-*/complete; do
            [ -e "$dir" ] || continue
            dir=$(basename "$(dirname "$dir")")
            if is_flavour "$dir" "$flavour"; then echo "$dir"; fi
        done | sort -V | tail -n 1)
        [ -n "$package" ] || die "cannot resolve linux-image-$flavour, and no such kernel is cached in $cache"
    fi
    fetch_kernel "$package" "$@"
    # Older kernels of the flavour are of no further use.
    for dir in "$cache"/linux-image-*; do
        [ -d "$dir" ] && [ "$(basename "$dir")" != "$package" ] || continue
        if is_flavour "$(basename "$dir")" "$flavour"; then rm -rf "$dir"; fi
    done
    exec 9>&-
    kernel_dir=$cache/$package
}

# boot SECONDS QEMU-ARGUMENTS...: runs qemu, bounded, its serial console in
# $work/guest.log, and leaves the log without the console's \r in
# $work/guest.txt.
boot() {
    local seconds=$1 log=$work/guest.log
    shift
    say "booting the guest"
    timeout --kill-after=5 "$seconds" qemu-system-x86_64 -accel tcg "$@" </dev/null >"$log" 2>&1 &
    qemu_pid=$!
    local status=0
    wait "$qemu_pid" || status=$?
    qemu_pid=
    [ "$status" -ne 124 ] || say "the guest did not power off within $seconds s"
    tr -d '\r' <"$log" >"$work/guest.txt"
}

# The guest's E2E lines, and whether they say that every scenario passed.
judge() {
    local results
    results=$(grep -E '^E2E (PASS|FAIL|RESULT|NOTE) ' "$work/guest.txt" || :)
    [ -z "$results" ] || printf '%s\n' "$results"
    local result
    result=$(printf '%s\n' "$results" | sed -n 's/^E2E RESULT \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' | tail -n 1)
    if [ -z "$result" ]; then
        echo "$suite: no result line from the guest; the end of its log ($work/guest.txt):" >&2
        tail -n 40 "$work/guest.txt" >&2
        return 1
    fi
    local passed=${result% *} failed=${result#* }
    if [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ] || grep -q '^E2E FAIL ' <<<"$results"; then
        echo "$suite: FAILED (guest log: $work/guest.txt)" >&2
        return 1
    fi
    say "all $passed scenarios passed"
}
