# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""What every artifact check shares: running a tool, and gathering findings."""

import subprocess


class UsageError(Exception):
    """The command was called wrongly: not a finding about the artifact."""


class CheckFailed(Exception):
    """The artifact does not show what it must; one line per finding."""

    def __init__(self, findings):
        super().__init__("; ".join(findings))
        self.findings = list(findings)


class Findings:
    """Collects what an artifact gets wrong, so that one run names all of it."""

    def __init__(self):
        self.lines = []

    def expect(self, holds, finding):
        if not holds:
            self.lines.append(finding)
        return holds

    def add(self, finding):
        self.lines.append(finding)

    def raise_if_any(self):
        if self.lines:
            raise CheckFailed(self.lines)


def run_tool(*command, check=True):
    """The standard output of a tool, as text; a tool that fails is a finding."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        raise CheckFailed([f"{' '.join(command)} failed ({result.returncode}): "
                           f"{result.stderr.strip()}"])
    return result.stdout


def say(line):
    """A line for the test's log: what was checked and found right."""
    print(line, flush=True)
