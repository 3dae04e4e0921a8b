# The host's side of the kernel suites (run-e2e.sh, and the Wine suite in
# tests/kernel-wine/): packages, the Debian kernel they boot, the guests'
# qemu runs, the scenarios picked and the verdict. Sourced by bash with
# `set -euo pipefail`; the sourcing script sets $suite (the name its
# messages begin with) first, and $cache and $work before it boots.

started=$SECONDS
say() { echo "$suite: [$((SECONDS - started)) s] $*" >&2; }
die() {
    echo "$suite: $*" >&2
    exit 1
}
usage_error() {
    echo "$suite: $*" >&2
    exit 2
}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

guest_pids=()
cleanup() {
    local pid
    for pid in "${guest_pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            # timeout passes the signal on to qemu.
            kill -TERM "$pid" 2>/dev/null || :
            wait "$pid" 2>/dev/null || :
        fi
    done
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
# .ko files, into $cache/PACKAGE, once. The two suites share a kernel but
# not all their modules: one that needs a module the cached kernel lacks
# fetches the package again and adds it, leaving in place every file the
# other suite may be using.
fetch_kernel() {
    local package=$1 dir=$cache/$1 module wanted=()
    shift
    for module in "$@"; do [ -f "$dir/complete" ] && [ -f "$dir/$module.ko" ] || wanted+=("$module"); done
    [ ${#wanted[@]} -gt 0 ] || return 0
    say "fetching $package"
    local tmp
    tmp=$(mktemp -d "$cache/fetch.XXXXXX")
    # apt downloads as _apt when it may write the folder, else warns.
    if [ "$(id -u)" -eq 0 ] && getent passwd _apt >/dev/null; then chown _apt "$tmp"; fi
    (cd "$tmp" && apt-get download -q "$package" >/dev/null 2>"$tmp/download.log") ||
        { cat "$tmp/download.log" >&2; rm -rf "$tmp"; die "cannot download $package"; }
    mkdir "$tmp/x"
    local patterns=('*/boot/vmlinuz-*')
    for module in "${wanted[@]}"; do patterns+=("*/kernel/*/$module.ko*"); done
    dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp/x" --wildcards "${patterns[@]}"
    if [ ! -f "$dir/complete" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        mv "$(find "$tmp/x" -path '*/boot/vmlinuz-*' | head -n 1)" "$dir/vmlinuz"
    fi
    local file
    for module in "${wanted[@]}"; do
        file=$(find "$tmp/x" -name "$module.ko*" | head -n 1)
        [ -n "$file" ] || die "$package has no $module module"
        case "$file" in
            *.ko) mv "$file" "$tmp/$module.ko" ;;
            *.ko.xz) xz -dc "$file" >"$tmp/$module.ko" ;;
            *.ko.zst) zstd -qdc "$file" >"$tmp/$module.ko" ;;
            *.ko.gz) gzip -dc "$file" >"$tmp/$module.ko" ;;
            *) die "cannot unpack $file" ;;
        esac
        # Whole or not at all: a module in the folder counts as fetched.
        mv "$tmp/$module.ko" "$dir/$module.ko"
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

# The scenarios a suite's scenarios.sh lists, as "NAME WHO" lines: the
# lines of its SCENARIOS='...' list.
listed_scenarios() {  # SCENARIOS-FILE
    awk -v quote="'" '/^SCENARIOS=/ { inside = 1; next } inside && index($0, quote) == 1 { exit }
        inside && NF == 2 { print $1, $2 }' "$1"
}

