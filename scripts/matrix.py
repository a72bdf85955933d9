#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

"""The build matrix, as CMakePresets.json's "quarvel.dev/matrix" blocks
hold it, for the shell scripts and the docs' test.

  matrix.py stages                the test command's stages, in order
  matrix.py order [STAGE...]      the stages to run for these (all when
                                  none are named): each with the stage it
                                  runs after ("after") first
  matrix.py test-jobs PRESET N    ctest's jobs for the preset at most N: its
                                  test preset's jobs are the most its suite
                                  takes (1 when it names none)
  matrix.py tool-table            what each stage needs, one Debian package
                                  a line: PACKAGE|TOOLS|STAGES=LACK;...
  matrix.py test-cache PRESET     the -D options the test command adds:
                                  the preset's "test_cache", and the check
                                  of its families of tests
  matrix.py releases KIND         the presets whose builds a release ships
                                  (zip or deb), one a line:
                                  PRESET TOOLCHAIN-FILE-NAME (or "-")
  matrix.py debian-architectures  the Debian architectures that a release
                                  ships packages for
  matrix.py presets-table         CONTRIBUTING.md's table of presets
  matrix.py check-docs FILE       FILE's tables against the data
  matrix.py check-platforms README STACK
                                  the Linux architectures of README's
                                  platform table and of the callback's
                                  stack table against the data

A stage's lack of a package is "everything" (it cannot run) or "tests"
(its tests that need it skip). A need names stages, presets' groups, or
"presets" (every preset of the test command).
"""

import json
import os
import re
import sys

KEY = "quarvel.dev/matrix"
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_presets(path=os.path.join(TOP, "CMakePresets.json")):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def load():
    presets = read_presets()
    matrix = presets["vendor"][KEY]
    entries = {}
    for preset in presets["configurePresets"]:
        entry = preset.get("vendor", {}).get(KEY)
        if entry is not None:
            entry = dict(entry, name=preset["name"])
            entry["toolchain"] = os.path.basename(preset.get("toolchainFile", ""))
            entries[preset["name"]] = entry
    for name, entry in matrix["extra_stages"].items():
        entries[name] = dict(entry, name=name, stage_only=True)
    return matrix, entries


def groups_of(entry):
    """The names a need may use for this stage."""
    names = {entry["name"], *entry.get("groups", [])}
    if not entry.get("stage_only"):
        names.add("presets")
    return names


def tool_lines(matrix, entries):
    stages = [entries[name] for name in matrix["stages"]]
    lines = []
    for tool in matrix["tools"]:
        needs = []
        for part in tool["needs"].split(";"):
            selectors, lack = part.split("=")
            wanted = set(selectors.split())
            names = [s["name"] for s in stages if groups_of(s) & wanted]
            if names:
                needs.append(" ".join(names) + "=" + lack)
        lines.append((tool["package"], tool["provides"], ";".join(needs)))
    # Each preset's own packages and its emulator; the release command
    # builds with the packages of every preset that it ships.
    shipping = [s["name"] for s in stages if s.get("release")]
    release_check = [s["name"] for s in stages if "release-check" in s.get("groups", [])]
    for stage in stages:
        users = [stage["name"]]
        if stage["name"] in shipping:
            users += release_check
        for package, provides in stage.get("packages", {}).items():
            lines.append((package, provides, " ".join(users) + "=everything"))
        emulator = stage.get("emulator")
        if emulator:
            lines.append((emulator["package"], [emulator["command"]], stage["name"] + "=everything"))
    return ["%s|%s|%s" % (package, " ".join(provides), needs) for package, provides, needs in lines if needs]


def presets_table(entries):
    rows = ["| Preset | What | Families of tests |", "|---|---|---|"]
    rows += ["| `%s` | %s | %s |" % (name, entry["doc"], ", ".join(entry.get("tests", [])) or "none")
             for name, entry in entries.items() if entry.get("doc")]
    return rows


def table_after(text, heading):
    """The lines of the first Markdown table after HEADING."""
    lines = text.split("\n")
    start = lines.index(heading)
    table = []
    for line in lines[start + 1:]:
        if line.startswith("|"):
            table.append(line)
        elif table:
            break
    return table


