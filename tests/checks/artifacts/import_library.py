# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""quarvel.lib in lib.exe's short import format, which MSVC's linker reads:
one import member per exported function, beside the import descriptor and
the two null entries. (GNU dlltool writes ordinary objects with .idata
sections instead.) Read with llvm-readobj."""

import re

from .binary import Arguments, exported_names, expect_same, interface
from .common import Findings, run_tool, say

# The import descriptor, the null import descriptor and the null thunk.
DESCRIPTOR_OBJECTS = 3


def check_import_library(argv):
    parser = Arguments("import-library")
    parser.add_argument("library")
    parser.add_argument("--readobj", required=True)
    interface(parser)
    options = parser.parse_args(argv)
    findings = Findings()
    wanted = exported_names(options.nodes)
    members = run_tool(options.readobj, options.library)
    formats = re.findall(r"\nFormat: ([^\n]+)", members)
    imports = [kind for kind in formats if kind == "COFF-import-file"]
    # __imp_name, or __imp__name where C names take a leading underscore.
    symbols = re.findall(r"Symbol: __imp__?([A-Za-z0-9_]+)", members)
    findings.expect(len(imports) == len(wanted),
                    f"short import members: {len(imports)}, {len(wanted)} wanted\n{members}")
    expect_same(findings, "short import members for", symbols, wanted)
    objects = len(formats) - len(imports)
    if findings.expect(objects <= DESCRIPTOR_OBJECTS,
                       f"{objects} ordinary objects beside the import members, "
                       f"{DESCRIPTOR_OBJECTS} wanted (descriptor, null descriptor, null thunk)"):
        say(f"archive: {len(imports)} short import members, {objects} descriptor objects")
    findings.raise_if_any()


COMMANDS = {"import-library": check_import_library}
