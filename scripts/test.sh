#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Builds and runs every test: Linux (with memcheck), Debian 11 and Debian 13
# in roots of their own, Linux with clang, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, the 32-bit and 64-bit Windows
# DLLs (mingw-w64, and clang-cl with lld-link) under Wine, Linux i386,
# arm64, armhf, armel, s390x, ppc64el, riscv64, mips64el and mipsel
# (cross-built; all but i386 under qemu-user), Linux on musl, the static
# library, the release command (run twice and compared, and its tarball
# built as a Debian maintainer builds it), and the lint command.
# Run as root, it first installs what is missing from Debian's packages.
#
#   scripts/test.sh                 every configuration
#   scripts/test.sh release win32   only these presets (debian11, debian13 and
#                                   lint are stages of this script's own, not
#                                   presets)
#   scripts/test.sh --partial ...   (or QUARVEL_PARTIAL=1) run what the
#                                   tools at hand allow, and pass without the
#                                   rest
#
# It ends with the tests that were skipped, each with its reason, the tools
# that were missing, and one line that CI reads:
#   total: N passed, N failed, N skipped
# A missing tool fails the run, unless a partial run was asked for: then a
# stage it stops counts as skipped (the tests it stops are skips already).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

partial=false
[ "${QUARVEL_PARTIAL:-0}" = 1 ] && partial=true
presets=()
for argument in "$@"; do
    case $argument in
        --partial) partial=true ;;
        -*)
            echo "unknown option: $argument (usage: scripts/test.sh [--partial] [preset or stage...])" >&2
            exit 2
            ;;
        *) presets+=("$argument") ;;
    esac
