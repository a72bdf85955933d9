# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""quarvel.dll of each C runtime flavour, of either toolchain (mingw-w64,
clang-cl): its exports, imports, version resource and manifest, and the
flags and tables that Windows' loader and Windows shops' scanners read.
Read with mingw-w64's objdump and windres, and LLVM's llvm-readobj for what
MSVC's linker adds (Control Flow Guard, SafeSEH, the load configuration)."""

import re

from .binary import (Arguments, commands, exported_names, expect_match, expect_no_match, expect_same,
                     interface)
from .common import Findings, run_tool, say

# What the DLL takes from Windows itself, whatever its runtime.
KERNEL32_FUNCTIONS = ["GetModuleHandleExW", "QueryPerformanceCounter",
                      "QueryPerformanceFrequency", "Sleep"]

# Each C runtime flavour: the DLLs the library imports it from, what it
# imports from them, the family of DLL names a host on it imports, and how
# the version resource's FileDescription names it. The same from both
# toolchains.
RUNTIMES = {
    "msvcrt": {
        "dlls": ["msvcrt.dll"],
        "functions": ["_beginthread", "free", "malloc", "printf"],
        "family": r"msvcrt\.dll",
        "named": r"msvcrt\.dll",
    },
    "msvcr80": {
        "dlls": ["msvcr80.dll"],
        "functions": ["_beginthread", "free", "malloc", "printf"],
        "family": r"msvcr80\.dll",
        "named": r"MSVCR80\.dll",
        # The side-by-side assembly that Windows loads the runtime from.
        "manifest": {"name": r"Microsoft\.VC80\.CRT", "version": r"8\.0\.50727\.[0-9]+",
                     "publicKeyToken": "1fc8b3b9a1e18e3b"},
    },
    "ucrt": {
        "dlls": ["api-ms-win-crt-heap-l1-1-0.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
                 "api-ms-win-crt-stdio-l1-1-0.dll"],
        # Its printf is an inline wrapper around its common entry; the
        # thread's invalid-parameter handler is set around it
        # (print_message_ucrt.cpp).
        "functions": ["_beginthread", "_set_thread_local_invalid_parameter_handler", "free",
                      "malloc", "__acrt_iob_func", "__stdio_common_vfprintf"],
        "family": r"api-ms-win-crt-[a-z]+-l1-1-0\.dll",
        "named": "Universal C runtime",
    },
}

# The manifest's processorArchitecture for the DLL's machine, as objdump
# names its format.
MANIFEST_ARCHITECTURES = {"pei-i386": "x86", "pei-x86-64": "amd64"}

# DllCharacteristics and what each bit means to the loader.
DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA = 0x40, 0x100, 0x20
NO_SEH, GUARD_CF = 0x400, 0x4000
# GuardFlags: the loader enforces the guard only with both, and with the
# checker's pointer to replace.
CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT = 0x100, 0x400
PE32, PE32_PLUS = 0x10B, 0x20B


def arguments(command, argv):
    parser = Arguments(command)
    parser.add_argument("library")
    parser.add_argument("--objdump")
    parser.add_argument("--windres")
    parser.add_argument("--readobj")
    # The build's word size (CMAKE_SIZEOF_VOID_P): 4 or 8.
    parser.add_argument("--bits", type=int, choices=(4, 8))
    parser.add_argument("--crt", choices=sorted(RUNTIMES))
    parser.add_argument("--version")
    # Every check takes the interface, so that the build passes all of
    # them the same arguments; the exports need it.
    interface(parser, required=command == "pe-exports")
    options = parser.parse_args(argv)
    for needed in NEEDS[command]:
        if getattr(options, needed) is None:
            parser.error(f"--{needed} is needed")
    return options


def headers(options):
    return run_tool(options.objdump, "-p", options.library)


def imported_dlls(text):
    return [name.strip().lower() for name in re.findall(r"DLL Name: ([^\n]+)", text)]


def check_exports(options):
    findings = Findings()
    text = headers(options)
    wanted = exported_names(options.nodes)
    # The table runs from its heading to the next empty line.
    table = text[text.find("[Ordinal/Name Pointer] Table"):].split("\n\n")[0]
    expect_same(findings, "exported names", re.findall(r"\[ *[0-9]+\] ([^ \t\r\n]+)", table),
                wanted)
    check_export_slots(findings, text, len(wanted))
    findings.raise_if_any()


