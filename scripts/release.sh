#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The release of one commit, made from that commit alone:
#
#   scripts/release.sh [--source-only] [OUT_DIR] [COMMIT]
#
# writes into OUT_DIR (default build/release-artifacts; COMMIT default HEAD):
#   quarvel-<version>.tar.gz         the commit's tracked files under
#                                    quarvel-<version>/
#   quarvel-<version>.spdx.json      an SPDX 2.3 bill of materials: the
#                                    tarball as a package, and its files
#   quarvel-<version>-win32.zip      and -win64, -win32-msvc, -win64-msvc:
#                                    the Windows DLLs (presets win32, ...)
#   libquarvel1_<version>-1_<arch>.deb, libquarvel-dev_...: the deb preset,
#                                    for amd64 and, cross-built with the
#                                    toolchain files, for every other
#                                    architecture the suite builds
#   SHA256SUMS                       over all of them
# --source-only makes the tarball, the bill of materials and SHA256SUMS.
#
# The version is the public header's, and a release of it is written in
# CHANGELOG.md: a commit whose CHANGELOG has no "## [<version>] - <date>"
# section, or has entries under [Unreleased], is refused. Those entries
# are not in any release yet; releasing them under an existing version
# would give two different things one name.
#
# Everything is built from the tarball's own contents, unpacked in a
# scratch folder, with the tests off, so a file that is not committed
# cannot slip in. The same commit gives the same files, byte for byte, on
# any machine with the same Debian packages: time stamps are the commit's
# (SOURCE_DATE_EPOCH, which overrides it), build folders are mapped away
# (cmake/reproducible.cmake), and the environment that tools read (umask,
# locale, time zone) is fixed here.
set -euo pipefail

source_only=false
arguments=()
for argument in "$@"; do
    case $argument in
        --source-only) source_only=true ;;
        -*)
            echo "unknown option: $argument (usage: scripts/release.sh [--source-only] [OUT_DIR] [COMMIT])" >&2
            exit 2
            ;;
        *) arguments+=("$argument") ;;
    esac
done
top=$(cd "$(dirname "$0")/.." && pwd)
out=${arguments[0]:-$top/build/release-artifacts}
commit=${arguments[1]:-HEAD}

# Modes of the files the builds write (and CPack packs), messages, and the
# dates that tools print: the same for everyone.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
unset LANG LANGUAGE
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct "$commit")}
export SOURCE_DATE_EPOCH
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

# The version is written once, in the public header's QUARVEL_VERSION_*;
# it and CHANGELOG.md's word on it (the version's section, and nothing under
# [Unreleased]) are read by the same code as the tests read them.
artifact_check() {
    python3 "$top/tests/checks/artifact_check.py" "$@"
}
if ! version=$(artifact_check version <(git -C "$top" show "$commit:include/quarvel.h")); then
    echo "release: $commit:include/quarvel.h: $version" >&2
    exit 1
fi
name=quarvel-$version

if ! refusal=$(artifact_check changelog-releasable "$version" \
    <(git -C "$top" show "$commit:CHANGELOG.md") "CHANGELOG.md of $commit"); then
    printf '%s\n' "${refusal//changelog-releasable: /release: }" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/quarvel-* "$out"/libquarvel* "$out"/SHA256SUMS

step() {
    echo "release: $*"
}

# Runs a command with its output in a log, shown only when it fails.
quietly() {
    local log=$work/step.log
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "release: failed: $*" >&2
        exit 1
    fi
}

# --- The source tarball ------------------------------------------------------
# git archive's tree, re-packed by GNU tar so that every entry has the same
# time (SOURCE_DATE_EPOCH, not only the commit's), owner and modes (no
# group or world write, as umask 022 gives), in name order; gzip -n keeps
# out the tar file's name and time.
step "$name.tar.gz from $(git -C "$top" rev-parse --short "$commit") (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
mkdir -p "$work/src"
# Unpacked with the modes that umask 022 gives, whoever unpacks: root's tar
# would otherwise keep the archive's own modes (git archive's 0664, from its
# tar.umask), which the builds copy into what they install (quarvel.pc).
git -C "$top" -c tar.umask=0022 archive --format=tar --prefix="$name/" "$commit" |
    tar -C "$work/src" --no-same-owner --no-same-permissions -xf -
