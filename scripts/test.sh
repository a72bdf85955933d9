#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Builds and runs every test: Linux (with memcheck), Debian 11 in a root of
# its own, Linux with clang, AddressSanitizer with UndefinedBehaviorSanitizer,
# ThreadSanitizer, the 32-bit and 64-bit Windows DLLs (mingw-w64, and
# clang-cl with lld-link) under Wine, Linux i386, arm64, armhf, armel,
# s390x, ppc64el, riscv64, mips64el and mipsel (cross-built; all but i386
# under qemu-user), Linux on musl, the static library, the release command
# (run twice and compared, and its tarball built as a Debian maintainer
# builds it), and the lint command.
# Run as root, it first installs what is missing from Debian's packages.
#
#   scripts/test.sh                 every configuration
#   scripts/test.sh release win32   only these presets (debian11 and lint are
#                                   stages of this script's own, not presets)
#   scripts/test.sh --partial ...   (or QUARVEL_PARTIAL=1) run what the
#                                   tools at hand allow, and pass without the
#                                   rest
#
# It ends with the tests that were skipped, each with its reason, the checks
# that could not run for want of a tool, and one line that CI reads:
#   total: N passed, N failed, N skipped
# A check that could not run fails the run, unless a partial run was asked
# for: then it counts as skipped.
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

needs_windows=false
needs_debian11=false
needs_cross_linux=false
needs_clang=false
needs_musl=false
needs_lint=false
needs_release=false
for preset in "${presets[@]}"; do
    case $preset in
        win*) needs_windows=true ;;
        release-check) needs_windows=true needs_release=true ;;
        linux-static) ;;
        debian11) needs_debian11=true ;;
        linux-clang) needs_clang=true ;;
        linux-musl) needs_musl=true ;;
        linux-*) needs_cross_linux=true ;;
        lint) needs_lint=true ;;
    esac
done

install_missing() {
    local packages=(cmake make g++ googletest libbenchmark-dev valgrind strace pkgconf)
    # ABI comparison, Debian packages and their check, manual page lint,
    # licence lint.
    packages+=(abigail-tools dpkg-dev file lintian mandoc reuse)
    # The examples for Python and Node hosts, and npm, which installs the
    # Node example's koffi. A Node.js from elsewhere (NodeSource's) brings
    # an npm of its own, and conflicts with Debian's.
    packages+=(python3 nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    if $needs_windows; then
        packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)
        # llvm-dlltool for quarvel.lib; clang-cl, lld-link, llvm-rc and Wine's
        # Windows headers for the MSVC-dialect builds.
        packages+=(llvm-16 lld-16 clang-16 clang-tools-16 libwine-dev)
    fi
    if $needs_debian11; then
        packages+=(debootstrap)
    fi
    if $needs_release; then
        # The release command (git archive, reuse's bill of materials,
        # strip-nondeterminism for the ZIPs), diffoscope for a difference
        # between two runs, debhelper for the maintainer's build.
        packages+=(git strip-nondeterminism diffoscope-minimal debhelper)
    fi
    if $needs_clang; then
        packages+=(clang-16)
    fi
    if $needs_lint; then
        # scripts/lint.sh configures a clang, a mingw-w64, a clang-cl and a
        # musl build, to lint each source with the headers it is built with;
        # pyflakes3 and node check the examples in Python and JavaScript.
        packages+=(clang-format-16 clang-tidy-16 shellcheck clang-16 g++-mingw-w64-x86-64
            libwine-dev llvm-16 lld-16 clang-tools-16 musl-tools pyflakes3 nodejs)
    fi
    if $needs_cross_linux; then
        # Cross compilers with their libc, qemu-user for the programs of the
        # other CPUs, and debootstrap for the root in which the i386 and
        # amd64 packages are installed side by side.
        packages+=(g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
            g++-arm-linux-gnueabi g++-s390x-linux-gnu g++-powerpc64le-linux-gnu
            g++-riscv64-linux-gnu g++-mips64el-linux-gnuabi64 g++-mipsel-linux-gnu
            libc6-dev-i386-cross libc6-dev-arm64-cross libc6-dev-armhf-cross
            libc6-dev-armel-cross libc6-dev-s390x-cross libc6-dev-ppc64el-cross
            libc6-dev-riscv64-cross libc6-dev-mips64el-cross libc6-dev-mipsel-cross
            qemu-user debootstrap)
    fi
    if $needs_musl; then
        # musl-gcc with musl's specs, headers, libc and loader; the kernel's
        # headers, which musl's lack, for the sandboxed host's filter.
        packages+=(musl-tools linux-libc-dev)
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

# --- debian11: the suite on Debian 11 (glibc 2.31, GCC 10, CMake 3.18) -------
# The oldest system the build is kept working on. Its root is made with
# debootstrap once per machine, outside the clone, and reused; each run
# copies the tree in and configures without presets, which CMake 3.18 cannot
# read. /proc is mounted in a mount namespace of the run's own, so it goes
# away with the run however the run ends; so is the root onto itself, so that
# tests can make mount namespaces of their own in it.
debian11_cache=${QUARVEL_CACHE_DIR:-/var/cache/quarvel}
debian11_root=$debian11_cache/debian11
debian11_packages=cmake,make,g++,googletest,pkgconf,strace

# The Debian archive this machine installs from: the URI of the first source
# whose suite is a release itself (not -updates, -security, ...), from
# one-line sources.list files or deb822 .sources files.
debian_archive() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
            awk '$1 == "deb" && $3 !~ /-/ { print $2; exit }'
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v RS= '{
            types = ""; uris = ""; suites = ""; enabled = "yes"
            lines = split($0, line, "\n")
            for (i = 1; i <= lines; i++) {
                if (line[i] ~ /^#/ || !match(line[i], /^[A-Za-z-]+:/)) continue
                key = tolower(substr(line[i], 1, RLENGTH - 1))
                value = substr(line[i], RLENGTH + 1)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "suites") suites = value
                else if (key == "enabled") enabled = tolower(value)
            }
            if (types !~ /(^|[ \t])deb([ \t]|$)/ || enabled ~ /no/) next
            split(suites, suite, " ")
            split(uris, uri, " ")
            for (s in suite) if (suite[s] !~ /-/) { print uri[1]; exit }
        }' "$file"
    done
}

