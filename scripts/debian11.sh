#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# debian11.sh RESULTS: builds and tests the tree on Debian 11 (glibc 2.31,
# GCC 10, CMake 3.18), the oldest system the build is kept working on, and
# copies CTest's record of the run (Test.xml: CMake 3.18 writes no JUnit) to
# RESULTS. Run as root; scripts/test.sh runs it as its debian11 stage.
#
# The root is made with debootstrap once per machine, outside the clone, and
# reused; each run copies the tree in and configures without presets, which
# CMake 3.18 cannot read. /proc is mounted in a mount namespace of the run's
# own, so it goes away with the run however the run ends; so is the root onto
# itself, so that tests can make mount namespaces of their own in it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
results=${1:?usage: scripts/debian11.sh RESULTS}
jobs=$(nproc 2>/dev/null || echo 2)
cache=${QUARVEL_CACHE_DIR:-/var/cache/quarvel}
root=$cache/debian11
packages=cmake,make,g++,googletest,pkgconf,strace

# The Debian archive this machine installs from, as apt itself reads its
# sources (one-line and deb822 alike): the repository of the first index
# whose suite is a release itself, not -updates, -security and the like.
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
        echo "debian11: apt knows no Debian archive (apt-get indextargets lists none)" >&2
        return 1
    fi
    echo "debian11: making the root in $root from $archive (once per machine)"
    local new=$root.new log=$cache/debootstrap.log
    rm -rf "$new"
    # In a mount namespace of its own, so that what debootstrap mounts in the
    # new root cannot outlive it, even if it is killed.
    if ! unshare --mount --propagation private debootstrap --variant=minbase --include="$packages" bullseye "$new" "$archive" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "debian11: debootstrap failed (whole log: $log)" >&2
        return 1
    fi
    echo "$packages" >"$new/.quarvel-packages"
    rm -rf "$root"
    mv "$new" "$root"
}

mkdir -p "$cache"
(
    # One run at a time per machine: they share the root.
    flock 9
    make_root || exit 1
    rm -rf "$root/quarvel"
    mkdir -p "$root/quarvel/src"
    tar --exclude=./build --exclude=./.git -cf - . | tar -C "$root/quarvel/src" -xf -
    # -T Test writes the record, with what each test printed kept whole for
    # the skips' reasons (it warns twice of a dashboard's missing
    # configuration, which this run has no use for).
    steps="cd /quarvel
        cmake -S src -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WARNINGS_AS_ERRORS=ON >build.log 2>&1 &&
        cmake --build build -j $jobs >>build.log 2>&1 ||
        { cat build.log; echo 'debian11: configure or build failed'; exit 1; }
        cd build && ctest -T Test --no-compress-output --test-output-size-passed 1048576 --output-on-failure --no-tests=error --timeout 600 -j 4"
    # The inner shell expands $1 and $2, the root and the steps.
    # shellcheck disable=SC2016
    unshare --mount --propagation private sh -c \
        'mount --bind "$1" "$1" && mount -t proc proc "$1/proc" && exec chroot "$1" /usr/bin/env -i \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c "$2"' \
        sh "$root" "$steps"
    status=$?
    testing=$root/quarvel/build/Testing
    tag=$(head -n 1 "$testing/TAG" 2>/dev/null)
    cp "$testing/$tag/Test.xml" "$results" 2>/dev/null
    exit $status
) 9>"$cache/debian11.lock"