done
# The MSVC-dialect presets come after the mingw-w64 ones: they run those
# builds' test programs against their DLLs, in those builds' Wine prefixes.
# The lint stage comes last.
if [ ${#presets[@]} -eq 0 ]; then
    presets=(
        release
        linux-static
        debian11
        debian13
        linux-clang
        asan
        tsan
        win32
        win64
        win32-msvc
        win64-msvc
        release-check
        linux-i386
        linux-arm64
        linux-armhf
        linux-armel
        linux-s390x
        linux-ppc64el
        linux-riscv64
        linux-mips64el
        linux-mipsel
        linux-musl
        lint
    )
fi

# An MSVC-dialect preset asked for without the mingw-w64 one of its
# architecture before it gets that one first: it runs that build's programs.
with_mingw=()
for preset in "${presets[@]}"; do
    case $preset in
        win32-msvc | win64-msvc)
            mingw=${preset%-msvc}
            [[ " ${with_mingw[*]} " == *" $mingw "* ]] || with_mingw+=("$mingw")
            ;;
    esac
    with_mingw+=("$preset")
done
presets=("${with_mingw[@]}")

# --- What each stage needs --------------------------------------------------
# One line a Debian package: the package, the commands it brings (or files,
# when they start with /), and for each group of stages that needs it what
# its lack means, as "stages=everything" (the stage cannot run at all) or
# "stages=tests" (the stage runs, and its tests that need the package say
# so: they skip, naming it), groups parted by ";". Which tests exist is the
# builds' business: they register every test whatever is installed. The
# run installs the packages whose tools the asked-for stages lack; one that
# still lacks fails the run, unless a partial run was asked for.
llvm_bin=/usr/lib/llvm-16/bin
linux_native="release linux-clang"
linux_emulated="linux-arm64 linux-armhf linux-armel linux-s390x linux-ppc64el linux-riscv64 linux-mips64el linux-mipsel"
linux_cross="linux-i386 $linux_emulated"
linux_all="$linux_native asan tsan $linux_cross linux-static"
windows_gnu="win32 win64"
windows_msvc="win32-msvc win64-msvc"
builds="$linux_all $windows_gnu $windows_msvc release-check linux-musl"
tool_table=(
    "cmake|cmake|$builds=everything"
    "make|make|$builds=everything"
    "g++|g++|release asan tsan linux-static release-check=everything"
    # CTest's results are read with it; the Python host's example runs on it.
    "python3|/usr/bin/python3|$builds debian11 debian13=everything"
    "googletest|/usr/src/googletest/CMakeLists.txt|$linux_all $windows_gnu=everything;release-check=tests"
    "libbenchmark-dev|/usr/include/benchmark/benchmark.h|$linux_native=tests"
    "valgrind|valgrind|$linux_native=tests"
    "strace|strace|$linux_native linux-static linux-i386=tests"
    "pkgconf|pkg-config|$linux_native linux-static $linux_cross=tests"
    "abigail-tools|abidw abidiff|$linux_native $linux_cross=tests"
    "mandoc|mandoc|$linux_native $windows_gnu=tests;release-check=everything"
    "reuse|reuse|$linux_native=tests;release-check=everything"
    "dpkg-dev|dpkg-shlibdeps dpkg-buildpackage|$linux_native $linux_cross=tests;release-check=everything"
    "lintian|lintian|$linux_native $linux_cross release-check=tests"
    "file|file|$linux_native $linux_cross=tests;release-check=everything"
    # A Node.js from elsewhere (NodeSource's) brings an npm of its own, and
    # conflicts with Debian's: a command found is not installed again.
    "nodejs|node|$linux_native=tests;lint=everything"
    "npm|npm|$linux_native=tests"
    # The Java host's example: javac and java, and JNA's jar.
    "default-jdk-headless|java javac|$linux_native=tests"
    "libjna-java|/usr/share/java/jna.jar|$linux_native=tests"
    # The LuaJIT host's example, woken by libc's sem_post.
    "luajit|luajit|$linux_native=tests"
    "clang-16|clang-16 clang++-16|linux-clang lint=everything"
    "g++-mingw-w64-i686|i686-w64-mingw32-g++|win32 release-check=everything"
    "g++-mingw-w64-x86-64|x86_64-w64-mingw32-g++|win64 release-check lint=everything"
    "wine|wine|$windows_gnu $windows_msvc=everything"
    "wine32:i386|/usr/lib/wine/wine|win32 win32-msvc=everything"
    "wine64|/usr/lib/wine/wine64|win64 win64-msvc=everything"
    # llvm-dlltool for quarvel.lib; clang-cl, lld-link, llvm-rc and Wine's
    # Windows headers for the MSVC-dialect builds.
    "llvm-16|$llvm_bin/llvm-dlltool $llvm_bin/llvm-rc|$windows_gnu=tests;$windows_msvc release-check=everything"
    "clang-tools-16|$llvm_bin/clang-cl|$windows_msvc release-check lint=everything"
    "lld-16|$llvm_bin/lld-link|$windows_msvc release-check=everything"
    "libwine-dev|/usr/include/wine/wine/windows/windows.h|$windows_msvc release-check lint=everything"
    # The release command: git archive, strip-nondeterminism for the ZIPs,
    # diffoscope for a difference between two runs, debhelper for the
    # maintainer's build.
    "git|git|release-check lint=everything"
    "strip-nondeterminism|strip-nondeterminism|release-check=everything"
    "diffoscope-minimal|diffoscope|release-check=tests"
    "debhelper|dh|release-check=tests"
    "python3-jsonschema|/usr/lib/python3/dist-packages/jsonschema/__init__.py|release-check=tests"
    # Cross compilers with their libc, and qemu-user for the programs of the
    # other CPUs; the release command makes every architecture's packages.
    "g++-i686-linux-gnu|i686-linux-gnu-g++|linux-i386 release-check=everything"
    "libc6-dev-i386-cross|/usr/i686-linux-gnu/include/stdio.h|linux-i386 release-check=everything"
    "g++-aarch64-linux-gnu|aarch64-linux-gnu-g++|linux-arm64 release-check=everything"
    "libc6-dev-arm64-cross|/usr/aarch64-linux-gnu/include/stdio.h|linux-arm64 release-check=everything"
    "g++-arm-linux-gnueabihf|arm-linux-gnueabihf-g++|linux-armhf release-check=everything"
    "libc6-dev-armhf-cross|/usr/arm-linux-gnueabihf/include/stdio.h|linux-armhf release-check=everything"
    "g++-arm-linux-gnueabi|arm-linux-gnueabi-g++|linux-armel release-check=everything"
    "libc6-dev-armel-cross|/usr/arm-linux-gnueabi/include/stdio.h|linux-armel release-check=everything"
    "g++-s390x-linux-gnu|s390x-linux-gnu-g++|linux-s390x release-check=everything"
    "libc6-dev-s390x-cross|/usr/s390x-linux-gnu/include/stdio.h|linux-s390x release-check=everything"
    "g++-powerpc64le-linux-gnu|powerpc64le-linux-gnu-g++|linux-ppc64el release-check=everything"
    "libc6-dev-ppc64el-cross|/usr/powerpc64le-linux-gnu/include/stdio.h|linux-ppc64el release-check=everything"
    "g++-riscv64-linux-gnu|riscv64-linux-gnu-g++|linux-riscv64 release-check=everything"
    "libc6-dev-riscv64-cross|/usr/riscv64-linux-gnu/include/stdio.h|linux-riscv64 release-check=everything"
    "g++-mips64el-linux-gnuabi64|mips64el-linux-gnuabi64-g++|linux-mips64el release-check=everything"
    "libc6-dev-mips64el-cross|/usr/mips64el-linux-gnuabi64/include/stdio.h|linux-mips64el release-check=everything"
    "g++-mipsel-linux-gnu|mipsel-linux-gnu-g++|linux-mipsel release-check=everything"
    "libc6-dev-mipsel-cross|/usr/mipsel-linux-gnu/include/stdio.h|linux-mipsel release-check=everything"
    "qemu-user|qemu-aarch64 qemu-arm qemu-s390x qemu-ppc64le qemu-riscv64 qemu-mips64el qemu-mipsel|$linux_emulated=everything"
    # musl-gcc with musl's specs, headers, libc and loader; the kernel's
    # headers, which musl's lack, for the sandboxed host's filter.
    "musl-tools|musl-gcc|linux-musl lint=everything"
    "linux-libc-dev|/usr/include/linux/seccomp.h|linux-musl=everything"
    # The Debian 11 and Debian 13 roots; the root in which the i386 and
    # amd64 packages are installed side by side.
    "debootstrap|debootstrap|debian11 debian13=everything;linux-i386=tests"
    # scripts/lint.sh configures a clang, a mingw-w64, a clang-cl and a musl
    # build (above), to lint each source with the headers it is built with;
    # pyflakes3 and node check the examples in Python and JavaScript.
    "clang-format-16|clang-format-16|lint=everything"
    "clang-tidy-16|clang-tidy-16|lint=everything"
    "shellcheck|shellcheck|lint=everything"
    "pyflakes3|pyflakes3|lint=everything"
)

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
jobs=$(nproc 2>/dev/null || echo 2)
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
    local preset=$1 log results status
    log=$(mktemp)
    results=$PWD/build/$preset/results.xml
    rm -f "$results"
    if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
        ctest --preset "$preset" --output-junit "$results" "${output_sizes[@]}"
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