def check_docs(path, matrix, entries):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    problems = []
    expected = presets_table(entries)
    found = table_after(text, "## Presets")
    if found != expected:
        problems.append("%s: the table under \"## Presets\" is not the data's; "
                        "scripts/matrix.py presets-table prints it:\n%s" % (path, "\n".join(expected)))
    # Every stage of the test command is a row's last column, and every
    # preset named there is a stage.
    where = table_after(text, "## Where it is built and tested")
    named = set()
    for row in where[2:]:
        named.update(re.findall(r"`([a-z0-9-]+)`", row.rstrip("|").rsplit("|", 1)[-1]))
    stages = set(matrix["stages"]) - {"lint", "release-check", "linux-static"}
    for stage in sorted(stages - named):
        problems.append("%s: the stage %s is in no row of \"Where it is built and tested\"" % (path, stage))
    for name in sorted(named - set(matrix["stages"])):
        problems.append("%s: \"Where it is built and tested\" names %s, no stage of the test command" % (path, name))
    return problems


# What the docs call a Debian architecture, where it is not its own name.
DOC_NAMES = {"amd64": "x86-64"}


def linux_architectures(matrix, entries):
    """The Linux architectures that the release ships, as the docs name them."""
    return [DOC_NAMES.get(entries[name]["debian_architecture"], entries[name]["debian_architecture"])
            for name in matrix["stages"] if entries[name].get("release") == "deb"]


def first_table_whose_header_starts(text, first_cell):
    lines = text.split("\n")
    for start, line in enumerate(lines):
        if line.startswith("| %s |" % first_cell):
            table = []
            for row in lines[start:]:
                if not row.startswith("|"):
                    break
                table.append(row)
            return table
    return []


def check_platforms(readme_path, stack_path, matrix, entries):
    """README's platform row for glibc names every Linux architecture and no
    other; the callback's stack table has a row for each."""
    architectures = linux_architectures(matrix, entries)
    problems = []
    with open(readme_path, encoding="utf-8") as file:
        rows = [row for row in table_after(file.read(), "## Platforms") if "glibc" in row]
    if len(rows) != 1:
        problems.append("%s: no one row of \"## Platforms\" for Linux on glibc" % readme_path)
    else:
        named = re.findall(r"[a-z0-9][a-z0-9-]*", rows[0].split("|")[1].split("(")[0].replace("Linux", ""))
        for name in architectures:
            if name not in named:
                problems.append("%s: the platform table names no %s" % (readme_path, name))
        for name in named:
            if name not in architectures:
                problems.append("%s: the platform table names %s, which no preset builds" % (readme_path, name))
    with open(stack_path, encoding="utf-8") as file:
        table = first_table_whose_header_starts(file.read(), "Linux")
    first_cells = [row.split("|")[1].strip() for row in table[2:]]
    for name in architectures:
        if not any(cell == name or cell.startswith(name + " (") for cell in first_cells):
            problems.append("%s: the callback's stack has no row for %s" % (stack_path, name))
    return problems


def main(argv):
    matrix, entries = load()
    command = argv[1] if len(argv) > 1 else ""
    if command == "stages":
        print("\n".join(matrix["stages"]))
    elif command == "order":
        order = []
        for name in argv[2:] or matrix["stages"]:
            first = entries.get(name, {}).get("after")
            for stage in (first, name):
                if stage and stage not in order:
                    order.append(stage)
        print("\n".join(order))
    elif command == "test-jobs" and len(argv) == 4:
        jobs = 1
        for preset in read_presets()["testPresets"]:
            if preset["name"] == argv[2]:
                jobs = preset.get("execution", {}).get("jobs", 1)
        print(min(jobs, int(argv[3])))
    elif command == "tool-table":
        print("\n".join(tool_lines(matrix, entries)))
    elif command == "test-cache" and len(argv) == 3:
        cache = dict(entries.get(argv[2], {}).get("test_cache", {}), QUARVEL_CHECK_TEST_FAMILIES="ON")
        print("\n".join("-D%s=%s" % item for item in cache.items()))
    elif command == "releases" and len(argv) == 3:
        for name in matrix["stages"]:
            entry = entries[name]
            if entry.get("release") == argv[2]:
                print(name, entry["toolchain"] or "-")
    elif command == "debian-architectures":
        for name in matrix["stages"]:
            if entries[name].get("release") == "deb":
                print(entries[name]["debian_architecture"])
    elif command == "presets-table":
        print("\n".join(presets_table(entries)))
    elif command == "check-docs" and len(argv) == 3:
        problems = check_docs(argv[2], matrix, entries)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    elif command == "check-platforms" and len(argv) == 4:
        problems = check_platforms(argv[2], argv[3], matrix, entries)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
