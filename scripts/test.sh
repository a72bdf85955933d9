#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Builds and runs every test of every stage: each preset that the build
# matrix (CMakePresets.json's "quarvel.dev/matrix" blocks, read through
# scripts/matrix.py) lists, Linux native, sanitized, static, cross-built
# (under qemu-user where the CPU is another) and on musl, the Windows DLLs
# under Wine, the release command (run twice and compared, and its tarball
# built as a Debian maintainer builds it), Debian 11 and Debian 13 in roots
# of their own, and the lint command.
# Run as root, it first installs what is missing from Debian's packages.
#
#   scripts/test.sh                 every stage
#   scripts/test.sh release win32   only these presets (debian11, debian13 and
#                                   lint are stages of this script's own, not
#                                   presets)
#   scripts/test.sh -j N ...        N jobs at most for the builds and for
#                                   ctest (default: CMAKE_BUILD_PARALLEL_LEVEL
#                                   for the builds and CTEST_PARALLEL_LEVEL for
#                                   ctest when set, else every CPU for the
#                                   builds and the test preset's jobs)
#   scripts/test.sh --partial ...   (or QUARVEL_PARTIAL=1) run what the
#                                   tools at hand allow, and pass without the
#                                   rest
#
# No configure reaches the network unless asked: the test command asks for
# what the matrix's "test_cache" names (the Node example's koffi, from npm).
#
# It ends with the tests that were skipped, each with its reason, the tools
# that were missing, and one line that CI reads:
#   total: N passed, N failed, N skipped
# A missing tool fails the run, unless a partial run was asked for: then a
# stage it stops counts as skipped (the tests it stops are skips already).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

usage="usage: scripts/test.sh [--partial] [-j N] [preset or stage...]"
partial=false
[ "${QUARVEL_PARTIAL:-0}" = 1 ] && partial=true
jobs_asked=
presets=()
while [ $# -gt 0 ]; do
    case $1 in
        --partial) partial=true ;;
        -j | --jobs)
            jobs_asked=${2:-none}
            [ $# -ge 2 ] && shift
            ;;
        -j* | --jobs=*) jobs_asked=${1#-j} jobs_asked=${jobs_asked#--jobs=} ;;
        -*)
            echo "unknown option: $1 ($usage)" >&2
            exit 2
            ;;
        *) presets+=("$1") ;;
    esac
    shift
done
if [ -n "$jobs_asked" ] && ! [[ $jobs_asked =~ ^[1-9][0-9]*$ ]]; then
    echo "-j wants a number of jobs, not '$jobs_asked' ($usage)" >&2
    exit 2