make_debian11_root() {
    if [ "$(cat "$debian11_root/.quarvel-packages" 2>/dev/null)" = "$debian11_packages" ]; then
        return 0
    fi
    local archive
    archive=$(debian_archive | head -n 1)
    if [ -z "$archive" ]; then
        echo "debian11: no Debian archive found in /etc/apt/sources.list{,.d}" >&2
        return 1
    fi
    echo "debian11: making the root in $debian11_root from $archive (once per machine)"
    local new=$debian11_root.new log=$debian11_cache/debootstrap.log
    rm -rf "$new"
    # In a mount namespace of its own, so that what debootstrap mounts in the
    # new root cannot outlive it, even if it is killed.
    if ! unshare --mount --propagation private debootstrap --variant=minbase --include="$debian11_packages" bullseye "$new" "$archive" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "debian11: debootstrap failed (whole log: $log)" >&2
        return 1
    fi
    echo "$debian11_packages" >"$new/.quarvel-packages"
    rm -rf "$debian11_root"
    mv "$new" "$debian11_root"
}

# debian11_stage TEST_LOG: runs the stage (as root), and copies ctest's log
# of every test's output to TEST_LOG, for the reasons of its skips.
debian11_stage() {
    local test_log=$1
    mkdir -p "$debian11_cache"
    (
        # One run at a time per machine: they share the root.
        flock 9
        make_debian11_root || exit 1
        rm -rf "$debian11_root/quarvel"
        mkdir -p "$debian11_root/quarvel/src"
        tar --exclude=./build --exclude=./.git -cf - . | tar -C "$debian11_root/quarvel/src" -xf -
        local steps="cd /quarvel
            cmake -S src -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WARNINGS_AS_ERRORS=ON >build.log 2>&1 &&
            cmake --build build -j $jobs >>build.log 2>&1 ||
            { cat build.log; echo 'debian11: configure or build failed'; exit 1; }
            cd build && ctest --output-on-failure --no-tests=error --timeout 600 -j 4"
        # The inner shell expands $1 and $2, the root and the steps.
        # shellcheck disable=SC2016
        unshare --mount --propagation private sh -c \
            'mount --bind "$1" "$1" && mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i \
                PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c "$2"' \
            sh "$debian11_root" "$steps"
        local status=$?
        cp "$debian11_root/quarvel/build/Testing/Temporary/LastTest.log" "$test_log" 2>/dev/null
        exit $status
    ) 9>"$debian11_cache/debian11.lock"
}

