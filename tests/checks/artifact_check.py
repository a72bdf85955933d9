#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""What each artifact must show, checked from a table: one command per kind
of artifact, each in a module of artifacts/ that lists its commands in a
COMMANDS dict (name -> function taking the command's arguments).

    artifact_check.py COMMAND [ARGUMENT...]

Exits 0 when the artifact shows all it must, 1 with one line per finding
otherwise, 2 on a usage error."""

import importlib
import pkgutil
import sys
from pathlib import Path

# No __pycache__ in the source tree, which may be read-only (a packager's)
# and whose every file the licence check reads.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

import artifacts  # noqa: E402
from artifacts.common import CheckFailed, UsageError  # noqa: E402


def commands():
    found = {}
    for module in pkgutil.iter_modules(artifacts.__path__):
        loaded = importlib.import_module(f"artifacts.{module.name}")
        found.update(getattr(loaded, "COMMANDS", {}))
    return found


def main(argv):
    known = commands()
    if len(argv) < 2 or argv[1] not in known:
        print(f"usage: {Path(argv[0]).name} COMMAND [ARGUMENT...]; commands: "
              + ", ".join(sorted(known)), file=sys.stderr)
        return 2
    try:
        known[argv[1]](argv[2:])
    except UsageError as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 2
    except CheckFailed as failure:
        for finding in failure.findings:
            print(f"{argv[1]}: {finding}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