tar -C "$work/src" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='go-w,a+rX' -cf - "$name" |
    gzip -9n >"$out/$name.tar.gz"
source=$work/src/$name

# --- The bill of materials ---------------------------------------------------
# An SPDX 2.3 document (JSON) of the tarball: the package, with its version
# and checksum, and each of its files with reuse's account of its licence
# and copyright (scripts/release_spdx.py). Dated with the release's time,
# named after the tarball's checksum, which is as unique as the release.
step "$name.spdx.json"
# (Its warning that the tree is no git checkout is what is meant here.)
if ! (cd "$source" && reuse --root . spdx 2>"$work/reuse.log") >"$work/reuse.spdx"; then
    cat "$work/reuse.log" >&2
    exit 1
fi
reuse_version=$(reuse --version | sed -n 's/^reuse \([^ ]*\).*/\1/p')
created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
python3 "$top/scripts/release_spdx.py" "$source" "$out/$name.tar.gz" "$version" "$created" \
    "$work/reuse.spdx" "$reuse_version" >"$out/$name.spdx.json"

# --- The binaries ------------------------------------------------------------
# configure_build PRESET [BUILD_DIR [CMAKE_ARGUMENT...]]: configures and
# builds the preset in the unpacked tree (in build/PRESET unless told
# otherwise), with nothing but what its packages hold.
configure_build() {
    local preset=$1 build=${2:-$source/build/$1}
    quietly cmake --preset "$preset" -S "$source" -B "$build" -DQUARVEL_BUILD_TESTS=OFF \
        -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF "${@:3}"
    quietly cmake --build "$build" -j "$jobs"
}

if ! $source_only; then
    # CPack's ZIP generator takes the installed files' times and its own
    # order; strip-nondeterminism sorts the members and gives them the
    # release's time and fixed modes.
    # Which builds a release ships is the build matrix's word ("release":
    # "zip" or "deb" in CMakePresets.json), read from the commit.
    mapfile -t zips < <(python3 "$source/scripts/matrix.py" releases zip)
    mapfile -t debs < <(python3 "$source/scripts/matrix.py" releases deb)
    if [ ${#zips[@]} -eq 0 ] || [ ${#debs[@]} -eq 0 ]; then
        echo "release: scripts/matrix.py names no builds to ship" >&2
        exit 1
    fi
    for line in "${zips[@]}"; do
        preset=${line%% *}
        step "Windows ZIP, preset $preset"
        configure_build "$preset"
        (cd "$source/build/$preset" && quietly cpack -G ZIP)
        zip=$(find "$source/build/$preset" -maxdepth 1 -name "$name-*.zip")
        quietly strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$zip"
        cp "$zip" "$out/"
    done

    # Every architecture's packages: the deb preset, and with the toolchain
    # file of each Linux preset that ships them as the cross presets build
    # package.debian (the library alone; cmake/debian_cross.cmake names the
    # architecture and its multiarch folder). The native one has no
    # toolchain file ("-").
    for line in "${debs[@]}"; do
        toolchain_file=${line#* }
        triplet=
        [ "$toolchain_file" = - ] || triplet=${toolchain_file%.cmake}
        build=$source/build/deb${triplet:+-$triplet}
        toolchain=()
        [ -n "$triplet" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$toolchain_file")
        step "Debian packages, preset deb${triplet:+, toolchain $triplet}"
        configure_build deb "$build" "${toolchain[@]}"
        (cd "$build" && quietly cpack -G DEB)
        cp "$build"/*.deb "$out/"
    done
fi

# --- Checksums ---------------------------------------------------------------
step "SHA256SUMS"
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort |
    xargs sha256sum >"$out/SHA256SUMS")
cat "$out/SHA256SUMS"
