# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""What the checks of built binaries (elf, pe, import_library) share: their
arguments as the build passes them, and the library's interface."""

import argparse
import re

from .common import UsageError, say


class Arguments(argparse.ArgumentParser):
    """argparse that reports a wrong call as a usage error, not an exit."""

    def __init__(self, command):
        super().__init__(prog=command, add_help=False)

    def error(self, message):
        raise UsageError(message)


def cmake_bool(text):
    """A boolean as CMake writes it (ON, 1, TRUE, YES; the rest is false)."""
    return text.strip().upper() in ("1", "ON", "TRUE", "YES", "Y")


def interface(parser, required=True):
    """--node NODE=name,name...: each version node (oldest first) with the
    functions it brought, as cmake/exports.cmake lists them."""
    parser.add_argument("--node", action="append", default=[], required=required,
                        type=lambda text: _node(text), dest="nodes")


def _node(text):
    node, _, names = text.partition("=")
    if not node or not names:
        raise argparse.ArgumentTypeError(f"--node {text}: NODE=name,name... wanted")
    return node, [name for name in names.split(",") if name]


def exported_names(nodes):
    return [name for _, names in nodes for name in names]


def expect_same(findings, what, found, expected):
    """found and expected hold the same names, as many times each."""
    if findings.expect(sorted(found) == sorted(expected),
                       f"{what}:\n  found:    {';'.join(sorted(found))}\n"
                       f"  expected: {';'.join(sorted(expected))}"):
        say(f"{what}: {';'.join(sorted(found))}")


def expect_match(findings, what, text, pattern):
    if findings.expect(re.search(pattern, text), f"{what}: not found ({pattern})"):
        say(f"{what}: yes")


def expect_no_match(findings, what, text, pattern):
    found = re.search(pattern, text)
    if findings.expect(not found, f"{what}: found {found.group(0).strip() if found else ''}"):
        say(f"{what}: no")


def commands(arguments, checks):
    """COMMANDS for a module whose checks each take `arguments(name, argv)`."""
    return {name: (lambda argv, name=name, check=check: check(arguments(name, argv)))
            for name, check in checks.items()}
