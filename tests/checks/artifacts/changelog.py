# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""CHANGELOG.md as Keep a Changelog writes it: "## [Unreleased]" on top,
then one "## [x.y.z] - YYYY-MM-DD" section a release, newest first. What
the version check and scripts/release.sh both read from it."""

import re

from .common import CheckFailed, UsageError, say

RELEASE_HEADING = re.compile(r"^## \[([0-9]+\.[0-9]+\.[0-9]+)\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$")
UNRELEASED_HEADING = "## [Unreleased]"


def headings(text):
    return [line for line in text.splitlines() if line.startswith("## ")]


def newest_release(text):
    """The newest release's version: the first section, or the one below
    [Unreleased]; anything else there is a finding."""
    found = headings(text)
    if not found:
        raise CheckFailed(["CHANGELOG.md has no \"## \" headings"])
    if found[0] == UNRELEASED_HEADING:
        if len(found) < 2:
            raise CheckFailed(["CHANGELOG.md has no release below [Unreleased]"])
        found = found[1:]
    release = RELEASE_HEADING.match(found[0])
    if not release:
        raise CheckFailed([f"CHANGELOG.md's newest section is \"{found[0]}\": a release "
                           "\"## [x.y.z] - YYYY-MM-DD\" wanted, with only [Unreleased] above it"])
    return release.group(1)


def has_section(text, version):
    return any((m := RELEASE_HEADING.match(line)) and m.group(1) == version
               for line in text.splitlines())


def unreleased_entries(text):
    """The lines under [Unreleased] but its "### " headings and blank lines:
    its headings alone, as Keep a Changelog leaves it, are nothing."""
    entries, inside = [], False
    for line in text.splitlines():
        if line.startswith("## "):
            inside = line.startswith(UNRELEASED_HEADING)
        elif inside and line.strip() and not line.startswith("### "):
            entries.append(line)
    return entries


def release_refusals(text, version, what="CHANGELOG.md"):
    """Why the version may not be released with this CHANGELOG, if it may not:
    it has no dated section, or there are entries that no release holds yet."""
    if not has_section(text, version):
        return [f"{what} has no section \"## [{version}] - <date>\" for quarvel.h's version"]
    entries = unreleased_entries(text)
    if entries:
        return [f"{what} has entries under [Unreleased]; they are in no release yet, and "
                f"{version} is released already. Move them under a new version's section "
                "(and raise quarvel.h's version to it) to release them:"] \
            + ["  " + line for line in entries[:5]]
    return []


def releasable(arguments):
    """changelog-releasable VERSION CHANGELOG [NAME]: fails, saying why, when
    the version may not be released (scripts/release.sh's refusal)."""
    if len(arguments) not in (2, 3):
        raise UsageError("changelog-releasable VERSION CHANGELOG [NAME]")
    version, path = arguments[:2]
    with open(path, encoding="utf-8") as file:
        refusals = release_refusals(file.read(), version, arguments[2] if len(arguments) == 3 else path)
    if refusals:
        raise CheckFailed(refusals)
    say(f"CHANGELOG.md: {version} has its section and nothing is unreleased")


COMMANDS = {"changelog-releasable": releasable}


def entries_released(text):
    """The text with [Unreleased]'s content (entries and their "### "
    headings) moved under the newest release's heading, [Unreleased] left
    empty; the text as it is when nothing is unreleased."""
    if not unreleased_entries(text):
        return text
    lines = text.split("\n")
    start = lines.index(UNRELEASED_HEADING) + 1
    end = next((index for index in range(start, len(lines)) if lines[index].startswith("## [")), None)
    if end is None:
        raise CheckFailed(["CHANGELOG.md has no release below [Unreleased]"])
    content = lines[start:end]
    while content and not content[-1].strip():
        content.pop()
    return "\n".join(lines[:start] + [""] + [lines[end]] + content + lines[end + 1:])


def release_unreleased(arguments):
    """changelog-release-unreleased CHANGELOG: moves the entries under
    [Unreleased] under the newest release, in place (the release tests
    release the tree as it is, which release.sh would refuse)."""
    if len(arguments) != 1:
        raise UsageError("changelog-release-unreleased CHANGELOG")
    with open(arguments[0], encoding="utf-8") as file:
        text = file.read()
    released = entries_released(text)
    if released != text:
        with open(arguments[0], "w", encoding="utf-8") as file:
            file.write(released)
        say(f"{arguments[0]}: the entries under [Unreleased] moved under \"{headings(released)[1]}\"")


COMMANDS["changelog-release-unreleased"] = release_unreleased
