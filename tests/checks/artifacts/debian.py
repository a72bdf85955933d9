# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""Debian's packages as Debian takes them: each package's control fields,
files, maintainer scripts and copyright; the runtime package's shlibs,
triggers, dependency on the C library and symbols file; lintian's findings;
the packaged quarvel.pc as pkg-config reads it; the packages' file modes;
a maintainer's build log; and the packages of two architectures installed
side by side. The architecture is always an argument: it comes from the
build (its compiler, or dpkg-architecture)."""

import io
import os
import re
import subprocess
import tarfile
from pathlib import Path

from .common import CheckFailed, Findings, UsageError, run_tool, say


def package_files(multiarch):
    """What each package holds, and what its control file says of it."""
    lib = f"usr/lib/{multiarch}"
    return {
        "libquarvel1": {
            "section": "libs",
            "files": (f"{lib}/libquarvel.so.1", "usr/share/doc/libquarvel1/copyright",
                      "usr/share/doc/libquarvel1/changelog.Debian.gz",
                      "usr/share/doc/libquarvel1/changelog.gz"),
            "depends": r"libc6 \(>= [0-9.]+\)",
            "lacks": (),
        },
        "libquarvel-dev": {
            "section": "libdevel",
            "files": ("usr/include/quarvel.h", f"{lib}/libquarvel.so",
                      f"{lib}/cmake/quarvel/quarvelConfig.cmake", f"{lib}/pkgconfig/quarvel.pc",
                      "usr/share/man/man3/quarvel.3.gz", "usr/share/man/man3/quarvel_StartThread.3.gz",
                      "usr/share/doc/libquarvel-dev/copyright",
                      "usr/share/doc/libquarvel-dev/changelog.Debian.gz",
                      "usr/share/doc/libquarvel-dev/changelog.gz"),
            # Its own libquarvel1's version, no other.
            "depends": r"libquarvel1 \(= ",
            # The shared object is libquarvel1's.
            "lacks": (f"{lib}/libquarvel.so.1",),
        },
    }


# The licence, as Debian's machine-readable copyright file says it.
COPYRIGHT = (
    r"Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/",
    r"Files: \*\nCopyright: [^\n]*the quarvel developers\nLicense: MIT\n",
    r"License: MIT\n Permission is hereby granted",
)
# Nothing to do at install or removal but ldconfig, which dpkg's trigger runs.
MAINTAINER_SCRIPTS = ("preinst", "postinst", "prerm", "postrm")
TRIGGER = re.compile(r"(^|\n)activate-noawait ldconfig\n")
# lintian's findings that fail a check; the others (information, pedantic,
# the overrides with their reasons) are shown. (With --show-overrides,
# lintian's --fail-on counts overridden tags too, so its output is read.)
LINTIAN_REFUSED = ("E", "W")


def control_fields(deb):
    """The control file's fields, by name."""
    text = run_tool("dpkg-deb", "--field", str(deb))
    return dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", text, re.MULTILINE))


def one_deb(folder, package, findings):
    found = sorted(Path(folder).glob(f"{package}_*.deb"))
    findings.expect(found, f"no {package} package was made in {folder}")
    return found[0] if found else None


