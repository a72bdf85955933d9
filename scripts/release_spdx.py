#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

"""The release's SPDX 2.3 bill of materials, as JSON (scripts/release.sh).

  release_spdx.py TREE TARBALL VERSION CREATED REUSE_SPDX REUSE_VERSION > OUT

TREE is the tarball unpacked (its one folder, quarvel-VERSION/), TARBALL
the tarball itself, CREATED the release's time (ISO 8601, UTC), REUSE_SPDX
what `reuse spdx` says of TREE. The document describes one package, the
tarball, which contains every file in it: reuse's account of each file's
licence and copyright where it gives one (it leaves out the licence texts
and .reuse/dep5, which are files of the tarball all the same), checksums
computed here. Everything in it comes from those inputs alone, in a fixed
order, so that the same release gives the same document.
"""

import hashlib
import json
import os
import sys


def digests(path):
    sha1 = hashlib.sha1()
    sha256 = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 16), b""):
            sha1.update(block)
            sha256.update(block)
    return sha1.hexdigest(), sha256.hexdigest()


def reuse_files(text):
    """Each file's licences and copyright from reuse's tag-value document."""
    files = {}
    current = None
    for line in text.splitlines():
        tag, _, value = line.partition(": ")
        if tag == "FileName":
            current = files.setdefault(value, {"licences": [], "copyright": None})
        elif current is None:
            continue
        elif tag == "LicenseInfoInFile":
            current["licences"].append(value)
        elif tag == "FileCopyrightText":
            current["copyright"] = value.removeprefix("<text>").removesuffix("</text>")
    return files


def main():
    tree, tarball, version, created, reuse_spdx, reuse_version = sys.argv[1:]
    with open(reuse_spdx, encoding="utf-8") as stream:
        licensing = reuse_files(stream.read())

    names = []
    for folder, subfolders, file_names in os.walk(tree):
        subfolders.sort()
        for file_name in file_names:
            names.append(os.path.relpath(os.path.join(folder, file_name), tree))
    names.sort()

    package_id = "SPDXRef-Package-quarvel"
    files = []
    relationships = [
        {
            "spdxElementId": "SPDXRef-DOCUMENT",
            "relationshipType": "DESCRIBES",
            "relatedSpdxElement": package_id,
        }
    ]
    sha1s = []
    licences_found = set()
    copyrights = set()
    for name in names:
        spdx_name = "./" + name
        sha1, sha256 = digests(os.path.join(tree, name))
        sha1s.append(sha1)
        # The name's hash: an identifier of the file that stays as long as
        # its name does.
        file_id = "SPDXRef-File-" + hashlib.sha1(spdx_name.encode()).hexdigest()
        reuse = licensing.get(spdx_name, {"licences": [], "copyright": None})
        for licence in reuse["licences"]:
            if licence.startswith("LicenseRef-"):
                sys.exit(f"{name}: {licence}: this document carries no licence texts of its own")
        licences_found.update(reuse["licences"])
        if reuse["copyright"]:
            copyrights.add(reuse["copyright"])
        files.append(
            {
                "fileName": spdx_name,
                "SPDXID": file_id,
                "checksums": [
                    {"algorithm": "SHA1", "checksumValue": sha1},
                    {"algorithm": "SHA256", "checksumValue": sha256},
                ],
                "licenseConcluded": "NOASSERTION",
                "licenseInfoInFiles": sorted(reuse["licences"]) or ["NOASSERTION"],
                "copyrightText": reuse["copyright"] or "NOASSERTION",
            }
        )
        relationships.append(
            {"spdxElementId": package_id, "relationshipType": "CONTAINS", "relatedSpdxElement": file_id}
        )

    tarball_name = os.path.basename(tarball)
    tarball_sha1, tarball_sha256 = digests(tarball)
    name = "quarvel-" + version
    # The verification code: the SHA-1 of the files' SHA-1s, sorted and
    # joined (the document lists every file, so none is excluded).
    verification = hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()
    developers = "Organization: the quarvel developers"
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        # Unique to the release: made from the tarball's checksum.
        "documentNamespace": f"https://spdx.org/spdxdocs/{name}-{tarball_sha256}",
        "creationInfo": {
            "created": created,
            "creators": [developers, "Tool: reuse-" + reuse_version, "Tool: quarvel-release.sh"],
        },
        "documentDescribes": [package_id],
        "packages": [
            {
                "name": "quarvel",
                "SPDXID": package_id,
                "versionInfo": version,
                "packageFileName": tarball_name,
                "supplier": developers,
                "originator": developers,
                # Where a release is kept is its publisher's choice.
                "downloadLocation": "NOASSERTION",
                "filesAnalyzed": True,
                "packageVerificationCode": {"packageVerificationCodeValue": verification},
                "checksums": [
                    {"algorithm": "SHA1", "checksumValue": tarball_sha1},
                    {"algorithm": "SHA256", "checksumValue": tarball_sha256},
                ],
                "licenseConcluded": "NOASSERTION",
                "licenseDeclared": "MIT",
                "licenseInfoFromFiles": sorted(licences_found) or ["NOASSERTION"],
                "copyrightText": "\n".join(sorted(copyrights)) or "NOASSERTION",
                "primaryPackagePurpose": "SOURCE",
            }
        ],
        "files": files,
        "relationships": relationships,
    }
    json.dump(document, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
