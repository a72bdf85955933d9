# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""libquarvel.so as a host's loader sees it: what it exports, what it takes
from other libraries, and how it is linked. Read with the target's readelf
and nm (the build's CMAKE_READELF and CMAKE_NM), so that a cross build is
read as its own architecture."""

import re

from .binary import (Arguments, commands, cmake_bool, expect_match, expect_no_match, expect_same,
                     interface)
from .common import Findings, run_tool, say

# What the library may take from the C library, by name, whatever its
# version: a call that is not here is a new dependency, to be added on
# purpose. Anything of the C++ runtime (_Z*, __cxa_*, __gxx_*) or of
# libgcc_s (_Unwind_*) is not, nor ever will be.
C_LIBRARY_CALLS = {
    "threads": {"pthread_create", "pthread_attr_init", "pthread_attr_destroy",
                "pthread_attr_setdetachstate", "pthread_attr_setstacksize",
                "pthread_mutex_lock", "pthread_mutex_unlock",
                "pthread_cond_init", "pthread_cond_destroy", "pthread_cond_wait",
                "pthread_cond_timedwait", "pthread_condattr_init",
                "pthread_condattr_destroy", "pthread_condattr_setclock"},
    "time": {"clock_gettime", "clock_nanosleep", "poll", "sysconf"},
    # glibc's entry points with a 64-bit time_t on 32-bit targets.
    "64-bit time": {"__clock_gettime64", "__clock_nanosleep_time64",
                    "__pthread_cond_timedwait64"},
    # The stack request (posix_stack_*.cpp): where the thread's stack is.
    "stack": {"dl_iterate_phdr", "dlsym"},
    "memory": {"malloc", "free"},
    "the misuse message": {"printf", "__errno_location"},
    # The stack protector's failure path and, where the loader keeps it,
    # its canary.
    "stack protector": {"__stack_chk_fail", "__stack_chk_guard"},
    # What the compiler's code and libgcc's helpers linked into the library
    # call (32-bit ARM's division by zero raises SIGFPE).
    "compiler helpers": {"memset", "raise"},
}

# The definitions that run code when the library is loaded or unloaded.
LOAD_CODE = r"\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)"

# The loader by its file name: ld-linux-<arch>.so.N, ld64.so.N, ld.so.1.
LOADER = re.compile(r"ld(64)?(-linux[-a-z0-9_]*)?\.so\.[0-9]+")

# Machines whose GNU linker puts the GOT after the end of the RELRO region
# (ld --verbose: DATA_SEGMENT_RELRO_END before .got) and .dynamic in the
# read-only segment, whatever the flags: readelf's name of e_machine.
GOT_OUTSIDE_RELRO = re.compile(r"MIPS")
# What may then be writable: the GOT and plain data.
WRITABLE_OUTSIDE_RELRO = re.compile(r"\.(got|s?data|s?bss)")


def arguments(command, argv):
    """Every check takes the same arguments, so that the build passes all of
    them the build's facts alike."""
    parser = Arguments(command)
    parser.add_argument("library")
    parser.add_argument("--readelf", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--sanitized", type=cmake_bool, default=False)
    interface(parser, required=command == "elf-exports")
    # The C library's name (libc.so.6, musl's libc.so), and where it keeps
    # its threads and dlsym apart (glibc before 2.34), if it does.
    parser.add_argument("--c-library", default="libc.so.6")
    parser.add_argument("--thread-library", default="")
    parser.add_argument("--dl-library", default="")
    # A 32-bit target whose glibc offers 64-bit time (_TIME_BITS=64).
    parser.add_argument("--time-bits-64", type=cmake_bool, default=False)
    # Whether the build fortifies (not in Debug), and the checked forms that
    # it found its compiler and C library give the library's calls,
    # comma-separated (none: clang with glibc 2.36 leaves printf as it is in
    # C++).
    parser.add_argument("--fortified", type=cmake_bool, default=False)
    parser.add_argument("--fortified-calls", default="")
    return parser.parse_args(argv)


def dynamic_symbols(options, *which):
    """(name, version, type) of each dynamic symbol as nm prints them in the
    POSIX format, the same from GNU and LLVM nm on every architecture, where
    readelf's table grows per-architecture columns (ppc64el's
    "[<localentry>: 8]"). version is "" (unversioned), "@v" (a reference,
    or not the default) or "@@v"."""
    listing = run_tool(options.nm, "--dynamic", "--format=posix", *which, options.library)
    symbols = []
    for line in listing.splitlines():
        found = re.match(r"([^ ]+) ([A-Za-z]) ", line)
        if found:
            name, at, version = found.group(1).partition("@")
            symbols.append((name, at + version, found.group(2)))
    return symbols


def undefined_names(options):
    return [name for name, _, _ in dynamic_symbols(options, "--undefined-only")]


def check_exports(options):
    findings = Findings()
    versions = run_tool(options.readelf, "-VW", options.library)
    # One line per definition; GNU and LLVM readelf differ in how they print
    # its offset (000000 or 0x0000), which is not read.
    nodes = re.findall(r"Flags: none +Index: [0-9]+ +Cnt: [0-9]+ +Name: ([^ \n]+)", versions)
    expect_same(findings, "version nodes defined", nodes, [node for node, _ in options.nodes])
    # Every defined dynamic symbol, with its version: each function under its
    # node, and besides them only the linker's marker symbol of each node (an
    # absolute symbol named after it), which GNU nm shows bare (QUARVEL_1.0)
    # and LLVM nm with its version (QUARVEL_1.0@@QUARVEL_1.0). Local symbols
    # (the section symbols that the ARM linkers put in the table, in lower
    # case) are nothing a host can bind to.
    exported = []
    for name, version, kind in dynamic_symbols(options, "--defined-only"):
        if kind.islower():
            continue
        if kind == "A" and name in nodes and version in ("", "@@" + name):
            continue
        exported.append(name + version)
    expect_same(findings, "exported symbols", exported,
                [f"{name}@@{node}" for node, names in options.nodes for name in names])
    findings.raise_if_any()


def check_imports(options):
    findings = Findings()
    dynamic = run_tool(options.readelf, "-dW", options.library)
    needed = re.findall(r"\(NEEDED\)[^\n]*Shared library: \[([^]]+)\]", dynamic)
    if options.sanitized:
        needed = [name for name in needed if not re.match(r"lib(asan|ubsan|tsan)", name)]
    expected = [name for name in (options.c_library, options.thread_library, options.dl_library)
                if name]
    undefined = undefined_names(options)
    if "__stack_chk_guard" in undefined:
        # The stack protector's canary is a variable of the dynamic loader's
        # rather than a word of the thread's TCB: the loader is needed by
        # name too.
        loaders = [name for name in needed if LOADER.fullmatch(name)]
        if findings.expect(len(loaders) == 1,
                           "the stack protector's canary (__stack_chk_guard) is the dynamic "
                           f"loader's, but the library needs {len(loaders)} loaders: "
                           + ";".join(needed)):
            say(f"the stack protector's canary comes from the dynamic loader, {loaders[0]}")
        expected += loaders
    expect_same(findings, "needed libraries", needed, expected)
    expect_match(findings, "SONAME", dynamic, r"Library soname: \[libquarvel\.so\.[0-9]+\]")
    if not options.sanitized:
        check_c_library_calls(findings, undefined)
    if options.time_bits_64:
        # The clock is read and slept on through glibc's 64-bit time entry
        # points, and none of those with a 32-bit time_t is left.
        missing = [call for call in ("__clock_gettime64", "__clock_nanosleep_time64")
                   if call not in undefined]
        left = [call for call in ("clock_gettime", "clock_nanosleep") if call in undefined]
        findings.expect(not missing, f"64-bit time: the library does not call {';'.join(missing)} "
                        f"(it calls: {';'.join(undefined)})")
        findings.expect(not left, f"64-bit time: the library calls {';'.join(left)}, "
                        "which have a 32-bit time_t")
        if not missing and not left:
            say("64-bit time: __clock_gettime64 and __clock_nanosleep_time64, "
                "no 32-bit time calls")
    findings.raise_if_any()


def check_c_library_calls(findings, undefined):
    allowed = set().union(*C_LIBRARY_CALLS.values())
    fortified = {name for name in undefined if re.fullmatch(r"__[a-z]+_chk", name)}
    others = sorted(set(undefined) - allowed - fortified)
    if findings.expect(not others, "calls beyond the C library's that the library may make: "
                       + ";".join(others)):
        say(f"{len(undefined)} calls into the C library, all of them expected")


def check_hardening(options):
    findings = Findings()
    dynamic = run_tool(options.readelf, "-dW", options.library)
    segments = run_tool(options.readelf, "-lW", options.library)
    check_relro(findings, options, segments)
    expect_match(findings, "full RELRO: BIND_NOW", dynamic, r"BIND_NOW")
    # -z nodelete: a worker still runs the library's code after its callback
    # returns, so dlclose must leave it mapped.
    expect_match(findings, "kept loaded (-z nodelete): FLAGS_1 NODELETE", dynamic,
                 r"\(FLAGS_1\)[^\n]*\bNODELETE\b")
    expect_match(findings, "non-executable stack", segments, r"GNU_STACK[^\n]* RW ")
    expect_no_match(findings, "text relocations", dynamic, r"TEXTREL")
    expect_no_match(findings, "RPATH or RUNPATH", dynamic, r"\((RPATH|RUNPATH)\)")
    undefined = undefined_names(options)
    if findings.expect("__stack_chk_fail" in undefined,
                       "stack protector: the library does not call __stack_chk_fail"):
        say("stack protector: yes")
    if options.fortified and not options.sanitized:
        fortified = [name for name in undefined if re.fullmatch(r"__[a-z]+_chk", name)]
        wanted = [name for name in options.fortified_calls.split(",") if name]
        expect_same(findings, "fortified calls" if wanted else
                    "fortified calls (none with this compiler and C library: printf stays printf)",
                    fortified, wanted)
    if not options.sanitized:
        # Nothing of the library's own runs when it is loaded or unloaded.
        expect_no_match(findings, "load or unload code", dynamic, LOAD_CODE)
    findings.raise_if_any()


def check_relro(findings, options, segments):
    if re.search(r"\n *GNU_RELRO ", segments):
        say("full RELRO: GNU_RELRO: yes")
        return
    header = run_tool(options.readelf, "-hW", options.library)
    machine = re.search(r"\n *Machine: +([^\n]*)", header)
    if not machine or not GOT_OUTSIDE_RELRO.match(machine.group(1)):
        findings.add("full RELRO: no GNU_RELRO segment")
        return
    # With no start files the library has nothing else that RELRO would
    # cover, and the linker then writes no GNU_RELRO segment: what must hold
    # is that nothing but the GOT and plain data is writable.
    sections = run_tool(options.readelf, "-SW", options.library)
    writable = re.findall(r"\n *\[ *[0-9]+\] ([^ ]+) +[A-Z_]+ +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ "
                          r"[0-9a-f]+ +[A-Za-z]*W[A-Za-z]*", sections)
    outside = [name for name in writable if not WRITABLE_OUTSIDE_RELRO.fullmatch(name)]
    if findings.expect(not outside, "full RELRO: no GNU_RELRO segment, and writable sections "
                       f"that it would protect: {';'.join(outside)} "
                       f"(writable: {';'.join(writable)})"):
        say(f"full RELRO: nothing to cover on {machine.group(1)}, whose GOT lies outside "
            f"RELRO (writable: {';'.join(writable)})")


COMMANDS = commands(arguments, {
    "elf-exports": check_exports,
    "elf-imports": check_imports,
    "elf-hardening": check_hardening,
})
