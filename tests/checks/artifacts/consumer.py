# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""What a user's program and the documentation's examples must show.

    doc-examples OUT_DIR DOCUMENT...   the examples of the README (its first C
                                       block: readme.c) and of manual pages
                                       (each literal block of EXAMPLES), as a
                                       reader takes them from there
    doc-transcript FILE WORK_DIR       a page's transcript run as written
    elf-no-rpath PROGRAM               says nothing of where libraries are
    elf-not-needed NAME PROGRAM        loads no library whose name starts so
    elf-no-interpreter PROGRAM         a -static program: no dynamic loader
    compiles-without-runtime-checks COMPILE_COMMANDS SOURCE_FOLDER
                                       no compile of a source in the folder
                                       (a subproject's) has run-time checks,
                                       Just My Code or a sanitizer

In a page's EXAMPLES every literal block is a program (it has a main) or a
transcript ("$ command" lines, then what the last one prints); any other
block is a finding, so that no example goes unchecked."""

import json
import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path

from .common import CheckFailed, Findings, UsageError, run_tool, say

MDOC_ESCAPES = {"\\e": "\\", "\\&": "", "\\-": "-", "\\(aq": "'"}


def unescape(text):
    """Text as the reader of a manual page sees it: mdoc's escapes undone."""
    return re.sub(r"\\(?:e|&|-|\(aq)", lambda m: MDOC_ESCAPES[m.group(0)], text)


def readme_example(text):
    found = re.search(r"```c\n([^`]*)```", text)
    if not found:
        raise CheckFailed(["no C example in the README"])
    return found.group(1)


def page_examples(text):
    """The literal blocks of the page's EXAMPLES section, unescaped."""
    start = text.find("\n.Sh EXAMPLES\n")
    if start == -1:
        return []
    section = text[start + 1:]
    end = section.find("\n.Sh ")
    if end != -1:
        section = section[:end]
    blocks = re.findall(r"\n\.Bd -literal[^\n]*\n(.*?)\n\.Ed", section, re.S)
    if section.count("\n.Bd -literal") != len(blocks):
        raise CheckFailed(["a literal block with no .Ed"])
    return [unescape(block) for block in blocks]


def transcript(block, program, page):
    """A "$ " block as data: its commands, the file name the page gives its
    program, and what the last command prints."""
    lines = block.split("\n")
    commands = [line[2:] for line in lines if line.startswith("$ ")]
    last = max(i for i, line in enumerate(lines) if line.startswith("$ "))
    name = re.search(r" ([A-Za-z0-9_.-]+\.c)( |\n|$)", block)
    if not name or not program:
        raise CheckFailed([f"{page}: a transcript with no program of the page that it builds:\n{block}"])
    return {"page": page, "program": program, "name": name.group(1), "commands": commands,
            "expected": "\n".join(lines[last + 1:]) + "\n"}


def doc_examples(args):
    if len(args) < 2:
        raise UsageError("doc-examples OUT_DIR DOCUMENT...")
    out = Path(args[0])
    out.mkdir(parents=True, exist_ok=True)
    programs = 0
    for document in map(Path, args[1:]):
        text = document.read_text()
        if document.suffix == ".md":
            (out / "readme.c").write_text(readme_example(text))
            say(f"{document.name}: its example, as readme.c")
            continue
        program = None
        for number, block in enumerate(page_examples(text), 1):
            stem = f"{document.stem}-example-{number}"
            if re.search(r"(^|\n)int main\(", block):
                program = out / f"{stem}.c"
                program.write_text(block + "\n")
                programs += 1
                say(f"{document.name}, example {number}: a program, {program.name}")
            elif block.startswith("$ "):
                data = transcript(block, program and str(program), document.name)
                (out / f"{stem}.transcript").write_text(json.dumps(data, indent=1))
                say(f"{document.name}, example {number}: a transcript of {data['name']}")
            else:
                raise CheckFailed([f"{document.name}, example {number}: neither a program nor a transcript:\n{block}"])
    if any(Path(d).suffix == ".3" for d in args[1:]) and programs == 0:
        raise CheckFailed(["no example programs in the manual pages"])


def doc_transcript(args):
    if len(args) != 2:
        raise UsageError("doc-transcript FILE WORK_DIR")
    data = json.loads(Path(args[0]).read_text())
    work = Path(args[1])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    shutil.copyfile(data["program"], work / data["name"])
    output = ""
    for command in data["commands"]:
        result = subprocess.run(["sh", "-c", command], cwd=work, env=os.environ,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise CheckFailed([f"{data['page']}: `{command}` failed:\n{result.stdout}{result.stderr}"])
        output = result.stdout
    if output != data["expected"]:
        raise CheckFailed([f"{data['page']}: `{data['commands'][-1]}` printed\n{output}"
                           f"where the page shows\n{data['expected']}"])
    say(f"{data['page']}: `{data['commands'][-1]}` printed what the page shows: {output.strip()}")


def readelf(*args):
    return run_tool(os.environ.get("READELF", "readelf"), *args)


def one_program(args, usage, count=1):
    if len(args) != count:
        raise UsageError(usage)
    return args


def elf_no_rpath(args):
    (program,) = one_program(args, "elf-no-rpath PROGRAM")
    findings = Findings()
    for line in readelf("-dW", program).splitlines():
        findings.expect(not re.search(r"\((RPATH|RUNPATH)\)", line), f"{program} has {line.strip()}")
    findings.raise_if_any()
    say(f"{program}: no rpath")


def elf_not_needed(args):
    name, program = one_program(args, "elf-not-needed NAME PROGRAM", 2)
    findings = Findings()
    for line in readelf("-dW", program).splitlines():
        findings.expect(not re.search(rf"\(NEEDED\).*\[{re.escape(name)}", line),
                        f"{program} needs a shared {name}: {line.strip()}")
    findings.raise_if_any()
    say(f"{program}: loads no {name}")


def elf_no_interpreter(args):
    (program,) = one_program(args, "elf-no-interpreter PROGRAM")
    headers = readelf("-lW", program)
    if "INTERP" in headers:
        raise CheckFailed([f"the -static program {program} has a dynamic loader"])
    say(f"{program}: no dynamic loader")


# The options of MSVC's dialect and of GCC's that bring code needing a C
# runtime's support (or a sanitizer's runtime) into what they compile.
RUNTIME_CHECKS = re.compile(r"[/-](RTC[1csu]*|JMC|sdl|fsanitize=.*)")


def compiles_without_runtime_checks(args):
    compile_commands, folder = one_program(
        args, "compiles-without-runtime-checks COMPILE_COMMANDS SOURCE_FOLDER", 2)
    folder = Path(folder).resolve()
    compiles = [entry for entry in json.loads(Path(compile_commands).read_text())
                if folder in Path(entry["directory"], entry["file"]).resolve().parents]
    findings = Findings()
    findings.expect(compiles, f"no compile of a source in {folder} in {compile_commands}")
    for entry in compiles:
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        for word in words:
            if RUNTIME_CHECKS.fullmatch(word):
                findings.add(f"{entry['file']} compiled with {word}: {' '.join(words)}")
    findings.raise_if_any()
    say(f"{len(compiles)} compiles of the sources in {folder}, none with run-time checks, "
        "Just My Code or a sanitizer")


COMMANDS = {
    "doc-examples": doc_examples,
    "doc-transcript": doc_transcript,
    "elf-no-rpath": elf_no_rpath,
    "elf-not-needed": elf_not_needed,
    "elf-no-interpreter": elf_no_interpreter,
    "compiles-without-runtime-checks": compiles_without_runtime_checks,
}
