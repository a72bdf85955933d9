# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""A release as scripts/release.sh makes it: the same files, byte for byte,
from two runs; the artifacts expected, SHA256SUMS right about them, no file
in a package that its group or others may write, lintian content with the
packages, and the tarball holding exactly the commit's tracked files."""

import hashlib
import re
import shutil
import subprocess
import tarfile
from pathlib import Path

from .common import CheckFailed, Findings, UsageError, run_tool, say
from .debian import check_lintian, writable_entries
from .version import read_version

# The Windows ZIPs: one a preset of release.sh's.
WINDOWS_ZIPS = ("win32", "win64", "win32-msvc", "win64-msvc")
PACKAGES = ("libquarvel1", "libquarvel-dev")
# The Linux cross toolchain files that release.sh builds packages with:
# one a GNU triplet of glibc (the shared part, linux-gnu-cross.cmake, is none).
CROSS_TOOLCHAIN = re.compile(r"^(?!linux-gnu)[a-z0-9_]+-linux-gnu[a-z0-9]*\.cmake$")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def package_architectures(toolchains):
    """This machine's Debian architecture, and each cross toolchain's."""
    triplets = sorted(path.name[:-len(".cmake")] for path in Path(toolchains).iterdir()
                      if CROSS_TOOLCHAIN.match(path.name))
    native = run_tool("dpkg-architecture", "-qDEB_HOST_ARCH").strip()
    return {native} | {run_tool("dpkg-architecture", f"-t{triplet}", "-qDEB_HOST_ARCH").strip()
                       for triplet in triplets}


def wanted_files(version, architectures):
    name = f"quarvel-{version}"
    wanted = {f"{name}.tar.gz", f"{name}.spdx.json", "SHA256SUMS"}
    wanted |= {f"{name}-{preset}.zip" for preset in WINDOWS_ZIPS}
    wanted |= {f"{package}_{version}-1_{arch}.deb" for package in PACKAGES for arch in architectures}
    return wanted


def differences(first, second, names):
    """The files that differ between the runs, with diffoscope's account."""
    report = []
    for name in names:
        one, other = sha256(first / name), sha256(second / name)
        say(f"{one}  {name}")
        if one == other:
            continue
        say(f"{other}  {name} (second run)")
        if shutil.which("diffoscope"):
            how = subprocess.run(["diffoscope", "--no-progress", "--text", "-", "--max-report-size", "20000",
                                  str(first / name), str(second / name)], capture_output=True, text=True)
            account = how.stdout + how.stderr
        else:
            account = "(diffoscope not found: Debian package diffoscope)"
        report.append(f"{name} differs between the runs:\n{account}")
    return report


def check_sums(folder, findings):
    sums = (folder / "SHA256SUMS").read_text().splitlines()
    listed = {}
    for line in sums:
        found = re.match(r"^([0-9a-f]{64})  (?:\./)?(.+)$", line)
        if findings.expect(found, f"SHA256SUMS: not a line of sha256sum's: {line}"):
            listed[found.group(2)] = found.group(1)
    files = {path.name for path in folder.iterdir() if path.name != "SHA256SUMS"}
    findings.expect(set(listed) == files, f"SHA256SUMS lists {sorted(listed)}, the release holds {sorted(files)}")
    for name, digest in listed.items():
        if (folder / name).exists():
            findings.expect(sha256(folder / name) == digest, f"SHA256SUMS does not hold for {name}")


def check_tarball(tarball, name, repository, findings):
    """The commit's tracked files, nothing else, under one folder."""
    tracked = {f"{name}/{path}" for path in
               run_tool("git", "-C", str(repository), "ls-tree", "-r", "--name-only", "HEAD").splitlines()}
    with tarfile.open(tarball) as archive:
        entries = {member.name for member in archive.getmembers() if not member.isdir()}
    extra, missing = sorted(entries - tracked), sorted(tracked - entries)
    if findings.expect(not extra and not missing, f"{tarball.name} is not the commit's tracked files:\n"
                       f"  not tracked: {' '.join(extra)}\n  missing: {' '.join(missing)}"):
        say(f"{tarball.name}: the {len(entries)} tracked files, under {name}/")


