# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""A static library as its users link it: the archive defines for its
programs the exported functions and nothing of its own that could clash
with theirs, and a program linked with it needs no shared quarvel (nor, when
linked -static, a dynamic loader)."""

import re

from .common import Findings, UsageError, run_tool, say

# readelf -sW: "Num: Value Size Type Bind Vis Ndx Name", defined (Ndx a
# section number), global or weak, default visibility.
ELF_VISIBLE = re.compile(r"^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(?:GLOBAL|WEAK) +DEFAULT +[0-9]+ (\S+)$",
                         re.MULTILINE)
# nm -g --defined-only: "value type name". The library's own C++ names (and
# the .refptr stand-ins the compiler makes for them) cannot clash with a
# program's; 32-bit names carry a leading underscore.
NM_DEFINED = re.compile(r"^[0-9a-f]+ [A-Z] (\S+)$", re.MULTILINE)
OWN_CXX_NAME = re.compile(r"^(__?ZN7quarvel|\.refptr\.__?ZN7quarvel)")
# What shows that a program loads quarvel at run time, by format.
NEEDS_QUARVEL = {
    "elf": (("-dW",), re.compile(r"NEEDED[^\n]*libquarvel")),
    "pe": (("-p",), re.compile(r"DLL Name: quarvel", re.IGNORECASE)),
}


def plain_names(text, format_):
    if format_ == "elf":
        return set(ELF_VISIBLE.findall(text))
    names = {re.sub(r"^_([a-z])", r"\1", name) for name in NM_DEFINED.findall(text)}
    return {name for name in names if not OWN_CXX_NAME.match(name)}


def archive_defines(arguments):
    """static-archive elf|pe TOOL ARCHIVE EXPORT...: the names that the archive
    defines for others to link (TOOL: readelf for ELF, nm for PE) are the
    exports, the library's own C++ names aside."""
    if len(arguments) < 4 or arguments[0] not in NEEDS_QUARVEL:
        raise UsageError("static-archive elf|pe TOOL ARCHIVE EXPORT...")
    format_, tool, archive, exports = arguments[0], arguments[1], arguments[2], set(arguments[3:])
    listing = run_tool(tool, "-sW", archive) if format_ == "elf" else \
        run_tool(tool, "-g", "--defined-only", archive)
    defined = plain_names(listing, format_)
    findings = Findings()
    findings.expect(defined == exports, f"{archive} defines for its programs {sorted(defined)}; "
                    f"wanted {sorted(exports)} (besides its own C++ names)")
    findings.raise_if_any()
    say(f"{archive} defines: {' '.join(sorted(defined))}")


def program_without_quarvel(arguments):
    """static-program elf|pe TOOL PROGRAM [static]: the program needs no
    shared quarvel (TOOL: readelf for ELF, objdump for PE); "static": it
    has no dynamic loader either (ELF)."""
    if len(arguments) not in (3, 4) or arguments[0] not in NEEDS_QUARVEL \
            or arguments[3:] not in ([], ["static"]):
        raise UsageError("static-program elf|pe TOOL PROGRAM [static]")
    format_, tool, program = arguments[:3]
    options, needs = NEEDS_QUARVEL[format_]
    findings = Findings()
    findings.expect(not needs.search(run_tool(tool, *options, program)),
                    f"{program} loads a shared quarvel at run time")
    if arguments[3:]:
        findings.expect("INTERP" not in run_tool(tool, "-lW", program),
                        f"the -static program {program} has a dynamic loader")
    findings.raise_if_any()
    say(f"{program} needs no shared quarvel")


COMMANDS = {"static-archive": archive_defines, "static-program": program_without_quarvel}
