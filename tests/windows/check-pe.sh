#!/usr/bin/env bash
# A Windows program as Windows 7 would load it, read from its PE headers
# with the build's objdump: its machine (i386 for win32, AMD64 for win64),
# its subsystem (console or windows), a subsystem version Windows 7
# accepts (6.1 at most), imports from Windows 7's own DLLs only (no
# runtime DLL of the compiler's, no API set of a later Windows), and the
# resources every program of ours carries: its manifest and its version.
#
# usage: tests/windows/check-pe.sh OBJDUMP WIDTH PROGRAM SUBSYSTEM
set -euo pipefail

[ $# -eq 4 ] || {
    sed -n 's/^# usage: //p' "$0" >&2
    exit 2
}
objdump=$1
width=$2
program=$3
subsystem=$4
name=$(basename "$program")

# The DLLs of a Windows 7 installation that a program of ours may import.
windows7_dlls=" advapi32.dll cfgmgr32.dll comctl32.dll gdi32.dll hid.dll kernel32.dll msvcrt.dll ole32.dll
    setupapi.dll shell32.dll user32.dll version.dll "

headers=$("$objdump" -p "$program") || { echo "check-pe: $name: objdump cannot read it" >&2; exit 1; }
failed=
fail() {
    echo "check-pe: $name: $*" >&2
    failed=yes
}
field() {  # NAME: the value of a header field
    awk -v name="$1" '$1 == name { print $2; exit }' <<<"$headers"
}

case $width in
    win32) format=pei-i386 magic=010b ;;
    win64) format=pei-x86-64 magic=020b ;;
    *) echo "check-pe: no width '$width'" >&2; exit 2 ;;
esac
grep -q "file format $format\$" <<<"$headers" || fail "not a $format program: $(grep -m1 'file format' <<<"$headers")"
[ "$(field Magic)" = "$magic" ] || fail "its optional header's magic is $(field Magic), not $magic"

case $subsystem in
    console) code=00000003 ;;
    windows) code=00000002 ;;
    *) echo "check-pe: no subsystem '$subsystem'" >&2; exit 2 ;;
esac
[ "$(field Subsystem)" = "$code" ] || fail "its subsystem is $(field Subsystem), not $subsystem ($code)"
version=$(($(field MajorSubsystemVersion) * 100 + $(field MinorSubsystemVersion)))
[ "$version" -le 601 ] || fail "its subsystem version $(field MajorSubsystemVersion).$(field MinorSubsystemVersion) is past Windows 7's 6.1"

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || fail "it imports nothing"
for dll in $dlls; do
    [[ $windows7_dlls == *" $dll "* ]] || fail "it imports $dll, which Windows 7 does not have"
done

# The resource types at the top of its resource directory: 16 the version,
# 24 the manifest.
types=$(sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' <<<"$headers" | tr '\n' ' ')
[[ " $types" == *" 10 "* ]] || fail "it has no version resource (its resource types: ${types:-none})"
[[ " $types" == *" 18 "* ]] || fail "it has no manifest (its resource types: ${types:-none})"

[ -z "$failed" ] || exit 1
echo "check-pe: $name: $format, $subsystem, imports $(echo $dlls | tr ' ' ','), manifest and version resource"