# parse_scenario_options SCENARIOS-FILE ARG...: takes the suite's options
# from the front of its command line: --list prints every scenario as
# NAME/WHO (the name of its result line), one a line, and exits; each
# --scenario NAME[/WHO] picks the scenarios of that name (as WHO only, when
# given). Sets $selected (the "NAME WHO" lines to run, all of them when
# none was picked) and $options_taken (how many arguments were options).
parse_scenario_options() {
    local file=$1 all picked=() name
    shift
    all=$(listed_scenarios "$file")
    [ -n "$all" ] || die "no scenarios listed in $file"
    options_taken=0
    while [ $# -gt 0 ]; do
        case $1 in
            --list)
                sed 's| |/|' <<<"$all"
                exit 0
                ;;
            --scenario)
                [ $# -ge 2 ] || usage_error "--scenario needs a name (--list shows them)"
                picked+=("$2")
                shift 2
                options_taken=$((options_taken + 2))
                ;;
            --scenario=*)
                picked+=("${1#--scenario=}")
                shift
                options_taken=$((options_taken + 1))
                ;;
            --) options_taken=$((options_taken + 1)); break ;;
            -*) usage_error "no option $1 (usage: see the top of $0)" ;;
            *) break ;;
        esac
    done
    if [ ${#picked[@]} -eq 0 ]; then
        selected=$all
        return 0
    fi
    selected=
    local line matched
    for name in "${picked[@]}"; do
        matched=$(awk -v want="$name" '$1 == want || $1 "/" $2 == want' <<<"$all")
        [ -n "$matched" ] || usage_error "no scenario named '$name' (--list shows them)"
        while IFS= read -r line; do
            grep -qxF -e "$line" <<<"$selected" || selected+="$line"$'\n'
        done <<<"$matched"
    done
    selected=${selected%$'\n'}
}

# How many guests share a suite's scenarios, each running every COUNT-th of
# them. Each guest has one virtual CPU: under software emulation a guest's
# second CPU, descheduled on a busy host while it holds a lock the first
# waits for, made the Wine suite's scenarios five times slower, where one
# CPU made them two and a half. Two guests of one CPU each use a 2-core
# machine as well as one of two, and degrade as gently as one of one.
guest_count=${KORVANE_E2E_GUESTS:-2}
[[ $guest_count =~ ^[1-9]$ ]] || die "KORVANE_E2E_GUESTS must be a number from 1 to 9, not '$guest_count'"

# A guest for each scenario at most: one with none would boot for nothing.
fit_guests_to_scenarios() {
    local count
    count=$(grep -c . <<<"$selected")
    [ "$guest_count" -le "$count" ] || guest_count=$count
}

# What every guest's kernel command line holds. The kernel's boot-time
# check that the timer ticks, a short busy wait, failed under software
# emulation on a busy host ("IO-APIC + timer doesn't work!", a panic at
# once): qemu's timer is known to work.
guest_kernel_options="console=ttyS0 quiet panic=-1 no_timer_check"

# boot_guests SECONDS: boots $guest_count guests at once, each bounded by
# SECONDS, and waits for them all. Guest N (from 1) runs qemu with the
# arguments the suite's guest_arguments N leaves in the array $arguments;
# its serial console goes to $work/guest.N.log, left without the console's
# \r in $work/guest.N.txt. The guest learns its share of the scenarios from
# "korvane.guest=N/COUNT" on its kernel command line.
boot_guests() {
    local seconds=$1 n
    say "booting $guest_count guest(s)"
    for ((n = 1; n <= guest_count; n++)); do
        guest_arguments "$n"
        timeout --kill-after=5 "$seconds" qemu-system-x86_64 -accel tcg "${arguments[@]}" \
            </dev/null >"$work/guest.$n.log" 2>&1 &
        guest_pids+=($!)
    done
    local status
    for ((n = 1; n <= guest_count; n++)); do
        status=0
        wait "${guest_pids[n - 1]}" || status=$?
        [ "$status" -ne 124 ] || say "guest $n did not power off within $seconds s"
        tr -d '\r' <"$work/guest.$n.log" >"$work/guest.$n.txt"
    done
    guest_pids=()
}

# The guests' E2E lines, and whether they say that every scenario passed:
# each guest must end with its result line, and no scenario may fail.
judge() {
    local n results result passed=0 failed=0 ok=yes
    for ((n = 1; n <= guest_count; n++)); do
        results=$(grep -E '^E2E (PASS|FAIL|RESULT|NOTE) ' "$work/guest.$n.txt" || :)
        [ -z "$results" ] || printf '%s\n' "$results"
        result=$(printf '%s\n' "$results" | sed -n 's/^E2E RESULT \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' | tail -n 1)
        if [ -z "$result" ]; then
            echo "$suite: no result line from guest $n; the end of its log ($work/guest.$n.txt):" >&2
            tail -n 40 "$work/guest.$n.txt" >&2
            ok=
            continue
        fi
        passed=$((passed + ${result% *}))
        failed=$((failed + ${result#* }))
        if grep -q '^E2E FAIL ' <<<"$results"; then ok=; fi
    done
    if [ -z "$ok" ] || [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ]; then
        echo "$suite: FAILED (guests' logs: $work/guest.N.txt)" >&2
        return 1
    fi
    say "all $passed scenarios passed"
}