def check_export_slots(findings, text, wanted):
    """The export address table as dumpbin and dependency viewers show it:
    one slot per exported name, numbered from ordinal 1, none empty. (A
    linker may write base 0 and a leading slot with RVA 0, which the names
    alone hide.)"""
    base = re.search(r"\nOrdinal Base[ \t]+([0-9]+)\n", text)
    slots = re.search(r"\n[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)\n", text)
    if not findings.expect(base and slots, "no ordinal base or export address table size "
                           "in the export table"):
        return
    base, slots = int(base.group(1)), int(slots.group(1), 16)
    table = re.search(r"Export Address Table -- Ordinal Base[^\n]*\n([ \t]+\[[^\n]*\n)*", text)
    listed = re.findall(r"\+base\[ *[0-9]+\] +([0-9a-fA-F]+)", table.group(0) if table else "")
    empty = [rva for rva in listed if int(rva, 16) == 0]
    if findings.expect(base == 1 and slots == wanted and len(listed) == wanted and not empty,
                       f"export address table: ordinal base {base}, {slots} slots "
                       f"({len(listed)} listed, {len(empty)} empty); wanted base 1 and "
                       f"{wanted} slots, none empty"):
        say(f"export address table: ordinal base 1, {wanted} slots, none empty")


def check_imports(options):
    findings = Findings()
    text = headers(options)
    runtime = RUNTIMES[options.crt]
    expect_same(findings, "imported DLLs", imported_dlls(text), ["kernel32.dll"] + runtime["dlls"])
    # What each imports, by name: the platform services and nothing more.
    expect_same(findings, "imported functions",
                re.findall(r"\n\t[0-9a-f]+\t +[0-9]+  ([A-Za-z_0-9]+)", text),
                KERNEL32_FUNCTIONS + runtime["functions"])
    findings.raise_if_any()


def check_host_runtime(options):
    """A host program imports its flavour's runtime, and only that besides
    kernel32: without that the order test of that flavour proves nothing."""
    findings = Findings()
    dlls = imported_dlls(headers(options))
    family = re.compile(RUNTIMES[options.crt]["family"])
    others = [name for name in dlls if not family.fullmatch(name) and name != "kernel32.dll"]
    runtime = [name for name in dlls if family.fullmatch(name)]
    if findings.expect(runtime and not others,
                       f"a host on {options.crt} imports: {';'.join(dlls)}"):
        say(f"a host on {options.crt} imports: {';'.join(dlls)}")
    findings.raise_if_any()


def check_resources(options):
    findings = Findings()
    resources = run_tool(options.windres, "-i", options.library, "-O", "rc")
    runtime = RUNTIMES[options.crt]
    words = options.version.replace(".", ", ") + ", 0"
    version = re.escape(options.version)
    for field in ("FILEVERSION", "PRODUCTVERSION"):
        expect_match(findings, f"{field} {words}", resources, f"{field} {re.escape(words)}\n")
    for field, value in (("FileVersion", version), ("ProductVersion", version),
                         ("OriginalFilename", r"quarvel\.dll"),
                         ("FileDescription", f"[^\"]*{runtime['named']}[^\"]*")):
        expect_match(findings, f'VALUE "{field}"', resources, f'VALUE "{field}", "{value}"')
    wanted = runtime.get("manifest")
    if wanted:
        check_manifest(findings, options, resources, wanted)
    else:
        expect_no_match(findings, "manifest resource", resources, r"\n[0-9]+ 24 ")
    findings.raise_if_any()


def check_manifest(findings, options, resources, wanted):
    """The manifest (resource 2 of type 24) binds the runtime's assembly for
    the DLL's own machine; windres shows it as strings with doubled quotes."""
    manifest = re.search(r"\n2 24 [^\n]*\nBEGIN\n(  \"[^\n]*\n)+END", resources)
    manifest = manifest.group(0).replace('""', '"') if manifest else ""
    machine = re.search(r"file format (\S+)", headers(options))
    architecture = MANIFEST_ARCHITECTURES.get(machine.group(1) if machine else "")
    if not findings.expect(architecture, "manifest: no side-by-side runtime for the machine "
                           f"{machine.group(1) if machine else '(unknown)'}"):
        return
    attributes = dict(wanted, processorArchitecture=architecture)
    for attribute, value in attributes.items():
        expect_match(findings, f'manifest (resource 2) binds {attribute}="{value}"', manifest,
                     f'<dependentAssembly>[^<]*<assemblyIdentity[^>]* {attribute}="{value}"')


def check_hardening(options):
    findings = Findings()
    text = headers(options)
    magic = re.search(r"\nMagic[ \t]+([0-9a-fA-F]+)", text)
    wanted_magic, named = (PE32, "PE32 (32-bit)") if options.bits == 4 else \
        (PE32_PLUS, "PE32+ (64-bit)")
    if findings.expect(magic and int(magic.group(1), 16) == wanted_magic,
                       f"{named}: magic {magic.group(1) if magic else '(none)'}"):
        say(f"{named}: yes")
    flags = re.search(r"DllCharacteristics[ \t]+([0-9a-fA-F]+)", text)
    flags = int(flags.group(1), 16) if flags else 0
    wanted = {"DYNAMIC_BASE": DYNAMIC_BASE, "NX_COMPAT": NX_COMPAT}
    if options.bits == 8:
        wanted["HIGH_ENTROPY_VA"] = HIGH_ENTROPY_VA
    for name, bit in wanted.items():
        if findings.expect(flags & bit, f"DllCharacteristics {flags:#x}: {name} wanted"):
            say(f"{name}: yes ({flags:#x})")
    expect_match(findings, "relocations for ASLR", text,
                 r"Base Relocation Directory \[\.reloc\]|\.reloc")
    expect_match(findings, "no thread-local storage (callbacks)", text,
                 r"Entry 9 0+ 0+ Thread Storage Directory")
    findings.raise_if_any()