# --- What each stage needs ---------------------------------------------------
# One line a tool: the stages that need it, the command (or a file, when it
# starts with /), the Debian package that brings it, and the checks that
# cannot run without it ("everything": the stage cannot run at all). The
# builds find most of these on their own and quietly leave out what they
# cannot run; this table is how the run knows what that was.
llvm_bin=/usr/lib/llvm-16/bin
linux_native="release linux-clang"
linux_emulated="linux-arm64 linux-armhf linux-armel linux-s390x linux-ppc64el linux-riscv64 linux-mips64el linux-mipsel"
linux_cross="linux-i386 $linux_emulated"
linux_all="$linux_native asan tsan $linux_cross linux-static"
windows_gnu="win32 win64"
windows_msvc="win32-msvc win64-msvc"
needed_tools=(
    "$linux_all $windows_gnu $windows_msvc|cmake|cmake|everything"
    "$linux_all $windows_gnu $windows_msvc|make|make|everything"
    "release asan tsan linux-static|g++|g++|everything"
    "$linux_all $windows_gnu|/usr/src/googletest/CMakeLists.txt|googletest|everything"
    "$linux_native|/usr/include/benchmark/benchmark.h|libbenchmark-dev|the benchmarks"
    "$linux_native|valgrind|valgrind|memcheck.*, bench.start_instructions"
    "$linux_native|reuse|reuse|licence.reuse_lint"
    "$linux_native linux-static|strace|strace|syscalls.*"
    "$linux_native $linux_cross|abidw|abigail-tools|binary.abi"
    "$linux_native|abidiff|abigail-tools|binary.abi"
    "$linux_native|mandoc|mandoc|manuals.lint"
    "$linux_native|pkg-config|pkgconf|install.consumers, manuals.examples"
    "linux-static|pkg-config|pkgconf|install.static_consumers, manuals.examples"
    "$linux_native $linux_cross|dpkg-shlibdeps|dpkg-dev|package.debian"
    "$linux_native $linux_cross|lintian|lintian|package.debian"
    "$linux_native $linux_cross|file|file|package.debian"
    "$linux_cross|pkg-config|pkgconf|package.debian"
    "linux-i386|debootstrap|debootstrap|package.multiarch"
    "$linux_native|/usr/bin/python3|python3|examples.python_ctypes"
    "$linux_native|node|nodejs|examples.node_koffi"
    "$linux_native|npm|npm|examples.node_koffi"
    "linux-clang|clang-16|clang-16|everything"
    "linux-clang|clang++-16|clang-16|everything"
    "win32|i686-w64-mingw32-g++|g++-mingw-w64-i686|everything"
    "win64|x86_64-w64-mingw32-g++|g++-mingw-w64-x86-64|everything"
    "$windows_gnu $windows_msvc|wine|wine|everything"
    "win32 win32-msvc|/usr/lib/wine/wine|wine32:i386|everything"
    "win64 win64-msvc|/usr/lib/wine/wine64|wine64|everything"
    "$windows_gnu|mandoc|mandoc|the manual pages in the ZIP (package.zip)"
    "$windows_gnu|$llvm_bin/llvm-dlltool|llvm-16|quarvel.lib (binary.import_library)"
    "$windows_msvc|$llvm_bin/clang-cl|clang-tools-16|everything"
    "$windows_msvc|$llvm_bin/lld-link|lld-16|everything"
    "$windows_msvc|$llvm_bin/llvm-rc|llvm-16|everything"
    "$windows_msvc|/usr/include/wine/wine/windows/windows.h|libwine-dev|everything"
    "release-check|cmake|cmake|everything"
    "release-check|make|make|everything"
    "release-check|git|git|everything"
    "release-check|g++|g++|everything"
    "release-check|reuse|reuse|everything"
    "release-check|strip-nondeterminism|strip-nondeterminism|everything"
    "release-check|i686-w64-mingw32-g++|g++-mingw-w64-i686|everything"
    "release-check|x86_64-w64-mingw32-g++|g++-mingw-w64-x86-64|everything"
    "release-check|$llvm_bin/llvm-dlltool|llvm-16|everything"
    "release-check|$llvm_bin/clang-cl|clang-tools-16|everything"
    "release-check|$llvm_bin/lld-link|lld-16|everything"
    "release-check|$llvm_bin/llvm-rc|llvm-16|everything"
    "release-check|/usr/include/wine/wine/windows/windows.h|libwine-dev|everything"
    "release-check|mandoc|mandoc|everything"
    "release-check|dpkg-shlibdeps|dpkg-dev|everything"
    "release-check|file|file|everything"
    "release-check|diffoscope|diffoscope-minimal|release.reproducible's account of a difference"
    "release-check|dpkg-buildpackage|dpkg-dev|release.debian_maintainer"
    "release-check|dh|debhelper|release.debian_maintainer"
    "release-check|lintian|lintian|release.debian_maintainer"
    "release-check|/usr/src/googletest/CMakeLists.txt|googletest|release.debian_maintainer"
    "linux-i386|i686-linux-gnu-g++|g++-i686-linux-gnu|everything"
    "linux-arm64|aarch64-linux-gnu-g++|g++-aarch64-linux-gnu|everything"
    "linux-arm64|qemu-aarch64|qemu-user|everything"
    "linux-armhf|arm-linux-gnueabihf-g++|g++-arm-linux-gnueabihf|everything"
    "linux-armhf|qemu-arm|qemu-user|everything"
    "linux-armel|arm-linux-gnueabi-g++|g++-arm-linux-gnueabi|everything"
    "linux-armel|qemu-arm|qemu-user|everything"
    "linux-s390x|s390x-linux-gnu-g++|g++-s390x-linux-gnu|everything"
    "linux-s390x|qemu-s390x|qemu-user|everything"
    "linux-ppc64el|powerpc64le-linux-gnu-g++|g++-powerpc64le-linux-gnu|everything"
    "linux-ppc64el|qemu-ppc64le|qemu-user|everything"
    "linux-riscv64|riscv64-linux-gnu-g++|g++-riscv64-linux-gnu|everything"
    "linux-riscv64|qemu-riscv64|qemu-user|everything"
    "linux-mips64el|mips64el-linux-gnuabi64-g++|g++-mips64el-linux-gnuabi64|everything"
    "linux-mips64el|qemu-mips64el|qemu-user|everything"
    "linux-mipsel|mipsel-linux-gnu-g++|g++-mipsel-linux-gnu|everything"
    "linux-mipsel|qemu-mipsel|qemu-user|everything"
    "linux-musl|cmake|cmake|everything"
    "linux-musl|make|make|everything"
    "linux-musl|musl-gcc|musl-tools|everything"
    "linux-musl|/usr/include/linux/seccomp.h|linux-libc-dev|everything"
    "lint|clang-format-16|clang-format-16|everything"
    "lint|clang-tidy-16|clang-tidy-16|everything"
    "lint|shellcheck|shellcheck|everything"
    "lint|pyflakes3|pyflakes3|everything"
    "lint|node|nodejs|everything"
    "lint|git|git|everything"
    "lint|clang-16|clang-16|everything"
    "lint|x86_64-w64-mingw32-g++|g++-mingw-w64-x86-64|everything"
    "lint|$llvm_bin/clang-cl|clang-tools-16|everything"
    "lint|/usr/include/wine/wine/windows/windows.h|libwine-dev|everything"
    "lint|musl-gcc|musl-tools|everything"
)

