#!/usr/bin/env bash
# The programs of an unpacked Windows archive, run as a user first runs
# them: korvane.exe --version, then a plain start of korvane.exe and of
# korvanew.exe on the emulated digitizer (a new machine folder), each of
# which writes FW_Version.ini in its working folder, prints nothing and
# ends with status 0 (korvanew.exe showing no box: one would wait for OK).
#
# usage: tests/windows/run-archive.sh UNPACKED-DIR WORK-DIR RUNNER...
#   The runs' working folders are made anew in WORK-DIR. RUNNER runs a
#   Windows program with its arguments under the Wine of the programs'
#   width (cmake/wine-run, with WORK-DIR in a folder of the build's).
set -euo pipefail

[ $# -ge 3 ] || {
    sed -n 's/^# usage: //p' "$0" >&2
    exit 2
}
unpacked=$(realpath "$1")
work=$(realpath -m "$2")
shift 2
runner=("$@")
# A box left open would hold the run until Wine is stopped.
export KORVANE_WINE_TIMEOUT=${KORVANE_WINE_TIMEOUT:-120}

failed=
fail() {
    echo "run-archive: $*" >&2
    failed=yes
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"
status=0
"${runner[@]}" "$unpacked/korvane.exe" --version >version.out 2>version.err || status=$?
[ "$status" = 0 ] || fail "korvane.exe --version ended with status $status: $(head -c 300 version.err)"
head -n 1 version.out | tr -d '\r' | grep -qE '^korvane [0-9]+\.[0-9]+\.[0-9]+$' ||
    fail "korvane.exe --version printed: $(head -c 300 version.out)"

for program in korvane.exe korvanew.exe; do
    mkdir "$program"
    status=0
    (cd "$program" && "${runner[@]}" "$unpacked/$program" --emulate machine >out 2>err) || status=$?
    [ "$status" = 0 ] || fail "$program's plain start ended with status $status: $(head -c 300 "$program/err")"
    [ ! -s "$program/out" ] || fail "$program's plain start printed: $(head -c 300 "$program/out")"
    printf 'FW Ver. 0x2307 ' | cmp -s - "$program/FW_Version.ini" ||
        fail "$program's plain start left FW_Version.ini: $(head -c 100 "$program/FW_Version.ini" 2>/dev/null || echo missing)"
done

[ -z "$failed" ] || exit 1
echo "run-archive: korvane.exe --version and both programs' plain start on the emulated digitizer"