def reproducible(arguments):
    """release-reproducible FIRST SECOND REPOSITORY TOOLCHAINS: the two runs'
    folders, the clone that they released, and the folder of the toolchain
    files whose architectures the release has packages for."""
    if len(arguments) != 4:
        raise UsageError("release-reproducible FIRST SECOND REPOSITORY TOOLCHAINS")
    first, second, repository, toolchains = (Path(argument) for argument in arguments)
    first_files = sorted(path.name for path in first.iterdir())
    second_files = sorted(path.name for path in second.iterdir())
    if first_files != second_files:
        raise CheckFailed([f"the two runs wrote different files:\n  {first_files}\n  {second_files}"])
    report = differences(first, second, first_files)
    if report:
        raise CheckFailed([f"not reproducible: {line}" for line in report])
    say("the two releases are byte-identical")

    findings = Findings()
    version = read_version((repository / "include/quarvel.h").read_text(encoding="utf-8"))
    wanted = wanted_files(version, package_architectures(toolchains))
    findings.expect(set(first_files) == wanted,
                    f"the release holds\n  {first_files}\nwanted:\n  {sorted(wanted)}"
                    f"\n  (missing: {sorted(wanted - set(first_files))}, "
                    f"not wanted: {sorted(set(first_files) - wanted)})")
    check_sums(first, findings)
    debs = [first / name for name in first_files if name.endswith(".deb")]
    # The packages' files as umask 022 leaves them, whoever made the release.
    for deb in debs:
        for entry in writable_entries(deb):
            findings.add(f"{deb.name}: group or others may write {entry}")
    # Each architecture's packages as lintian takes them (the cross presets'
    # package.debian checks the same build further).
    if shutil.which("lintian"):
        check_lintian(debs, findings, "--pedantic")
    else:
        say("lintian not found (Debian package lintian): the packages are not linted")
    check_tarball(first / f"quarvel-{version}.tar.gz", f"quarvel-{version}", repository, findings)
    findings.raise_if_any()


COMMANDS = {"release-reproducible": reproducible}


# A commit that release.sh must refuse, made from the released one by an
# edit of one file, and what the refusal must say.
def add_unreleased_entry(text):
    return text.replace("## [Unreleased]\n", "## [Unreleased]\n\n### Fixed\n\n- A change not yet released.\n", 1)


def raise_patch_version(text):
    return re.sub(r"#define QUARVEL_VERSION_PATCH [0-9]+", "#define QUARVEL_VERSION_PATCH 99", text)


def undate_sections(text):
    return re.sub(r"^(## \[[0-9.]+\]) - [0-9-]+$", r"\1", text, flags=re.MULTILINE)


REFUSALS = (
    ("an entry under [Unreleased]", "CHANGELOG.md", add_unreleased_entry, r"entries under \[Unreleased\]"),
    ("a version without its CHANGELOG section", "include/quarvel.h", raise_patch_version, r"no section"),
    ("a CHANGELOG section without its date", "CHANGELOG.md", undate_sections, r"no section"),
)


def release(repository, out):
    return subprocess.run([str(repository / "scripts/release.sh"), "--source-only", str(out)],
                          capture_output=True, text=True)


def refusals(arguments):
    """release-refusals REPOSITORY WORK_DIR: the clone's release.sh names the
    release of its commit after the header's version, which has its section;
    each commit of REFUSALS, made in turn on top, is refused, with the
    reason, and nothing is made."""
    if len(arguments) != 2:
        raise UsageError("release-refusals REPOSITORY WORK_DIR")
    repository, work = Path(arguments[0]), Path(arguments[1])
    version = read_version((repository / "include/quarvel.h").read_text(encoding="utf-8"))
    made = release(repository, work / "released")
    if made.returncode != 0:
        raise CheckFailed([f"the release of {version} failed ({made.returncode}):\n{made.stdout}{made.stderr}"])
    tarballs = sorted(path.name for path in (work / "released").glob("*.tar.gz"))
    if tarballs != [f"quarvel-{version}.tar.gz"]:
        raise CheckFailed([f"the release of {version} made {tarballs}"])
    say(f"released: {tarballs[0]}")
    findings = Findings()
    for what, file, edit, why in REFUSALS:
        path = repository / file
        original = path.read_text(encoding="utf-8")
        path.write_text(edit(original), encoding="utf-8")
        run_tool("git", "-C", str(repository), "-c", "user.name=quarvel-release-test",
                 "-c", "user.email=release-test@example.org", "commit", "-q", "-a", "-m", what)
        out = work / "refused"
        shutil.rmtree(out, ignore_errors=True)
        result = release(repository, out)
        left = sorted(path.name for path in out.glob("*")) if out.exists() else []
        if findings.expect(result.returncode != 0 and not left and re.search(why, result.stderr),
                           f"a commit with {what}: release.sh exited with {result.returncode}, made "
                           f"{left}, and said (\"{why}\" wanted):\n{result.stdout}{result.stderr}"):
            say(f"{what}: refused ({result.stderr.splitlines()[0]})")
        # The next case from the released commit again.
        run_tool("git", "-C", str(repository), "reset", "-q", "--hard", "HEAD~1")
    findings.raise_if_any()


COMMANDS["release-refusals"] = refusals
