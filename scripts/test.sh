#!/usr/bin/env bash
# Builds and runs every test: Linux (with memcheck), Debian 11 in a root of
# its own, AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer,
# the 32-bit and 64-bit Windows DLLs (mingw-w64, and clang-cl with lld-link)
# under Wine, and Linux i386, arm64 and armhf (cross-built; ARM under
# qemu-user). Run as root, it first installs what is missing from Debian's
# packages.
#
#   scripts/test.sh                 every configuration
#   scripts/test.sh release win32   only these presets (debian11 is a stage
#                                   of this script's own, not a preset)
set -uo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
# The MSVC-dialect presets come after the mingw-w64 ones: they run those
# builds' test programs against their DLLs, in those builds' Wine prefixes.
[ ${#presets[@]} -gt 0 ] || presets=(release debian11 asan tsan win32 win64 win32-msvc win64-msvc
    linux-i386 linux-arm64 linux-armhf)

needs_windows=false
needs_debian11=false
needs_cross_linux=false
for preset in "${presets[@]}"; do
    case $preset in
        win*) needs_windows=true ;;
        debian11) needs_debian11=true ;;
        linux-*) needs_cross_linux=true ;;
    esac
done

install_missing() {
    local packages=(cmake make g++ googletest libbenchmark-dev valgrind strace pkgconf)
    # ABI comparison, Debian packages and their check, manual page lint.
    packages+=(abigail-tools dpkg-dev file lintian mandoc)
    if $needs_windows; then
        packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)
        # llvm-dlltool for quarvel.lib; clang-cl, lld-link, llvm-rc and Wine's
        # Windows headers for the MSVC-dialect builds.
        packages+=(llvm-16 lld-16 clang-16 clang-tools-16 libwine-dev)
    fi
    if $needs_debian11; then
        packages+=(debootstrap)
    fi
    if $needs_cross_linux; then
        # Cross compilers with their libc, and qemu-user for the ARM programs.
        packages+=(g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
            libc6-dev-i386-cross libc6-dev-arm64-cross libc6-dev-armhf-cross qemu-user)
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
# away with the run however the run ends.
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

debian11_stage() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "debian11: skipped: making the root (debootstrap), chroot and mounting /proc need root"
        return 0
    fi
    mkdir -p "$debian11_cache"
    (
        # One run at a time per machine: they share the root.
        flock 9
        make_debian11_root || exit 1
        rm -rf "$debian11_root/quarvel"
        mkdir -p "$debian11_root/quarvel/src"
        tar --exclude=./build --exclude=./.git -cf - . | tar -C "$debian11_root/quarvel/src" -xf -
        local steps="cd /quarvel
            cmake -S src -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.log 2>&1 &&
            cmake --build build -j $jobs >>build.log 2>&1 ||
            { cat build.log; echo 'debian11: configure or build failed'; exit 1; }
            cd build && ctest --output-on-failure --no-tests=error --timeout 600 -j 4"
        unshare --mount --propagation private sh -c \
            'mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i \
                PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c "$2"' \
            sh "$debian11_root" "$steps"
    ) 9>"$debian11_cache/debian11.lock"
}

jobs=$(nproc 2>/dev/null || echo 2)
total_passed=0
total_failed=0
failed_presets=()

for preset in "${presets[@]}"; do
    echo
    echo "=== $preset ==="
    log=$(mktemp)
    if [ "$preset" = debian11 ]; then
        debian11_stage 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
    elif cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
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
