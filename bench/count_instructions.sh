#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# count_instructions.sh BENCH_BINARY [STARTS [MAX_EXTRA]]
# Counts with callgrind the instructions of quarvel_StartThread and of a raw
# detached pthread_create with the same request, over STARTS starts each
# (default 1000; warm-up starts are not counted), and prints them as a
# table. With MAX_EXTRA, exits 1 when the library's start costs more than
# that many instructions above the raw one. Exits 77 when valgrind is
# missing.
set -euo pipefail
bench=$1
starts=${2:-1000}
max_extra=${3:-}

if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
    echo "SKIPPED: valgrind not found (Debian package valgrind)"
    exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" \
    --collect-atstart=no --toggle-collect='*counted_starts*' \
    "$bench" --instructions "$starts" >/dev/null 2>&1
# Call counts include the uncounted warm-up starts: divide by $starts.
# Each function's inclusive count from the list of functions, which needs
# no source files: a packager's build names them by paths that lead nowhere
# from here (-ffile-prefix-map).
callgrind_annotate --inclusive=yes --auto=no "$out" 2>/dev/null | awk -v n="$starts" -v max="$max_extra" '
    lib == "" && /^ *[0-9,]+ \([ 0-9.]+%\) +[^ ]*:quarvel_StartThread( |$)/ { gsub(",", "", $1); lib = $1 }
    raw == "" && /^ *[0-9,]+ \([ 0-9.]+%\) +[^ ]*:quarvel_bench::raw_pthread_start\(/ { gsub(",", "", $1); raw = $1 }
    END {
        if (lib == "" || raw == "") {
            print "callgrind counted no starts"
            exit 2
        }
        extra = (lib - raw) / n
        printf "| start | instructions per start |\n|---|---:|\n"
        printf "| quarvel_StartThread | %.1f |\n| raw pthread_create, same stack | %.1f |\n", lib / n, raw / n
        printf "\nquarvel / raw: %.4f (%+.2f%%, %+.1f instructions), over %d starts each\n", lib / raw, (lib / raw - 1) * 100, extra, n
        if (max != "" && extra > max) {
            printf "the library'\''s start costs %.1f instructions above the raw thread start, more than %s\n", extra, max
            exit 1
        }
    }'
