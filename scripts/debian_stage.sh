#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# debian_stage.sh STAGE RESULTS: builds and tests the tree on another Debian
# release, in a root of its own, and copies CTest's record of the run to
# RESULTS. Run as root; scripts/test.sh runs it for its stages
#   debian11  Debian 11 (glibc 2.31, GCC 10, CMake 3.18), the oldest system
#             the build is kept working on: configured without presets,
#             which CMake 3.18 cannot read, and recorded in Test.xml (it
#             writes no JUnit);
#   debian13  Debian 13, stable (glibc 2.41, GCC 14, CMake 3.31): the
#             release preset, and with it the Debian packages built and
#             checked with that release's own dpkg-dev and lintian.
# Neither root has valgrind or Google Benchmark, whose tests skip there:
# memcheck and the benchmarks run on the machine's own system, where they
# measure the same code; a root carries only what builds and checks the
# library on its release.
#
# Each root is made with debootstrap once per machine, outside the clone,
# and reused; each run copies the tree in. /proc is mounted in a mount
# namespace of the run's own, so it goes away with the run however the run
# ends; so is the root onto itself, so that tests can make mount namespaces
# of their own in it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
stage=${1:-}
results=${2:-}
# The jobs that scripts/test.sh was given, as it passes them on.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
test_jobs=${CTEST_PARALLEL_LEVEL:-4}
[ "$test_jobs" -gt 4 ] && test_jobs=4
cache=${QUARVEL_CACHE_DIR:-/var/cache/quarvel}
root=$cache/$stage

# -T Test writes the record, with what each test printed kept whole for the
# skips' reasons (it warns twice of a dashboard's missing configuration,
# which this run has no use for); --output-junit needs CMake 3.21.
output="--test-output-size-passed 1048576 --test-output-size-failed 1048576"
built="|| { cat /quarvel/build.log; echo '$stage: configure or build failed'; exit 1; }"
case $stage in
    debian11)
        suite=bullseye
        packages=cmake,make,g++,googletest,pkgconf,python3,strace
        steps="cd /quarvel
            { cmake -S src -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WARNINGS_AS_ERRORS=ON &&
              cmake --build build -j $jobs; } >build.log 2>&1 $built
            cd build && ctest -T Test --no-compress-output $output --output-on-failure --no-tests=error --timeout 600 -j $test_jobs
            status=\$?
            cp \"Testing/\$(head -n 1 Testing/TAG)/Test.xml\" /quarvel/results.xml
            exit \$status"
        ;;
    debian13)
        suite=trixie
        # debootstrap follows no virtual package: perl-openssl-defaults is
        # what provides lintian's perl-openssl-abi-3.
        packages=cmake,make,g++,googletest,pkgconf,python3,strace,dpkg-dev,file,lintian,perl-openssl-defaults
        steps="cd /quarvel/src
            { cmake --preset release &&
              cmake --build --preset release -j $jobs; } >/quarvel/build.log 2>&1 $built
            ctest --preset release -j $test_jobs --output-junit /quarvel/results.xml $output"
        ;;
    *)
        echo "usage: scripts/debian_stage.sh debian11|debian13 RESULTS" >&2
        exit 2
        ;;
esac
if [ -z "$results" ]; then
    echo "usage: scripts/debian_stage.sh $stage RESULTS" >&2
    exit 2
fi

# The Debian archive this machine installs from, as apt itself reads its
# sources (one-line and deb822 alike): the repository of the first index
# whose suite is a release itself, not -updates, -security and the like.
# Its older and newer releases are in the same archive.
debian_archive() {
    local codename uri
    # apt's fields, not the shell's.
    # shellcheck disable=SC2016
    apt-get indextargets --format '$(CODENAME) $(REPO_URI)' 'Created-By: Packages' |
        while read -r codename uri; do
            case $codename in
                *-*) ;;
                *) echo "$uri" && break ;;
            esac
        done
}

make_root() {
    if [ "$(cat "$root/.quarvel-packages" 2>/dev/null)" = "$packages" ]; then
        return 0
    fi
    local archive
    archive=$(debian_archive)
    if [ -z "$archive" ]; then
        echo "$stage: apt knows no Debian archive (apt-get indextargets lists none)" >&2
        return 1
    fi
    echo "$stage: making the root in $root from $archive (once per machine)"
    local new=$root.new log=$root.debootstrap.log
    rm -rf "$new"
    # In a mount namespace of its own, so that what debootstrap mounts in the
    # new root cannot outlive it, even if it is killed. The release's
    # signature is checked with debootstrap's default keyring, Debian's
    # archive keys as this machine has them.
    if ! unshare --mount --propagation private debootstrap --variant=minbase --include="$packages" "$suite" "$new" "$archive" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "$stage: debootstrap failed (whole log: $log)" >&2
        return 1
    fi
    echo "$packages" >"$new/.quarvel-packages"
    rm -rf "$root"
    mv "$new" "$root"
}

mkdir -p "$cache"
(
    # One run at a time per root.
    flock 9
    make_root || exit 1
    rm -rf "$root/quarvel"
    mkdir -p "$root/quarvel/src"
    tar --exclude=./build --exclude=./.git -cf - . | tar -C "$root/quarvel/src" -xf -
    # The inner shell expands $1 and $2, the root and the steps.
    # shellcheck disable=SC2016
    unshare --mount --propagation private sh -c \
        'mount --bind "$1" "$1" && mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c "$2"' \
        sh "$root" "$steps"
    status=$?
    cp "$root/quarvel/results.xml" "$results" 2>/dev/null
    exit $status
) 9>"$cache/$stage.lock"
