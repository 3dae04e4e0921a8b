#!/usr/bin/env bash
# Lints manual pages with mandoc and with groff (as man and lintian render
# them): any warning fails.
#   tests/package/check-man-pages.sh PAGE...
set -euo pipefail
mandoc -T lint -W warning "$@"
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        exit 1
    fi
done
echo "${#@} manual pages without a warning"
