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
#   quarvel-<version>.spdx           an SPDX bill of materials of those files
#   quarvel-<version>-win32.zip      and -win64, -win32-msvc, -win64-msvc:
#                                    the Windows DLLs (presets win32, ...)
#   libquarvel1_<version>-1_<arch>.deb, libquarvel-dev_...: the deb preset
#   SHA256SUMS                       over all of them
# --source-only makes the tarball, the bill of materials and SHA256SUMS.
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
jobs=$(nproc 2>/dev/null || echo 2)

# The version is written once, in the public header's QUARVEL_VERSION_*.
version_part() {
    git -C "$top" show "$commit:include/quarvel.h" |
        sed -n "s/^#define QUARVEL_VERSION_$1 \([0-9][0-9]*\)\$/\1/p" | head -n 1
}
version="$(version_part MAJOR).$(version_part MINOR).$(version_part PATCH)"
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "release: no QUARVEL_VERSION_MAJOR, _MINOR and _PATCH in $commit:include/quarvel.h" >&2
    exit 1
fi
name=quarvel-$version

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
git -C "$top" archive --format=tar --prefix="$name/" "$commit" | tar -C "$work/src" -xf -
tar -C "$work/src" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='go-w,a+rX' -cf - "$name" |
    gzip -9n >"$out/$name.tar.gz"
source=$work/src/$name

# --- The bill of materials ---------------------------------------------------
# reuse's SPDX document of the tarball's files, with their licences and
# checksums. reuse dates it now, names it with a random UUID and its creator
# "Anonymous": it gets the release's time instead, a name made from the
# tarball's checksum, which is as unique as the release itself, and the
# project's developers as its creator.
step "$name.spdx"
# (Its warning that the tree is no git checkout is what is meant here.)
if ! (cd "$source" && reuse --root . spdx 2>"$work/reuse.log") >"$work/sbom.spdx"; then
    cat "$work/reuse.log" >&2
    exit 1
fi
tarball_sum=$(sha256sum "$out/$name.tar.gz" | cut -d ' ' -f 1)
created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
sed -e "s|^Created: .*|Created: $created|" \
    -e '/^Creator: Person: Anonymous ()$/d' \
    -e 's|^Creator: Organization: Anonymous ()$|Creator: Organization: the quarvel developers|' \
    -e "s|^DocumentNamespace: .*|DocumentNamespace: http://spdx.org/spdxdocs/$name-$tarball_sum|" \
    -e "s|^DocumentName: .*|DocumentName: $name|" \
    "$work/sbom.spdx" >"$out/$name.spdx"

# --- The binaries ------------------------------------------------------------
# configure_build PRESET: configures and builds the preset in the unpacked
# tree, with nothing but what its packages hold.
configure_build() {
    quietly cmake --preset "$1" -S "$source" -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF \
        -DQUARVEL_BUILD_BENCHMARKS=OFF
    quietly cmake --build "$source/build/$1" -j "$jobs"
}

if ! $source_only; then
    # CPack's ZIP generator takes the installed files' times and its own
    # order; strip-nondeterminism sorts the members and gives them the
    # release's time and fixed modes.
    for preset in win32 win64 win32-msvc win64-msvc; do
        step "Windows ZIP, preset $preset"
        configure_build "$preset"
        (cd "$source/build/$preset" && quietly cpack -G ZIP)
        zip=$(find "$source/build/$preset" -maxdepth 1 -name "$name-*.zip")
        quietly strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$zip"
        cp "$zip" "$out/"
    done

    step "Debian packages, preset deb"
    configure_build deb
    (cd "$source/build/deb" && quietly cpack -G DEB)
    cp "$source"/build/deb/*.deb "$out/"
fi

# --- Checksums ---------------------------------------------------------------
step "SHA256SUMS"
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort |
    xargs sha256sum >"$out/SHA256SUMS")
cat "$out/SHA256SUMS"
