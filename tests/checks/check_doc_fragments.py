# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""Every line of code that the documents show for another language is a line of an example.

    python3 check_doc_fragments.py EXAMPLES_DIR DOCUMENT...

The examples are what the suite runs; a fragment in README.md or
docs/other-languages.md that no longer matches one of them shows code that
nothing runs. Each fenced block in Python, JavaScript, Java or Lua is
checked line by line, leading and trailing blanks aside; "..." stands for
lines left out.
"""

import pathlib
import re
import sys

EXTENSIONS = {"python": ".py", "js": ".js", "java": ".java", "lua": ".lua"}
FENCE = re.compile(r"^\s*```(\w*)\s*$")


def example_lines(examples_dir):
    lines = {language: set() for language in EXTENSIONS}
    for language, extension in EXTENSIONS.items():
        for path in pathlib.Path(examples_dir).rglob("*" + extension):
            if "node_modules" in path.parts:
                continue
            lines[language].update(line.strip() for line in path.read_text().splitlines())
    return lines


def fragments(document):
    """(language, line number, line) of each line in a checked fenced block."""
    language = None
    for number, line in enumerate(pathlib.Path(document).read_text().splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            language = None if language is not None or fence.group(1) == "" else fence.group(1)
            if language is not None and language not in EXTENSIONS:
                language = "other"
            continue
        if language in EXTENSIONS and line.strip() not in ("", "..."):
            yield language, number, line.strip()


def main(arguments):
    examples_dir, documents = arguments[1], arguments[2:]
    known = example_lines(examples_dir)
    checked = 0
    missing = []
    for document in documents:
        for language, number, line in fragments(document):
            checked += 1
            if line not in known[language]:
                missing.append(f"{document}:{number}: {line}")
    if missing:
        print(f"lines shown in the documents that no example in {examples_dir} has:")
        print("\n".join(missing))
        return 1
    if checked == 0:
        print("no fragment found in " + ", ".join(documents))
        return 1
    print(f"{checked} lines of fragments in {len(documents)} documents, each a line of an example")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