def check_package(deb, package, wanted, architecture, work, root, findings):
    fields = control_fields(deb)
    say(f"{deb.name}: " + ", ".join(f"{key}: {fields.get(key)}" for key in
                                    ("Architecture", "Section", "Multi-Arch", "Depends")))
    findings.expect(fields.get("Section") == wanted["section"] and fields.get("Multi-Arch") == "same",
                    f"{package}: Section {wanted['section']} and Multi-Arch: same wanted")
    findings.expect(fields.get("Architecture") == architecture and deb.name.endswith(f"_{architecture}.deb"),
                    f"{deb.name}: Architecture {architecture} wanted")
    findings.expect(re.search(wanted["depends"], fields.get("Depends", "")),
                    f"{package}: Depends \"{fields.get('Depends')}\", {wanted['depends']} wanted")
    unpacked, control = work / package, work / f"{package}-control"
    for command in (("-x", deb, unpacked), ("-x", deb, root), ("-e", deb, control)):
        run_tool("dpkg-deb", *map(str, command))
    copyright_text = (unpacked / f"usr/share/doc/{package}/copyright").read_text(encoding="utf-8") \
        if (unpacked / f"usr/share/doc/{package}/copyright").exists() else ""
    for field in COPYRIGHT:
        findings.expect(re.search(field, copyright_text), f"{package}: copyright lacks {field}")
    for script in MAINTAINER_SCRIPTS:
        findings.expect(not (control / script).exists(), f"{package} has a {script}")
    for file in wanted["files"]:
        findings.expect(os.path.lexists(unpacked / file), f"{package} lacks {file}")
    for file in wanted["lacks"]:
        findings.expect(not os.path.lexists(unpacked / file), f"{package} carries {file}")
    return fields, unpacked, control


# The sonames of glibc's libraries, whose symbol versions are its releases.
GLIBC_SONAMES = re.compile(r"(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1"
                           r"|ld(64)?(-linux[-a-z0-9_]*)?\.so\.[0-9]+)")


def glibc_depends_of(readelf, library, findings):
    """The dependency on libc6 that the symbol versions the library needs
    call for: "libc6 (>= <the newest GLIBC_x.y>)", as Debian's libc6 symbols
    files give each symbol the release of its version node."""
    text = run_tool(readelf, "-VW", str(library))
    start = text.find("Version needs section")
    if not findings.expect(start >= 0, f"{library} needs no symbol versions"):
        return None
    newest = None
    for kind, value in re.findall(r"(File|Name): ([^ \n]+)", text[start:]):
        if kind == "File":
            findings.expect(GLIBC_SONAMES.fullmatch(value), f"{library} needs versions of {value}, not glibc's")
            continue
        release = re.fullmatch(r"GLIBC_([0-9]+(?:\.[0-9]+)+)", value)
        if findings.expect(release, f"{library} needs glibc's version {value}, which is no release"):
            numbers = tuple(int(part) for part in release.group(1).split("."))
            newest = max(newest or numbers, numbers)
    return f"libc6 (>= {'.'.join(map(str, newest))})" if newest else None


def check_runtime_control(package, fields, unpacked, control, architecture, multiarch,
                          newest_release, readelf, findings):
    depends = re.search(r"libc6 \(>= [0-9.]+\)", fields.get("Depends", ""))
    findings.expect(depends, f"{package}: no versioned dependency on libc6: \"{fields.get('Depends')}\"")
    # A native build's dependency comes from dpkg-shlibdeps and the system's
    # libc6 symbols files, a cross build's from the symbol versions that the
    # library needs (cmake/debian/glibc_depends.cmake): each must be what
    # those versions call for.
    libraries = sorted((unpacked / f"usr/lib/{multiarch}").glob("libquarvel.so.1.*"))
    if readelf and depends and libraries:
        wanted = glibc_depends_of(readelf, libraries[0], findings)
        if findings.expect(depends.group(0) == wanted,
                           f"{package}: Depends on {depends.group(0)}, the symbol versions of its library "
                           f"call for {wanted}: its users' systems would have the wrong libc6"):
            say(f"{package}: {wanted}, as the symbol versions of its library call for")
    # shlibs: the upstream version of the newest version node, no Debian revision.
    shlibs = (control / "shlibs").read_text() if (control / "shlibs").exists() else ""
    wanted = f"libquarvel 1 {package} (>= {newest_release})\n"
    findings.expect(shlibs == wanted, f"{package}: shlibs \"{shlibs}\", \"{wanted.strip()}\" wanted")
    triggers = (control / "triggers").read_text() if (control / "triggers").exists() else ""
    findings.expect(TRIGGER.search(triggers), f"{package}: no ldconfig trigger: \"{triggers}\"")
    # The symbols file against what the packaged library exports, as a
    # maintainer's build checks it: any symbol added, lost or of another
    # version fails, with dpkg-gensymbols's diff.
    if not findings.expect(libraries, f"{package}: no libquarvel.so.1.* in usr/lib/{multiarch}"):
        return
    scratch = control.parent / "gensymbols"
    (scratch / "debian").mkdir(parents=True, exist_ok=True)
    (scratch / "debian" / "control").touch()
    result = subprocess.run(["dpkg-gensymbols", "-c4", f"-a{architecture}", f"-p{package}",
                             f"-v{newest_release}", f"-I{control / 'symbols'}", f"-e{libraries[0]}",
                             f"-O{scratch / 'symbols'}"], cwd=scratch, capture_output=True, text=True)
    if findings.expect(result.returncode == 0,
                       f"{package}: its symbols file is not what the library exports "
                       f"({result.returncode}):\n{result.stdout}{result.stderr}"):
        say(f"{package} symbols, as the library has them:\n{(control / 'symbols').read_text()}")


