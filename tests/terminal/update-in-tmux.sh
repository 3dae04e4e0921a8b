#!/usr/bin/env bash
# What an update leaves in a real terminal: korvane runs in tmux panes of
# several widths, and the rows it left (scrollback included) are counted.
# One device: its closing lines and one line of progress, at 100%. Four
# devices under --all: one block of four lines, then the table, every row
# shorter than the width.
#
# usage: tests/terminal/update-in-tmux.sh KORVANE
set -euo pipefail
korvane=$(realpath "$1")
work=$(mktemp -d)
runs=0
socket=
trap '[ -z "$socket" ] || tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run WIDTH COMMAND...: runs it in a fresh pane of WIDTH columns and leaves
# every row the pane holds in $work/rows, with the exit status last.
run() {
    local width=$1
    shift
    # A server of its own for each run: one that is still ending would not
    # take a new session.
    [ -z "$socket" ] || tmux -S "$socket" kill-server 2>/dev/null || true
    runs=$((runs + 1))
    socket=$work/tmux.$runs
    tmux -S "$socket" -f /dev/null new-session -d -x "$width" -y 24 -c "$work" \
        "$* ; echo \"exit \$?\" ; sleep 600"
    tmux -S "$socket" set-option -g history-limit 100000 >/dev/null
    # Waits for the run's end, as long as it takes within a generous limit.
    local waited=0
    until tmux -S "$socket" capture-pane -p -S - -E - | grep -q '^exit [0-9]*$'; do
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt 1500 ] || { fail "no end of '$*' within 300 s"; break; }
    done
    tmux -S "$socket" capture-pane -p -S - -E - | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/rows"
}

# The rows up to the exit status line.
rows() { sed '/^exit [0-9]*$/,$d' "$work/rows"; }

for width in 60 80; do
    rm -rf "$work/one"
    run "$width" "$korvane" --emulate "$work/one" --instant update --verify
    grep -qx 'exit 0' "$work/rows" || fail "update --verify at $width columns: $(cat "$work/rows")"
    # The closing lines, as the terminal wraps any printed line, and the
    # one progress line between them.
    closing1='Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted. Next: korvane verify checks its flash.'
    closing2='Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.'
    expected=$(( (${#closing1} + width - 1) / width + 1 + (${#closing2} + width - 1) / width ))
    left=$(rows | wc -l)
    [ "$left" -eq "$expected" ] || fail "update --verify at $width columns left $left rows, not $expected:
$(rows)"
    rows | grep -q '^100% ' || fail "no progress line at 100% at $width columns:
$(rows)"
    echo "update --verify at $width columns: $left rows"
done

conf=
for i in 0 1 2 3; do
    conf+=$(printf '[device]\nindex = %d\npath = emu/slot%d/tarv\nmodel = tarvo\nstate = d%d\n' "$i" "$i" "$i")$'\n'
done
for width in 60 80 120; do
    rm -rf "$work/bench" && mkdir "$work/bench" && printf '%s' "$conf" >"$work/bench/devices.conf"
    run "$width" "$korvane" --emulate "$work/bench" --instant update --all
    grep -qx 'exit 0' "$work/rows" || fail "update --all at $width columns: $(cat "$work/rows")"
    block=$(rows | grep -c '^emu/slot[0-3] .*100%' || true)
    [ "$block" -eq 4 ] || fail "update --all at $width columns: $block device lines at 100%, not 4:
$(rows)"
    [ "$(rows | sed -n 5p | cut -c1-6)" = device ] || fail "update --all at $width columns: no table below the block:
$(rows)"
    long=$(rows | awk -v w="$width" 'length($0) >= w' | wc -l)
    [ "$long" -eq 0 ] || fail "update --all at $width columns: $long rows as wide as the terminal:
$(rows)"
    echo "update --all of 4 at $width columns: $(rows | wc -l) rows, every one narrower"
done
[ "$failures" -eq 0 ]
