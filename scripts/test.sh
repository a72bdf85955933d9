#!/usr/bin/env bash
# Builds and runs every test: Linux (with memcheck), AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, and the 32-bit and 64-bit
# Windows DLLs (mingw-w64, and clang-cl with lld-link) under Wine. Run as
# root, it first installs what is missing from Debian's packages.
#
#   scripts/test.sh                 every configuration
#   scripts/test.sh release win32   only these presets
set -uo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
# The MSVC-dialect presets come after the mingw-w64 ones: they run those
# builds' test programs against their DLLs, in those builds' Wine prefixes.
[ ${#presets[@]} -gt 0 ] || presets=(release asan tsan win32 win64 win32-msvc win64-msvc)

needs_windows=false
for preset in "${presets[@]}"; do
    case $preset in win*) needs_windows=true ;; esac
done

install_missing() {
    local packages=(cmake make g++ googletest libbenchmark-dev valgrind strace pkgconf)
    # ABI comparison, Debian packages and their check, manual page lint.
    packages+=(abigail-tools dpkg-dev file lintian mandoc)
    if $needs_windows; then
        packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)
        # llvm-dlltool for quarvel.lib; clang-cl, lld-link, llvm-rc and Wine's
        # Windows headers for the MSVC-dialect builds.
        packages+=(llvm-14 lld-14 clang-tools-14 libwine-dev)
    fi
    local missing=()
    for package in "${packages[@]}"; do
        # A removed package can linger as "config-files": only "installed" counts.
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages (install them, or run as root): ${missing[*]}" >&2
        return 0
    fi
    echo "installing: ${missing[*]}"
    if $needs_windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    local log
    log=$(mktemp)
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

install_missing || { echo "package installation failed" >&2; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
total_passed=0
total_failed=0
failed_presets=()

for preset in "${presets[@]}"; do
    echo
    echo "=== $preset ==="
    log=$(mktemp)
    if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
        ctest --preset "$preset" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
    else
        cat "$log"
        echo "$preset: configure or build failed"
        status=1
    fi
    summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$summary" ]; then
        failed=$(echo "$summary" | awk '{print $1}')
        all=$(echo "$summary" | awk '{print $6}')
        total_passed=$((total_passed + all - failed))
        total_failed=$((total_failed + failed))
    fi
    if [ "$status" -ne 0 ]; then
        failed_presets+=("$preset")
        [ -n "$summary" ] || total_failed=$((total_failed + 1))
    fi
    rm -f "$log"
done

echo
if [ ${#failed_presets[@]} -gt 0 ]; then
    echo "failing configurations: ${failed_presets[*]}"
fi
echo "total: $total_passed passed, $total_failed failed"
[ ${#failed_presets[@]} -eq 0 ]
