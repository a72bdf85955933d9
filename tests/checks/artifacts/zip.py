# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""The Windows ZIP as its users take it: each C runtime flavour in a folder
named after it, with what a user links and loads, no binary outside those
folders, what holds for all of them at the top, the DLL of each folder
importing its own runtime, and the ZIP's own README."""

import re
import zipfile
from pathlib import Path

from .common import Findings, UsageError, run_tool, say

# At the top, for every flavour.
TOP = ("quarvel.def", "README.md", "LICENSE", "CHANGELOG.md")
# The manual pages, as HTML, when the build had mandoc to render them.
MANUALS = ("share/doc/quarvel/quarvel.3.html", "share/doc/quarvel/quarvel_StartThread.3.html")
PER_FLAVOUR = ("bin/quarvel.dll", "lib/libquarvel.dll.a", "lib/quarvel.lib", "include/quarvel.h",
               "lib/cmake/quarvel/quarvelConfig.cmake", "lib/cmake/quarvel/quarvelTargets.cmake",
               "lib/pkgconfig/quarvel.pc")
# The DLL that shows which runtime a flavour's quarvel.dll was linked with:
# the older runtimes are one DLL named after the flavour; the UCRT is its
# api sets, of which printf's is one.
RUNTIME_DLL = {"ucrt": "api-ms-win-crt-stdio-l1-1-0.dll"}
# The ZIP's README, not the project's: which folder is for which host, and
# the example to build from them.
README_SAYS = ("for Windows", "`ucrt/`", "`msvcrt/`", "quarvel_StartThread(t, 500)", "cl /std:c11")
PROJECT_README = re.compile(r"scripts/test\.sh|## The two commands")
BINARY = re.compile(r"quarvel[^/]*\.(dll|lib|a)$")
GUARD_CF = 0x4000


def runtime_dll(crt):
    return RUNTIME_DLL.get(crt, f"{crt}.dll")


def pe_headers(objdump, path):
    return run_tool(objdump, "-p", str(path))


def imported_dlls(headers):
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}


def dll_characteristics(headers):
    found = re.search(r"DllCharacteristics\s+([0-9a-fA-F]+)", headers)
    return int(found.group(1), 16) if found else None


def check_zip(arguments):
    """zip ZIP UNPACK_DIR OBJDUMP CRT,CRT... [manuals] [guard_cf]"""
    if len(arguments) < 4 or not set(arguments[4:]) <= {"manuals", "guard_cf"}:
        raise UsageError("zip ZIP UNPACK_DIR OBJDUMP CRT,CRT... [manuals] [guard_cf]")
    path, unpack, objdump, crts = Path(arguments[0]), Path(arguments[1]), arguments[2], \
        arguments[3].split(",")
    options = set(arguments[4:])
    findings = Findings()
    with zipfile.ZipFile(path) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        say(f"{path}:\n" + "\n".join(names))
        root = names[0].split("/")[0]
        inside = {name[len(root) + 1:] for name in names if name.startswith(root + "/")}
        wanted = list(TOP) + (list(MANUALS) if "manuals" in options else [])
        wanted += [f"{crt}/{file}" for crt in crts for file in PER_FLAVOUR]
        for file in wanted:
            findings.expect(file in inside, f"{root}/{file} is missing from {path}")
        stray = sorted(name for name in inside if BINARY.search(name)
                       and not any(name.startswith(f"{crt}/bin/") or name.startswith(f"{crt}/lib/")
                                   for crt in crts))
        findings.expect(not stray, f"outside the flavour folders: {', '.join(stray)}")
        unpack.mkdir(parents=True, exist_ok=True)
        archive.extractall(unpack)
    top = unpack / root
    for crt in crts:
        if not (top / crt / "bin" / "quarvel.dll").exists():
            continue
        headers = pe_headers(objdump, top / crt / "bin" / "quarvel.dll")
        wanted_dll = runtime_dll(crt)
        if findings.expect(wanted_dll in imported_dlls(headers),
                           f"{crt}/bin/quarvel.dll is not the {crt} flavour (it imports "
                           f"{', '.join(sorted(imported_dlls(headers)))}; {wanted_dll} wanted)"):
            say(f"{crt}/bin/quarvel.dll imports its runtime: {wanted_dll}")
        # MSVC's dialect: what sets these DLLs apart from the mingw-w64 ones.
        if "guard_cf" in options:
            flags = dll_characteristics(headers)
            if findings.expect(flags is not None and flags & GUARD_CF,
                               f"{crt}/bin/quarvel.dll: no GUARD_CF (DllCharacteristics {flags:#x})"
                               if flags is not None else f"{crt}/bin/quarvel.dll: no DllCharacteristics"):
                say(f"{crt}/bin/quarvel.dll carries GUARD_CF")
    readme = (top / "README.md").read_text(encoding="utf-8") if (top / "README.md").exists() else ""
    for wanted in README_SAYS:
        findings.expect(wanted in readme, f"the ZIP's README.md does not say \"{wanted}\"")
    if findings.expect(not PROJECT_README.search(readme),
                       "the ZIP carries the project's README.md, not its own"):
        say("README.md is the ZIP's own")
    findings.raise_if_any()


COMMANDS = {"zip": check_zip}