have_tool() {
    case $1 in
        /*) [ -e "$1" ] ;;
        *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}

# Prints "checks|tool|package" for each tool that the stage lacks.
lacking_tools() {
    local stage=$1 entry stages tool package checks
    for entry in "${needed_tools[@]}"; do
        IFS='|' read -r stages tool package checks <<<"$entry"
        [[ " $stages " == *" $stage "* ]] || continue
        have_tool "$tool" || echo "$checks|$tool|$package"
    done
}

# --- Counting ----------------------------------------------------------------
jobs=$(nproc 2>/dev/null || echo 2)
total_passed=0
total_failed=0
total_skipped=0
failed_stages=()
skipped=()
not_run=()

# From ctest's log of every test's output: "test<TAB>case<TAB>reason" for
# each skip it reports. A CMake script's "SKIPPED: reason" line has no case;
# a GoogleTest case skipped with GTEST_SKIP() names itself, and its reason is
# the first line of the message after "file:line: Skipped". The last line
# of every test's output comes as the case "(last)", the reason of a test
# that skips by its exit code. Lines from Wine end in CR LF.
skip_reasons() {
    awk '
        { sub(/\r$/, "") }
        /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", test); next }
        /^Output:$/ { output = 1; message = 0; reason = ""; last = ""; getline; next }
        /^<end of output>$/ { output = 0; if (last != "") print test "\t(last)\t" last; next }
        !output { next }
        NF { last = $0 }
        /SKIPPED: / { text = $0; sub(/.*SKIPPED: /, "", text); print test "\t\t" text; next }
        /: Skipped$/ { message = 1; reason = ""; next }
        /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print test "\t" $4 "\t" reason; message = 0; reason = ""; next }
        message && reason == "" && NF { reason = $0 }
    ' "$1" 2>/dev/null
}

# tally_ctest STAGE CONSOLE_LOG TEST_LOG STATUS: adds the results of a ctest
# run to the totals, from its status lines, and lists what it skipped: the
# tests that ctest reports skipped, and the GoogleTest cases skipped inside a
# test that runs a whole program (one CTest test per program under Wine),
# which count as skipped beside that test.
tally_ctest() {
    local stage=$1 console=$2 test_log=$3 status=$4 failed_before=$total_failed
    local counted_before=$((total_passed + total_failed + total_skipped))
    local name result reasons test case reason
    local -A skipped_here=()
    while IFS=$'\t' read -r name result; do
        case $result in
            Passed) total_passed=$((total_passed + 1)) ;;
            Skipped) total_skipped=$((total_skipped + 1)); skipped_here[$name]=1 ;;
            *) total_failed=$((total_failed + 1)) ;;
        esac
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: (.*[^ .]) \.+ *(\*\*\*)?([A-Za-z]+).* sec$/\1\t\3/p' "$console")
    # Every test that ctest says it ran must have been counted above.
    local counted=$((total_passed + total_failed + total_skipped - counted_before))
    local ran
    ran=$(grep -Eo 'tests failed out of [0-9]+' "$console" | tail -n 1 | awk '{print $5}')
    if [ -n "$ran" ] && [ "$counted" -ne "$ran" ]; then
        echo "$stage: ctest ran $ran tests, of which this script read $counted: the rest count as failed"
        [ "$ran" -gt "$counted" ] && total_failed=$((total_failed + ran - counted))
    fi
    reasons=$(skip_reasons "$test_log")
    while read -r name; do
        [ -n "$name" ] || continue
        reason=$(awk -F '\t' -v test="$name" '
            $1 == test && ($2 == "" || $2 == test) { print $3; found = 1; exit }
            $1 == test && $2 == "(last)" { last = $3 }
            END { if (!found) print last }' <<<"$reasons")
        skipped+=("$stage: $name: ${reason:-(its output gives no reason)}")
    done < <(printf '%s\n' "${!skipped_here[@]}" | sort)
    while IFS=$'\t' read -r test case reason; do
        if [ -n "$case" ] && [ "$case" != "$test" ] && [ "$case" != "(last)" ] &&
            [ -z "${skipped_here[$test]:-}" ]; then
            total_skipped=$((total_skipped + 1))
            skipped+=("$stage: $case (in $test): ${reason:-(no reason given)}")
        fi
    done <<<"$reasons"
    # A ctest that failed with no failing test (no tests found, say).
    if [ "$status" -ne 0 ] && [ "$total_failed" -eq "$failed_before" ]; then
        total_failed=$((total_failed + 1))
    fi
}

# --- The stages --------------------------------------------------------------
run_preset() {
    local preset=$1 log status
    log=$(mktemp)
    if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
        ctest --preset "$preset" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
        tally_ctest "$preset" "$log" "build/$preset/Testing/Temporary/LastTest.log" "$status"
    else
        cat "$log"
        echo "$preset: configure or build failed"
        status=1
        total_failed=$((total_failed + 1))
    fi
    rm -f "$log"
    return "$status"
}

run_debian11() {
    local log test_log status
    log=$(mktemp)
    test_log=$(mktemp)
    debian11_stage "$test_log" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    tally_ctest debian11 "$log" "$test_log" "$status"
    rm -f "$log" "$test_log"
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
    if [ "$stage" = debian11 ] && [ "$(id -u)" -ne 0 ]; then
        reason="making the root (debootstrap), chroot and mounting /proc need root"
        echo "debian11: skipped: $reason"
        total_skipped=$((total_skipped + 1))
        skipped+=("debian11: the whole stage: $reason")
        continue
    fi
    stage_blocked=false
    while IFS='|' read -r checks tool package; do
        [ -n "$checks" ] || continue
        if [ "$checks" = everything ]; then
            checks="the whole stage"
            stage_blocked=true
        fi
        echo "$stage: cannot run $checks: $tool not found (Debian package $package)"
        not_run+=("$stage: $checks: $tool not found (Debian package $package)")
    done < <(lacking_tools "$stage")
    $stage_blocked && continue
    case $stage in
        debian11) run_debian11 ;;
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
        total_skipped=$((total_skipped + ${#not_run[@]}))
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
    echo "failing configurations: $(printf '%s\n' "${failed_stages[@]}" | awk '!seen[$0]++' | paste -sd ' ')"
fi
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ ${#failed_stages[@]} -eq 0 ]
