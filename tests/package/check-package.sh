#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user
# would meet it: lintian, then an install into a throwaway root where
# `korvane --version` runs, `man korvane` renders, bash finds and runs the
# completion and the udev rule is in place; the maintainer scripts reload
# udev; and `cmake --install` honours DESTDIR and --prefix.
#   tests/package/check-package.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/package-test
rm -rf "$work"
mkdir -p "$work"

failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@" >"$work/last.log" 2>&1; then
        echo "PASS $what"
    else
        echo "FAIL $what"
        sed 's/^/    /' "$work/last.log"
        failures=$((failures + 1))
    fi
}

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/cpack/korvane_*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "package: ${deb##*/}"

check "control fields" bash -c '
    [ "$(dpkg-deb -f "$1" Package)" = korvane ] &&
    [ "$(dpkg-deb -f "$1" Architecture)" = "$(dpkg --print-architecture)" ] &&
    [ "$(dpkg-deb -f "$1" Section)" = admin ] &&
    dpkg-deb -f "$1" Depends | grep -q "libc6 (>= "' _ "$deb"
# No error and no warning; info tags are advice (hardening flags, strip
# options of the build) and are not kept out.
check "lintian" lintian --fail-on error,warning "$deb"

root=$work/root
export root source_dir
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
# Maintainer scripts run outside the root with DPKG_ROOT set, and leave the
# machine's udev alone; the throwaway root has no libc of its own.
dpkg_root=(dpkg --root="$root" --force-script-chrootless --force-not-root --force-depends)
check "dpkg -i into a throwaway root" "${dpkg_root[@]}" -i "$deb"

check "korvane --version runs from the installed path" bash -c '
    "$1/usr/bin/korvane" --version | grep -qx "korvane $2"' _ "$root" "$version"
check "korvane-uhid-emulator --help runs" "$root/usr/bin/korvane-uhid-emulator" --help
check "man korvane renders" bash -c '
    MANPAGER=cat man --warnings -M "$1/usr/share/man" korvane | grep -q "service the firmware of the Tarvo pen digitizer"' \
    _ "$root"
check "man 8 korvane-uhid-emulator renders" bash -c '
    MANPAGER=cat man --warnings -M "$1/usr/share/man" 8 korvane-uhid-emulator | grep -q "/dev/uhid"' _ "$root"
check "the udev rule is in place" cmp "$source_dir/udev/70-korvane.rules" "$root/usr/lib/udev/rules.d/70-korvane.rules"
check "the zsh completion is where zsh looks" bash -c '
    zsh -fc "[[ \${fpath[(r)/usr/share/zsh/vendor-completions]} != \"\" ]]" &&
    zsh -n "$1/usr/share/zsh/vendor-completions/_korvane"' _ "$root"

# bash-completion loads a command's completion on first use from the
# bash-completion/completions folder of each of XDG_DATA_DIRS.
check "bash finds the completion" env XDG_DATA_DIRS="$root/usr/share" bash -c '
    . /usr/share/bash-completion/bash_completion
    __load_completion korvane && complete -p korvane | grep -q "_korvane korvane"'
check "the completion offers commands, options, buttons and folders" env XDG_DATA_DIRS="$root/usr/share" \
    PATH="$root/usr/bin:$PATH" \
    HELP="$("$root/usr/bin/korvane" --help)" WORK="$work" bash -c '
    . /usr/share/bash-completion/bash_completion
    __load_completion korvane
    complete_words() {  # the candidates for the last of the words given
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        COMPREPLY=(); _korvane korvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort
    }
    set -ex
    [ "$(complete_words korvane "")" = "$(printf "%s\n" info list press update verify version)" ]
    # Every option and every button the help names, and nothing else.
    options=$(grep -oE -- "--[a-z]+" <<<"$HELP" | sort -u)
    [ "$(complete_words korvane --)" = "$(grep -vx -- --verify <<<"$options")" ]
    complete_words korvane update -- | grep -qx -- --verify
    buttons=$(awk "/^Buttons/ { on = 1; next } on && \$2 ~ /^[0-9]+\$/ { print \$1 }" <<<"$HELP" | sort)
    [ "$(complete_words korvane --instant press get-hid "")" = "$buttons" ]
    [ "$(complete_words korvane press get-)" = "$(printf "%s\n" get-feature get-fw-version get-hid)" ]
    mkdir -p "$WORK/folders/machine-a" && touch "$WORK/folders/machine-file"
    cd "$WORK/folders" && [ "$(complete_words korvane --emulate ma)" = machine-a ]'

zsh_complete() {  # what zsh shows for a command line and a Tab
    zsh -f "$source_dir/tests/package/zsh-complete.zsh" "$root/usr/share/zsh/vendor-completions" "$root/usr/bin" "$1"
}
export -f zsh_complete
check "zsh completes commands, options and buttons" bash -c '
    set -ex
    grep -q "^update  *-- " <<<"$(zsh_complete "korvane ")"
    grep -q "^--device  *-- " <<<"$(zsh_complete "korvane --")"
    grep -q "get-fw-version" <<<"$(zsh_complete "korvane --instant press get-hid ")"
    grep -q "korvane press get-hid $" <<<"$(zsh_complete "korvane press get-h")"'

check "postinst reloads udev and triggers hidraw" bash -c '
    mkdir -p "$1/fakebin" && printf "#!/bin/sh\necho \"\$*\" >>\"%s\"\n" "$1/udevadm.log" >"$1/fakebin/udevadm"
    chmod +x "$1/fakebin/udevadm" && rm -f "$1/udevadm.log"
    PATH="$1/fakebin:$PATH" DPKG_ROOT= sh "$2/packaging/postinst" configure
    printf "control --reload\ntrigger --subsystem-match=hidraw --action=change\n" | cmp - "$1/udevadm.log"
    rm "$1/udevadm.log"
    PATH="$1/fakebin:$PATH" DPKG_ROOT=/elsewhere sh "$2/packaging/postinst" configure
    [ ! -e "$1/udevadm.log" ]' _ "$work" "$source_dir"
check "dpkg -r removes it again" bash -c '
    "${@:2}" -r korvane && [ ! -e "$1/usr/bin/korvane" ] && [ ! -e "$1/usr/lib/udev/rules.d/70-korvane.rules" ]' \
    _ "$root" "${dpkg_root[@]}"

destdir=$work/destdir
check "cmake --install honours DESTDIR and --prefix" bash -c '
    DESTDIR="$1" cmake --install "$2" --prefix /opt/korvane >/dev/null &&
    for file in bin/korvane bin/korvane-uhid-emulator lib/udev/rules.d/70-korvane.rules \
                share/man/man1/korvane.1.gz share/man/man8/korvane-uhid-emulator.8.gz \
                share/bash-completion/completions/korvane share/zsh/vendor-completions/_korvane; do
        [ -e "$1/opt/korvane/$file" ] || { echo "missing $file"; exit 1; }
    done' _ "$destdir" "$build"

echo "PACKAGE RESULT: $failures failed"
[ "$failures" -eq 0 ]