def lintian_findings(debs, *options):
    """lintian's refused findings on the packages, and all it said."""
    result = subprocess.run(["lintian", *options, *map(str, debs)], capture_output=True, text=True)
    refused = [line for line in result.stdout.splitlines() if line[:2] in {f"{s}:" for s in LINTIAN_REFUSED}]
    if result.returncode > 1 and not refused:
        refused = [f"lintian failed ({result.returncode}): {result.stderr.strip()}"]
    return refused, result.stdout


def check_lintian(debs, findings, *options):
    refused, said = lintian_findings(debs, *options)
    say(f"lintian:\n{said}")
    for line in refused:
        findings.add(f"lintian: {line}")
    if not refused:
        say(f"lintian: no errors or warnings in the {len(debs)} packages")


def check_pkg_config(root, multiarch, findings, prefix=None, system_dirs=False, sysroot=False):
    """quarvel.pc names the system's folders as they are, so that pkg-config
    leaves them out of every consumer's flags: only -lquarvel, and no path
    through ".."."""
    folder = Path(root) / f"usr/lib/{multiarch}/pkgconfig"
    text = (folder / "quarvel.pc").read_text(encoding="utf-8")
    found = re.search(r"^prefix=(.*)$", text, re.MULTILINE)
    say(f"quarvel.pc: prefix={found.group(1) if found else '(none)'}")
    if prefix is not None:
        findings.expect(found and found.group(1) == prefix,
                        f"quarvel.pc: prefix={prefix} wanted, found "
                        f"{'prefix=' + found.group(1) if found else 'no prefix'}")
    environment = dict(os.environ, PKG_CONFIG_PATH=str(folder))
    if system_dirs:
        # The system folders as the target's pkg-config knows them (for
        # another architecture, <triplet>-pkg-config of Debian's pkgconf).
        environment["PKG_CONFIG_SYSTEM_LIBRARY_PATH"] = f"/usr/lib/{multiarch}:/lib/{multiarch}:/usr/lib:/lib"
    if sysroot:
        environment["PKG_CONFIG_SYSROOT_DIR"] = str(root)
    result = subprocess.run(["pkg-config", "--cflags", "--libs", "quarvel"], env=environment,
                            capture_output=True, text=True)
    flags = result.stdout.strip()
    say(f"pkg-config --cflags --libs quarvel: {flags}")
    findings.expect(result.returncode == 0, f"pkg-config failed: {result.stderr.strip()}")
    findings.expect(".." not in flags, f"pkg-config gives a path through \"..\": {flags}")
    findings.expect(flags == "-lquarvel", f"pkg-config --cflags --libs quarvel, with the package's "
                    f"quarvel.pc: \"{flags}\", only -lquarvel wanted")


