#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

"""ctest_results.py FILE: one line per test of a CTest run,
"passed|failed|skipped<TAB>name<TAB>reason", read from CTest's own record
of the run: its JUnit file (ctest --output-junit, CMake 3.21 and later) or
the Test.xml of a dashboard run (ctest -T Test, older CMake). The reason of
a skip comes from the test's output, as do the GoogleTest cases skipped
inside a test that runs a whole program."""

import base64
import sys
import xml.etree.ElementTree as ElementTree
import zlib

# How CTest marks a skip that the test asked for (SKIP_RETURN_CODE,
# SKIP_REGULAR_EXPRESSION); any other test that did not run (a program not
# found, a fixture that failed, a disabled test) counts as failed.
SKIP_MARKS = ("SKIP_RETURN_CODE", "SKIP_REGULAR_EXPRESSION")


def gtest_skips(lines):
    """(case, reason) for each GoogleTest case that skipped in this output:
    GoogleTest prints the message of GTEST_SKIP() on the line after
    "file:line: Skipped", then "[  SKIPPED ] case (N ms)"."""
    reason, awaiting = "", False
    for line in lines:
        if line.startswith("[ RUN      ] "):
            reason, awaiting = "", False
        elif line.endswith(": Skipped"):
            awaiting = True
        elif awaiting and line.strip():
            reason, awaiting = line.strip(), False
        if line.startswith("[  SKIPPED ] ") and line.endswith(" ms)"):
            case = line[len("[  SKIPPED ] "):].rsplit(" (", 1)[0]
            yield case, reason or "(no reason given)"


def skip_reason(lines):
    """A CMake script says "SKIPPED: reason"; a GoogleTest case gives its
    message; a test that skips by its exit code alone is taken at its last
    word."""
    for line in reversed(lines):
        if "SKIPPED: " in line:
            return line.split("SKIPPED: ", 1)[1].strip()
    for _, reason in gtest_skips(lines):
        return reason
    spoken = [line.strip() for line in lines if line.strip()]
    return spoken[-1] if spoken else "(its output gives no reason)"


def results(name, result, output):
    """The test's own line; and for a test that passed running a whole
    GoogleTest program (under valgrind, say), a line for each case skipped
    inside it, which counts as skipped beside it."""
    lines = [line.rstrip("\r") for line in output.splitlines()]
    if result == "skipped":
        yield result, name, skip_reason(lines)
        return
    yield result, name, ""
    if result == "passed":
        for case, reason in gtest_skips(lines):
            if case != name:
                yield "skipped", f"{case} (in {name})", reason


def junit_results(root):
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        output = case.findtext("system-out") or ""
        if case.get("status") == "run" and case.find("failure") is None:
            result = "passed"
        elif skipped is not None and (skipped.get("message") or "").startswith(SKIP_MARKS):
            result = "skipped"
        else:
            result = "failed"
        yield from results(case.get("name"), result, output)


def measurement_text(value):
    if value is None:
        return ""
    text = value.text or ""
    if value.get("compression"):
        text = zlib.decompress(base64.b64decode(text)).decode("utf-8", "replace")
    return text


def dashboard_results(root):
    for test in root.iter("Test"):
        status = test.get("Status")
        if status is None:
            continue
        name = test.findtext("Name")
        completion = ""
        for measurement in test.iter("NamedMeasurement"):
            if measurement.get("name") == "Completion Status":
                completion = measurement.findtext("Value") or ""
        if status == "passed":
            result = "passed"
        elif status == "notrun" and completion.startswith(SKIP_MARKS):
            result = "skipped"
        else:
            result = "failed"
        output = measurement_text(test.find("Results/Measurement/Value"))
        yield from results(name, result, output)


def main(path):
    root = ElementTree.parse(path).getroot()
    records = junit_results(root) if root.tag == "testsuite" else dashboard_results(root)
    for result, name, reason in records:
        print(f"{result}\t{name}\t{reason}")


if __name__ == "__main__":
    main(sys.argv[1])