fi
matrix() {
    python3 scripts/matrix.py "$@"
}
# The stages in the matrix's order; a preset that runs another build's
# programs (an MSVC-dialect one, the mingw-w64 build's) gets that build
# first.
mapfile -t presets < <(matrix order "${presets[@]}")
if [ ${#presets[@]} -eq 0 ]; then
    echo "no stages to run ($usage)" >&2
    exit 2
fi

# --- What each stage needs --------------------------------------------------
# One line a Debian package, from the matrix: the package, the commands it
# brings (or files, when they start with /), and for each group of stages
# that needs it what its lack means, as "stages=everything" (the stage
# cannot run at all) or "stages=tests" (the stage runs, and its tests that
# need the package say so: they skip, naming it), groups parted by ";".
# Which tests exist is the builds' business: they register every test
# whatever is installed. The run installs the packages whose tools the
# asked-for stages lack; one that still lacks fails the run, unless a
# partial run was asked for.
mapfile -t tool_table < <(matrix tool-table)

have_tool() {
    case $1 in
        /*) [ -e "$1" ] ;;
        *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}

# Prints "lack|tool|package" for each tool that the stage lacks, where lack
# is "everything" or "tests".
lacking_tools() {
    local stage=$1 entry package tools needs groups group stages lack tool
    for entry in "${tool_table[@]}"; do
        IFS='|' read -r package tools needs <<<"$entry"
        IFS=';' read -ra groups <<<"$needs"
        for group in "${groups[@]}"; do
            stages=${group%%=*} lack=${group#*=}
            [[ " $stages " == *" $stage "* ]] || continue
            for tool in $tools; do
                have_tool "$tool" || echo "$lack|$tool|$package"
            done
        done
    done
}

install_missing() {
    local stage lack tool package
    local -A missing=()
    for stage in "${presets[@]}"; do
        while IFS='|' read -r lack tool package; do
            [ -n "$package" ] && missing[$package]=1
        done < <(lacking_tools "$stage")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local packages
    mapfile -t packages < <(printf '%s\n' "${!missing[@]}" | sort)
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages (install them, or run as root): ${packages[*]}" >&2
        return 0
    fi
    echo "installing: ${packages[*]}"
    if [[ " ${packages[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    local log
    log=$(mktemp)
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${packages[@]}"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

install_missing || { echo "package installation failed" >&2; exit 1; }

# --- Counting ----------------------------------------------------------------
# The builds' jobs, and the most that ctest runs at once (a test preset's
# own jobs are the most its suite takes).
build_jobs=${jobs_asked:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}}
test_jobs=${jobs_asked:-${CTEST_PARALLEL_LEVEL:-}}
export CMAKE_BUILD_PARALLEL_LEVEL=$build_jobs
[ -n "$test_jobs" ] && export CTEST_PARALLEL_LEVEL=$test_jobs
total_passed=0
total_failed=0
total_skipped=0
failed_stages=()
skipped=()
not_run=()
blocked_stages=0

# tally STAGE RESULTS STATUS: adds the tests of CTest's record of a run
# (scripts/ctest_results.py reads it) to the totals, and lists the skipped
# ones with their reasons.
tally() {
    local stage=$1 results=$2 status=$3 failed_before=$total_failed result name reason
    while IFS=$'\t' read -r result name reason; do
        case $result in
            passed) total_passed=$((total_passed + 1)) ;;
            skipped)
                total_skipped=$((total_skipped + 1))
                skipped+=("$stage: $name: $reason")
                ;;
            *) total_failed=$((total_failed + 1)) ;;
        esac
    done < <([ -s "$results" ] && python3 scripts/ctest_results.py "$results")
    # A ctest that failed with no failing test (no tests found, say, or no
    # record written).
    if [ "$status" -ne 0 ] && [ "$total_failed" -eq "$failed_before" ]; then
        total_failed=$((total_failed + 1))
    fi
}

# What a passed or a skipped test printed is kept whole in CTest's record,
# for the skips' reasons (by default it keeps 1 KB of it).
output_sizes=(--test-output-size-passed 1048576 --test-output-size-failed 1048576)

# --- The stages --------------------------------------------------------------
run_preset() {
    local preset=$1 log results status cache ctest_jobs=()
    log=$(mktemp)
    results=$PWD/build/$preset/results.xml
    rm -f "$results"
    mapfile -t cache < <(matrix test-cache "$preset")
    [ -n "$test_jobs" ] && ctest_jobs=(-j "$(matrix test-jobs "$preset" "$test_jobs")")
    if cmake --preset "$preset" "${cache[@]}" >"$log" 2>&1 &&
        cmake --build --preset "$preset" -j "$build_jobs" >>"$log" 2>&1; then
        ctest --preset "$preset" "${ctest_jobs[@]}" --output-junit "$results" "${output_sizes[@]}"
        status=$?
        tally "$preset" "$results" "$status"
    else
        cat "$log"
        echo "$preset: configure or build failed"
        status=1
        total_failed=$((total_failed + 1))
    fi
    rm -f "$log"
    return "$status"
}

run_debian() {
    local stage=$1 results status
    results=$(mktemp)
    scripts/debian_stage.sh "$stage" "$results"
    status=$?
    tally "$stage" "$results" "$status"
    rm -f "$results"
    return "$status"
}

# The lint command counts as one check.
run_lint() {
    if bash scripts/lint.sh; then
        total_passed=$((total_passed + 1))
        return 0
    fi
    total_failed=$((total_failed + 1))
    return 1
}

for stage in "${presets[@]}"; do
    echo
    echo "=== $stage ==="
    if [[ " debian11 debian13 " == *" $stage "* ]] && [ "$(id -u)" -ne 0 ]; then
        reason="making the root (debootstrap), chroot and mounting /proc need root"
        echo "$stage: skipped: $reason"
        total_skipped=$((total_skipped + 1))
        skipped+=("$stage: the whole stage: $reason")
        continue
    fi
    stage_blocked=false
    while IFS='|' read -r lack tool package; do
        [ -n "$lack" ] || continue
        what="the tests that need it (they skip)"
        if [ "$lack" = everything ]; then
            what="the whole stage"
            stage_blocked=true
        fi
        echo "$stage: cannot run $what: $tool not found (Debian package $package)"
        not_run+=("$stage: $what: $tool not found (Debian package $package)")
    done < <(lacking_tools "$stage")
    if $stage_blocked; then
        blocked_stages=$((blocked_stages + 1))
        continue
    fi
    case $stage in
        debian11 | debian13) run_debian "$stage" ;;
        lint) run_lint ;;
        *) run_preset "$stage" ;;
    esac || failed_stages+=("$stage")
done

echo
if [ ${#skipped[@]} -gt 0 ] || { $partial && [ ${#not_run[@]} -gt 0 ]; }; then
    echo "skipped:"
    for line in "${skipped[@]}"; do
        echo "  $line"
    done
fi
if [ ${#not_run[@]} -gt 0 ]; then
    if $partial; then
        for line in "${not_run[@]}"; do
            echo "  $line (a partial run)"
        done
        # (The tests that skip for want of a tool are counted already.)
        total_skipped=$((total_skipped + blocked_stages))
    else
        echo "could not run, for want of tools (install them, run as root, or ask for a partial run with --partial or QUARVEL_PARTIAL=1):"
        for line in "${not_run[@]}"; do
            echo "  $line"
            failed_stages+=("${line%%:*}")
        done
        total_failed=$((total_failed + ${#not_run[@]}))
    fi
fi
if [ ${#failed_stages[@]} -gt 0 ]; then
    declare -A named=()
    failing=()
    for stage in "${failed_stages[@]}"; do
        [ -n "${named[$stage]:-}" ] || failing+=("$stage")
        named[$stage]=1
    done
    echo "failing configurations: ${failing[*]}"
fi
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ ${#failed_stages[@]} -eq 0 ]