def debian_package(arguments):
    """debian-package BUILD_DIR WORK_DIR ROOT ARCHITECTURE MULTIARCH NEWEST_RELEASE [--readelf=READELF]

    The packages that BUILD_DIR's cpack made, unpacked into WORK_DIR (each
    package and its control files) and together into ROOT; with READELF,
    the runtime package's dependency on libc6 against its library's symbol
    versions."""
    readelf = None
    if arguments and arguments[-1].startswith("--readelf="):
        readelf = arguments.pop()[len("--readelf="):]
    if len(arguments) != 6:
        raise UsageError("debian-package BUILD_DIR WORK_DIR ROOT ARCHITECTURE MULTIARCH "
                         "NEWEST_RELEASE [--readelf=READELF]")
    build, work, root = (Path(argument) for argument in arguments[:3])
    architecture, multiarch, newest_release = arguments[3:6]
    findings = Findings()
    debs = []
    for package, wanted in package_files(multiarch).items():
        deb = one_deb(build, package, findings)
        if deb is None:
            continue
        debs.append(deb)
        fields, unpacked, control = check_package(deb, package, wanted, architecture, work, root, findings)
        if package == "libquarvel1":
            check_runtime_control(package, fields, unpacked, control, architecture, multiarch,
                                  newest_release, readelf, findings)
    findings.raise_if_any()
    check_lintian(debs, findings, "--display-info", "--pedantic", "--show-overrides")
    check_pkg_config(root, multiarch, findings, prefix="/usr", system_dirs=True)
    findings.raise_if_any()


def lintian(arguments):
    """lintian DEB...: no errors and no warnings (what lintian --pedantic says
    besides is shown)."""
    if not arguments:
        raise UsageError("lintian DEB...")
    findings = Findings()
    check_lintian(arguments, findings, "--display-info", "--pedantic", "--show-overrides")
    findings.raise_if_any()


def writable_entries(deb):
    """The packaged files and folders that group or others may write."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], capture_output=True, check=True)
    with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
        return [f"{member.name} ({member.mode:o})" for member in archive.getmembers()
                if (member.isfile() or member.isdir()) and member.mode & 0o022]


# A maintainer's build log (dpkg-buildpackage's, with dh_auto_test's ctest).
SUITE_SUMMARY = re.compile(r"[0-9]+% tests passed[^\n]*")
SKIPPED_TEST = re.compile(r"Test +#([0-9]+): ([^ ]+) [.]*[*]+Skipped")


def maintainer_build(arguments):
    """maintainer-build LOG PACKAGE_DIR VERSION ROOT MULTIARCH: dh_auto_test
    ran the suite, every test it skipped said why; the packages of
    debian/control were made, lintian finds no errors or warnings, and the
    packaged quarvel.pc gives a consumer only -lquarvel. The packages are
    unpacked into ROOT."""
    if len(arguments) != 5:
        raise UsageError("maintainer-build LOG PACKAGE_DIR VERSION ROOT MULTIARCH")
    log_path, folder, version, root, multiarch = arguments
    log = Path(log_path).read_text(encoding="utf-8", errors="replace")
    summary = SUITE_SUMMARY.search(log)
    if "dh_auto_test" not in log or not summary:
        raise CheckFailed([f"dh_auto_test ran no suite; the log is {log_path}"])
    say(f"dh_auto_test: {summary.group(0)}")
    findings = Findings()
    # Each skipped test with its reason (ctest --verbose prints what it said).
    for number, name in SKIPPED_TEST.findall(log):
        reason = re.search(rf"\n{number}: [^\n]*SKIPPED: ([^\n]*)", log)
        if findings.expect(reason, f"dh_auto_test skipped {name} without saying why"):
            say(f"skipped: {name}: {reason.group(1)}")
    configure = re.search(r"cmake [^\n]*-DCMAKE_INSTALL_LIBDIR=[^\n]*", log)
    say(f"dh_auto_configure: {configure.group(0) if configure else '(not found)'}")
    # The two packages of debian/control (and dh_strip's debug symbols beside).
    debs = sorted(Path(folder).glob("*.deb"))
    say("packages: " + ", ".join(deb.name for deb in debs))
    for package in package_files(multiarch):
        findings.expect(any(deb.name.startswith(f"{package}_{version}-1_") for deb in debs),
                        f"no {package} package was made")
    findings.raise_if_any()
    check_lintian(debs, findings, "--display-info", "--pedantic", "--show-overrides")
    for deb in debs:
        run_tool("dpkg-deb", "-x", str(deb), root)
    check_pkg_config(root, multiarch, findings)
    findings.raise_if_any()


def only_loopback(arguments):
    """only-loopback PROC_NET_DEV [HOW]: the network namespace that a
    maintainer's build runs in (its /proc/net/dev) has the loopback only."""
    if len(arguments) not in (1, 2):
        raise UsageError("only-loopback PROC_NET_DEV [HOW]")
    how = arguments[1] if len(arguments) == 2 else "the namespace"
    interfaces = re.findall(r"^ *([^ :\n]+):", Path(arguments[0]).read_text(), re.MULTILINE)
    if interfaces != ["lo"]:
        raise CheckFailed([f"{how} left network interfaces: {', '.join(interfaces)}"])
    say(f"offline: {how} leaves only the interfaces: {', '.join(interfaces)}")


