#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# The contributor checks, all at once:
# - clang-format-16: every C and C++ file laid out as .clang-format says;
# - clang-tidy-16: every source in src/ clean under .clang-tidy, each with
#   the compile command of a build that compiles it: Linux (clang 16), 64-bit
#   Windows with mingw-w64, 64-bit Windows in MSVC's dialect (clang-cl),
#   which alone has the load configuration, and Linux on musl, which alone
#   has musl's stack request;
# - shellcheck: every shell script (a *.sh file, or one starting #!.../sh,
#   bash or dash);
# - pyflakes3 over every Python file and "node --check" over every
#   JavaScript file: the examples for hosts in other languages.
# Files are found by name among those git tracks, so new ones are checked
# once added, without being listed here; what a contributor keeps beside
# them untracked (notes, an example's node_modules/) is theirs. In a tree
# that is no git checkout (a release tarball) every file is the project's,
# but for build trees and the debian/ a packager adds. The builds are
# configured, never built, in build/lint.
#
# Exit status: 0 clean, 1 findings, 2 a tool or a build it needs is missing.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

lint_dir=build/lint
failed=()

missing=()
checkout=false
[ -e .git ] && checkout=true
tools=(clang-format-16 clang-tidy-16 clang-16 shellcheck pyflakes3 node cmake)
$checkout && tools+=(git)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "lint: cannot run: missing ${missing[*]} (Debian packages clang-format-16," \
        "clang-tidy-16, clang-16, shellcheck, pyflakes3, nodejs, cmake, git)" >&2
    exit 2
fi

# The project's files whose names match the patterns given (all of them
# without a pattern); a tracked file deleted in the working tree is no
# longer there to check.
tree_files() {
    local file pattern
    if $checkout; then
        git -c core.quotePath=off ls-files --cached -- "$@"
    else
        find . -type d \( -path ./build -o -path ./debian -o -exec test -e '{}/CMakeCache.txt' \; \) -prune \
            -o -type f -print | sed 's|^\./||'
    fi | sort -u | while IFS= read -r file; do
        [ -e "$file" ] || continue
        if $checkout || [ $# -eq 0 ]; then
            printf '%s\n' "$file"
            continue
        fi
        for pattern in "$@"; do
            # shellcheck disable=SC2053 # the pattern is a glob, as git's pathspecs are
            if [[ $file == $pattern ]]; then
                printf '%s\n' "$file"
                break
            fi
        done
    done
}

# --- clang-format ----------------------------------------------------------
mapfile -t c_files < <(tree_files '*.c' '*.cpp' '*.h')
echo "lint: clang-format: ${#c_files[@]} C and C++ files"
clang-format-16 --dry-run -Werror "${c_files[@]}" || failed+=(clang-format)

# --- clang-tidy --------------------------------------------------------------
# configure NAME CMAKE_ARGUMENTS...: the compile commands of one build, with
# only the library configured. Include paths on the command line rather than
# in response files, which clang-tidy does not read from a compile database.
configure() {
    local dir=$lint_dir/$1
    shift
    if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_C_USE_RESPONSE_FILE_FOR_INCLUDES=OFF -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF \
        -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF \
        -DQUARVEL_INSTALL=OFF -DQUARVEL_PACKAGE=OFF "$@" >"$dir.log" 2>&1; then
        tail -n 20 "$dir.log" >&2
        echo "lint: cannot configure the $(basename "$dir") build for clang-tidy (log: $dir.log)" >&2
        exit 2
    fi
}

# The sources a build's compile database has, relative to the top.
database_files() {
    sed -n 's|^ *"file": "'"$PWD"'/\(.*\)",\{0,1\}$|\1|p' "$lint_dir/$1/compile_commands.json" | sort -u
}

mkdir -p "$lint_dir"
configure linux -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
configure win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
configure win64-msvc -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-pc-windows-msvc.cmake
configure musl -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-linux-musl.cmake

# clang does not know this GCC option of the mingw-w64 build (it changes
# only which inline functions a DLL exports).
sed -i 's/ -fno-keep-inline-dllexport//g' "$lint_dir/win64/compile_commands.json"
# clang finds mingw-w64's C headers but not the C++ headers of Debian's
# -posix GCC (their directory is named 12-posix, not a version): take the
# C++ ones from the compiler itself.
mingw_cxx=$(sed -n 's/^ *"command": "\([^ ]*g++[^ ]*\) .*/\1/p' "$lint_dir/win64/compile_commands.json" | head -n 1)
mingw_args=(--extra-arg=--target=x86_64-w64-mingw32)
while read -r dir; do
    mingw_args+=("--extra-arg=-isystem$dir")
done < <("$mingw_cxx" -x c++ -E -v /dev/null 2>&1 </dev/null |
    sed -n '/^#include <...> search starts here:/,/^End of search list/{/^ .*\/c++/s/^ //p}')

# musl-gcc takes musl's headers from its specs file, which clang does not
# read: the same headers in place of the system's (clang's own stay).
musl_args=(--extra-arg=-nostdlibinc --extra-arg=-isystem/usr/include/x86_64-linux-musl)

# Each source of src/ with the first build that compiles it.
mapfile -t sources < <(tree_files 'src/*.c' 'src/*.cpp')
declare -A build_of
for build in linux win64 win64-msvc musl; do
    while read -r file; do
        [ -n "${build_of[$file]:-}" ] || build_of[$file]=$build
    done < <(database_files "$build")
done
for build in linux win64 win64-msvc musl; do
    files=()
    for file in "${sources[@]}"; do
        [ "${build_of[$file]:-}" = "$build" ] && files+=("$file")
    done
    [ ${#files[@]} -gt 0 ] || continue
    extra=()
    [ "$build" = win64 ] && extra=("${mingw_args[@]}")
    [ "$build" = musl ] && extra=("${musl_args[@]}")
    echo "lint: clang-tidy ($build build): ${files[*]}"
    clang-tidy-16 -p "$lint_dir/$build" --quiet "${extra[@]}" "${files[@]}" 2>&1 |
        grep -v '^[0-9]* warnings\( and [0-9]* errors\)\{0,1\} generated\.$'
    [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("clang-tidy ($build)")
done
for file in "${sources[@]}"; do
    if [ -z "${build_of[$file]:-}" ]; then
        echo "lint: clang-tidy: $file: no lint build compiles it; add one to scripts/lint.sh" >&2
        failed+=("clang-tidy ($file)")
    fi
done

# --- shellcheck --------------------------------------------------------------
scripts=()
while read -r file; do
    case $file in
        *.sh) scripts+=("$file") ;;
        *) head -n 1 "$file" 2>/dev/null | grep -Eq '^#! */[^ ]*/(env +)?(ba|da)?sh( |$)' &&
            scripts+=("$file") ;;
    esac
done < <(tree_files)
echo "lint: shellcheck: ${scripts[*]}"
shellcheck "${scripts[@]}" || failed+=(shellcheck)

# --- Python and JavaScript ---------------------------------------------------
mapfile -t python_files < <(tree_files '*.py')
if [ ${#python_files[@]} -gt 0 ]; then
    echo "lint: pyflakes3: ${python_files[*]}"
    pyflakes3 "${python_files[@]}" || failed+=(pyflakes3)
fi
mapfile -t javascript_files < <(tree_files '*.js' '*.cjs' '*.mjs')
for file in "${javascript_files[@]}"; do
    echo "lint: node --check: $file"
    node --check "$file" || failed+=("node --check ($file)")
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "lint: findings from ${failed[*]}" >&2
    exit 1
fi
echo "lint: clean"