def readobj(options, *what):
    return run_tool(options.readobj, *what, options.library)


def hex_field(findings, text, name):
    """A hexadecimal field of llvm-readobj's output as a number: "Name: 0x..."
    or, for flags that it spells out one per line, "Name [ (0x...)"."""
    found = re.search(rf"\n *{name}(: | \[ \()0x([0-9A-Fa-f]+)", text)
    findings.expect(found, f"{name}: not in llvm-readobj's output")
    return int(found.group(2), 16) if found else 0


def expect_bits(findings, what, value, mask):
    if findings.expect(value & mask == mask, f"{what}: not set ({value:#x})"):
        say(f"{what}: yes")


def check_guard(options):
    findings = Findings()
    text = readobj(options, "--file-headers")
    optional = text[text.find("ImageOptionalHeader {"):]
    flags = hex_field(findings, optional, "Characteristics")
    expect_bits(findings, "GUARD_CF", flags, GUARD_CF)
    if options.bits == 4:
        # 32-bit exceptions dispatch through handlers on the stack; the DLL
        # must either list the valid ones (SafeSEH) or declare it has none.
        config = readobj(options, "--coff-load-config")
        if findings.expect(flags & NO_SEH or re.search(r"SEHandlerCount: [1-9]", config),
                           "neither NO_SEH nor a SafeSEH handler table"):
            say("NO_SEH or a SafeSEH table: yes")
    findings.raise_if_any()


def check_load_config(options):
    findings = Findings()
    config = readobj(options, "--coff-load-config")
    guard_flags = hex_field(findings, config, "GuardFlags")
    expect_bits(findings, "GuardFlags CF_INSTRUMENTED", guard_flags, CF_INSTRUMENTED)
    expect_bits(findings, "GuardFlags CF_FUNCTION_TABLE_PRESENT", guard_flags,
                CF_FUNCTION_TABLE_PRESENT)
    pointers = {"GuardCFCheckFunction": "the guard check pointer",
                "GuardCFFunctionTable": "the guard function table",
                "SecurityCookie": "the stack cookie"}
    if options.bits == 8:
        pointers["GuardCFCheckDispatch"] = "the dispatch pointer for 64-bit guarded calls"
    for field, what in pointers.items():
        if findings.expect(hex_field(findings, config, field),
                           f"load configuration: {what} ({field}) is missing"):
            say(f"load configuration: {what} ({field}): present")
    findings.raise_if_any()


NEEDS = {
    "pe-exports": ["objdump"],
    "pe-imports": ["objdump", "crt"],
    "pe-host-runtime": ["objdump", "crt"],
    "pe-resources": ["objdump", "windres", "crt", "version"],
    "pe-hardening": ["objdump", "bits"],
    "pe-guard": ["readobj", "bits"],
    "pe-load-config": ["readobj", "bits"],
}


def coff_default_libraries(argv):
    """coff-default-libraries OBJECT --readobj=... --wanted=LIB... --refused=LIB...:
    the libraries an object asks the linker for (its /DEFAULTLIB directives)
    include every wanted one and none whose name has a refused one in it; what cl's /MD and /MT
    decide."""
    parser = Arguments("coff-default-libraries")
    parser.add_argument("object")
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--wanted", action="append", default=[])
    parser.add_argument("--refused", action="append", default=[])
    options = parser.parse_args(argv)
    text = run_tool(options.readobj, "--coff-directives", options.object)
    asked = [name.lower() for name in re.findall(r"/defaultlib:\"?([^\s\"]+)", text, re.I)]
    findings = Findings()
    for library in options.wanted:
        findings.expect(library.lower() in asked, f"{options.object} does not ask for {library} "
                        f"(it asks for {', '.join(asked) or 'nothing'})")
    for library in options.refused:
        findings.expect(not any(library.lower() in name for name in asked),
                        f"{options.object} asks for {library}")
    findings.raise_if_any()
    say(f"{options.object} asks the linker for {', '.join(asked)}")


COMMANDS = commands(arguments, {
    "pe-exports": check_exports,
    "pe-imports": check_imports,
    "pe-host-runtime": check_host_runtime,
    "pe-resources": check_resources,
    "pe-hardening": check_hardening,
    "pe-guard": check_guard,
    "pe-load-config": check_load_config,
})
COMMANDS["coff-default-libraries"] = coff_default_libraries