def apt_archive(arguments):
    """apt-archive uri|codename: the archive and release that apt uses on this
    machine, as apt itself lists them: the first index of a release proper
    (no -updates, -security)."""
    if arguments not in (["uri"], ["codename"]):
        raise UsageError("apt-archive uri|codename")
    targets = run_tool("apt-get", "indextargets", "--format", "$(REPO_URI) $(CODENAME)", "Created-By: Packages")
    for target in targets.splitlines():
        found = re.match(r"^(\S+) ([a-z]+)$", target)
        if found:
            print(found.group(1) if arguments == ["uri"] else found.group(2))
            return
    raise CheckFailed([f"apt knows no Debian archive on this machine (apt-get update first): {targets}"])


def multiarch_root(arguments):
    """multiarch-root OUTPUT PACKAGE:ARCH... -- [ARCH:MULTIARCH...]: in what
    the script in the Debian root printed, each package installed beside the
    others, and each architecture's programs (built with pkg-config and with
    CMake) loading that architecture's library and running its callback.
    (With no ARCH:MULTIARCH, the packages alone: the consumer table's rows
    build and run the programs.)"""
    if "--" not in arguments or len(arguments) < 4:
        raise UsageError("multiarch-root OUTPUT PACKAGE:ARCH... -- ARCH:MULTIARCH...")
    split = arguments.index("--")
    output = Path(arguments[0]).read_text(encoding="utf-8", errors="replace")
    findings = Findings()
    for package in arguments[1:split]:
        findings.expect(re.search(rf"(^|\n){re.escape(package)} [^ ]+ install ok installed\n", output),
                        f"{package} is not installed beside the others")
    for pair in arguments[split + 1:]:
        arch, folder = pair.split(":")
        for program in (f"{arch}-pkg-config", f"{arch}-cmake/consumer"):
            # (/lib is /usr/lib on a merged /usr, as ldconfig's cache may say.)
            findings.expect(re.search(rf"\n{arch} {re.escape(program)}: [\t ]*libquarvel\.so\.1 => "
                                      rf"(/usr)?/lib/{folder}/libquarvel\.so\.1 ", output),
                            f"{arch} {program} does not load /usr/lib/{folder}/libquarvel.so.1")
            findings.expect(re.search(rf"\n{arch} {re.escape(program)}: consumer: callback ran\n", output),
                            f"{arch} {program}: its callback did not run")
    findings.raise_if_any()
    say("every package installed side by side"
        + ("; each architecture's programs load their own library" if arguments[split + 1:] else ""))


COMMANDS = {
    "debian-package": debian_package,
    "lintian": lintian,
    "maintainer-build": maintainer_build,
    "multiarch-root": multiarch_root,
    "apt-archive": apt_archive,
    "only-loopback": only_loopback,
}
