#!/usr/bin/env bash
# The Windows archive as a user gets it: made by the build's package target
# (CPack's ZIP generator), unpacked, its contents and its programs checked
# as Windows would load them, and, given a way to run them (cmake/wine-run),
# run under the Wine of their width: --version, and a plain start of each
# program on the emulated digitizer.
#
# usage: tests/windows/check-archive.sh BUILD-DIR NAME WIDTH OBJDUMP NOTICE [WINE-RUN]
#   NAME is the archive's name without .zip (korvane-0.1.0-win64), WIDTH
#   win32 or win64, OBJDUMP the build's objdump, NOTICE the notice file the
#   Debian package ships (packaging/copyright). Without WINE-RUN the
#   programs are not run; tests/windows/run-archive.sh runs them.
set -euo pipefail

[ $# -eq 5 ] || [ $# -eq 6 ] || {
    sed -n 's/^# usage: //p' "$0" >&2
    exit 2
}
build=$(realpath "$1")
name=$2
width=$3
objdump=$4
notice=$5
wine_run=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

failed=
fail() {
    echo "check-archive: $*" >&2
    failed=yes
}

# The one command a user runs, in the build folder as CPack's own target does.
rm -f "$build/$name.zip"
cmake --build "$build" --target package >"$build/package.log" 2>&1 || {
    cat "$build/package.log" >&2
    echo "check-archive: the package target failed" >&2
    exit 1
}
[ -f "$build/$name.zip" ] || { echo "check-archive: no $name.zip in $build" >&2; exit 1; }

work=$build/archive-check/$name
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$build/$name.zip")
contents=$(cd "$work" && find . -mindepth 1 | sort | tr '\n' ' ')
expected="./$name ./$name/README.txt ./$name/copyright.txt ./$name/korvane.exe ./$name/korvanew.exe "
[ "$contents" = "$expected" ] || fail "the archive holds: $contents; expected: $expected"
unpacked=$work/$name

# The texts, with Windows' line ends: every line ends in CR LF.
for text in README.txt copyright.txt; do
    [ -s "$unpacked/$text" ] || { fail "$text is missing or empty"; continue; }
    lines=$(grep -c '' "$unpacked/$text")
    crlf=$(grep -c $'\r$' "$unpacked/$text" || :)
    [ "$lines" = "$crlf" ] || fail "$text: $((lines - crlf)) of its $lines lines do not end in CR LF"
done
tr -d '\r' <"$unpacked/copyright.txt" | cmp -s - "$notice" || fail "copyright.txt is not the Debian package's notice"
# The readme names what a user looks for in it.
for topic in korvane.exe korvanew.exe 'korvanew.exe update' 'korvane.exe update' FW_Version.ini 'Exit statuses'; do
    grep -qF "$topic" "$unpacked/README.txt" || fail "README.txt does not mention $topic"
done

bash "$here/check-pe.sh" "$objdump" "$width" "$unpacked/korvane.exe" console || failed=yes
bash "$here/check-pe.sh" "$objdump" "$width" "$unpacked/korvanew.exe" windows || failed=yes

if [ -n "$wine_run" ]; then
    bash "$here/run-archive.sh" "$unpacked" "$work/runs" "$wine_run" || failed=yes
fi

[ -z "$failed" ] || exit 1
echo "check-archive: $name.zip: contents, texts and programs as expected${wine_run:+, and its programs ran}"
