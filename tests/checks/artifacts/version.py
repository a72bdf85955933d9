# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""The version, read where it is written (the public header's
QUARVEL_VERSION_* macros), and held up against what is written by hand:
CHANGELOG.md's newest release and the newest symbol version node."""

import re

from .changelog import newest_release
from .common import CheckFailed, Findings, UsageError, say

PARTS = ("MAJOR", "MINOR", "PATCH")


def read_version(header_text, where="quarvel.h"):
    """MAJOR.MINOR.PATCH from the header's macros, each a plain number on a
    line of its own."""
    parts = []
    for part in PARTS:
        found = re.search(rf"^#define QUARVEL_VERSION_{part} ([0-9]+)$", header_text, re.MULTILINE)
        if not found:
            raise CheckFailed([f"{where}: no line \"#define QUARVEL_VERSION_{part} <number>\""])
        parts.append(found.group(1))
    return ".".join(parts)


def as_numbers(version):
    return tuple(int(part) for part in version.split("."))


def read_file(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def print_version(arguments):
    """version HEADER: prints the header's version (for scripts/release.sh)."""
    if len(arguments) != 1:
        raise UsageError("version HEADER")
    print(read_version(read_file(arguments[0]), arguments[0]))


def version_agrees(arguments):
    """version-agrees HEADER CHANGELOG NEWEST_NODE NODE_RELEASE: the newest
    release of CHANGELOG.md is the header's version, and the newest version
    node's release (a <major>.<minor>.0) is of the same major version and no
    later."""
    if len(arguments) != 4:
        raise UsageError("version-agrees HEADER CHANGELOG NEWEST_NODE NODE_RELEASE")
    header, changelog, node, node_release = arguments
    version = read_version(read_file(header), header)
    say(f"quarvel.h: version {version}")
    findings = Findings()
    newest = newest_release(read_file(changelog))
    findings.expect(newest == version,
                    f"CHANGELOG.md's newest release is {newest}, but quarvel.h says {version}: "
                    "a release is written in both, a change without one under [Unreleased]")
    wanted, given = as_numbers(version), as_numbers(node_release)
    findings.expect(given[0] == wanted[0] and given <= wanted,
                    f"the newest symbol version node {node} (cmake/exports.cmake) does not belong "
                    f"to version {version} of quarvel.h: it comes with release {node_release}, "
                    "which must be of the same major version and no later")
    findings.raise_if_any()
    say(f"CHANGELOG.md: {newest} is the newest release; the newest version node {node} agrees")


COMMANDS = {"version": print_version, "version-agrees": version_agrees}
