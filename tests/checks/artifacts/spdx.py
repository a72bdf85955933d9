# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

"""The release's bill of materials, as a strict SPDX 2.3 reader takes it.

  artifact_check.py spdx DOCUMENT TARBALL VERSION

First the document against a JSON schema of SPDX 2.3, checked by the
jsonschema package (Debian's python3-jsonschema): the fields that SPDX 2.3
makes mandatory, their forms (identifiers, dates, creators, checksums,
NOASSERTION), the relationship types and checksum algorithms as SPDX 2.3
spells them, and no field it does not define. The schema is written here
from SPDX 2.3's field definitions, as the official schema file is not to
be had from Debian's archive or the npm registry. Then what
a schema cannot say: the package is the tarball (name, version, checksum),
every file of the tarball is listed once with its checksums, the
verification code is right, and every relationship names elements of the
document.
"""

import hashlib
import importlib.metadata
import json
import sys
import tarfile

from .common import CheckFailed, UsageError, say

SPDX_ID = {"type": "string", "pattern": r"^SPDXRef-[A-Za-z0-9.\-]+$"}
# NOASSERTION, NONE, or a licence expression of SPDX identifiers (and
# LicenseRef-s), with AND, OR and WITH.
LICENCE = {
    "type": "string",
    "pattern": r"^(NOASSERTION|NONE|[A-Za-z0-9.+\-]+( (AND|OR|WITH) [A-Za-z0-9.+\-]+)*|\(.*\))$",
}
TEXT = {"type": "string", "minLength": 1}
ACTOR = {"type": "string", "pattern": r"^(NOASSERTION|(Person|Organization): .+)$"}
CHECKSUM = {
    "type": "object",
    "required": ["algorithm", "checksumValue"],
    "additionalProperties": False,
    "properties": {
        "algorithm": {
            "enum": [
                "SHA1", "SHA224", "SHA256", "SHA384", "SHA512", "SHA3-256", "SHA3-384", "SHA3-512",
                "BLAKE2b-256", "BLAKE2b-384", "BLAKE2b-512", "BLAKE3", "MD2", "MD4", "MD5", "MD6",
                "ADLER32",
            ]
        },
        "checksumValue": {"type": "string", "pattern": "^[0-9a-f]+$"},
    },
}
# SPDX 2.3's relationship types, less the one that ties a document of
# requirements to what carries them out: a source release's bill of
# materials has no use for it.
RELATIONSHIP_TYPES = [
    "AMENDS", "ANCESTOR_OF", "BUILD_DEPENDENCY_OF", "BUILD_TOOL_OF", "CONTAINED_BY", "CONTAINS",
    "COPY_OF", "DATA_FILE_OF", "DEPENDENCY_MANIFEST_OF", "DEPENDENCY_OF", "DEPENDS_ON",
    "DESCENDANT_OF", "DESCRIBED_BY", "DESCRIBES", "DEV_DEPENDENCY_OF", "DEV_TOOL_OF",
    "DISTRIBUTION_ARTIFACT", "DOCUMENTATION_OF", "DYNAMIC_LINK", "EXAMPLE_OF",
    "EXPANDED_FROM_ARCHIVE", "FILE_ADDED", "FILE_DELETED", "FILE_MODIFIED", "GENERATED_FROM",
    "GENERATES", "HAS_PREREQUISITE", "METAFILE_OF", "OPTIONAL_COMPONENT_OF",
    "OPTIONAL_DEPENDENCY_OF", "OTHER", "PACKAGE_OF", "PATCH_APPLIED", "PATCH_FOR",
    "PREREQUISITE_FOR", "PROVIDED_DEPENDENCY_OF", "REQUIREMENT_DESCRIPTION_FOR",
    "RUNTIME_DEPENDENCY_OF", "STATIC_LINK", "TEST_CASE_OF",
    "TEST_DEPENDENCY_OF", "TEST_OF", "TEST_TOOL_OF", "VARIANT_OF",
]
SCHEMA = {
    "$schema": "http://json-schema.org/draft-07/schema#",
    "type": "object",
    "required": ["spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo"],
    "additionalProperties": False,
    "properties": {
        "spdxVersion": {"const": "SPDX-2.3"},
        "dataLicense": {"const": "CC0-1.0"},
        "SPDXID": {"const": "SPDXRef-DOCUMENT"},
        "name": TEXT,
        # A URI, unique to the document, without a fragment.
        "documentNamespace": {"type": "string", "pattern": r"^[a-z][a-z0-9+.\-]*://[^#\s]+$"},
        "comment": {"type": "string"},
        "externalDocumentRefs": {"type": "array"},
        "hasExtractedLicensingInfos": {"type": "array"},
        "annotations": {"type": "array"},
        "snippets": {"type": "array"},
        "creationInfo": {
            "type": "object",
            "required": ["created", "creators"],
            "additionalProperties": False,
            "properties": {
                "created": {"type": "string", "pattern": r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"},
                "creators": {
                    "type": "array",
                    "minItems": 1,
                    "items": {"type": "string", "pattern": r"^(Person|Organization|Tool): .+$"},
                },
                "licenseListVersion": {"type": "string", "pattern": r"^\d+\.\d+$"},
                "comment": {"type": "string"},
            },
        },
        "documentDescribes": {"type": "array", "items": SPDX_ID},
        "packages": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["name", "SPDXID", "downloadLocation"],
                "additionalProperties": False,
                "properties": {
                    "name": TEXT,
                    "SPDXID": SPDX_ID,
                    "versionInfo": TEXT,
                    "packageFileName": TEXT,
                    "supplier": ACTOR,
                    "originator": ACTOR,
                    "downloadLocation": {
                        "type": "string",
                        "pattern": r"^(NONE|NOASSERTION|[a-z][a-z0-9+.\-]*(\+[a-z]+)?://\S+|[a-z]+\+\S+)$",
                    },
                    "filesAnalyzed": {"type": "boolean"},
                    "packageVerificationCode": {
                        "type": "object",
                        "required": ["packageVerificationCodeValue"],
                        "additionalProperties": False,
                        "properties": {
                            "packageVerificationCodeValue": {"type": "string", "pattern": "^[0-9a-f]{40}$"},
                            "packageVerificationCodeExcludedFiles": {"type": "array", "items": TEXT},
                        },
                    },
                    "checksums": {"type": "array", "items": CHECKSUM},
                    "homepage": {"type": "string"},
                    "sourceInfo": {"type": "string"},
                    "licenseConcluded": LICENCE,
                    "licenseInfoFromFiles": {"type": "array", "items": LICENCE},
                    "licenseDeclared": LICENCE,
                    "licenseComments": {"type": "string"},
                    "copyrightText": TEXT,
                    "summary": {"type": "string"},
                    "description": {"type": "string"},
                    "comment": {"type": "string"},
                    "externalRefs": {"type": "array"},
                    "attributionTexts": {"type": "array", "items": {"type": "string"}},
                    "primaryPackagePurpose": {
                        "enum": [
                            "APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM",
                            "DEVICE", "FIRMWARE", "SOURCE", "ARCHIVE", "FILE", "INSTALL", "OTHER",
                        ]
                    },
                    "releaseDate": {"type": "string"},
                    "builtDate": {"type": "string"},
                    "validUntilDate": {"type": "string"},
                    "hasFiles": {"type": "array", "items": SPDX_ID},
                    "annotations": {"type": "array"},
                },
                # Files analysed (the default) come with their verification code.
                "if": {"not": {"properties": {"filesAnalyzed": {"const": False}}, "required": ["filesAnalyzed"]}},
                "then": {"required": ["packageVerificationCode"]},
            },
        },
        "files": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["fileName", "SPDXID", "checksums"],
                "additionalProperties": False,
                "properties": {
                    "fileName": {"type": "string", "pattern": r"^\./"},
                    "SPDXID": SPDX_ID,
                    "fileTypes": {"type": "array"},
                    # A file's checksums include its SHA-1.
                    "checksums": {
                        "type": "array",
                        "items": CHECKSUM,
                        "contains": {"properties": {"algorithm": {"const": "SHA1"}}},
                    },
                    "licenseConcluded": LICENCE,
                    "licenseInfoInFiles": {"type": "array", "items": LICENCE},
                    "licenseComments": {"type": "string"},
                    "copyrightText": TEXT,
                    "comment": {"type": "string"},
                    "noticeText": {"type": "string"},
                    "fileContributors": {"type": "array", "items": {"type": "string"}},
                    "attributionTexts": {"type": "array", "items": {"type": "string"}},
                    "annotations": {"type": "array"},
                },
            },
        },
        "relationships": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["spdxElementId", "relationshipType", "relatedSpdxElement"],
                "additionalProperties": False,
                "properties": {
                    "spdxElementId": SPDX_ID,
                    "relationshipType": {"enum": RELATIONSHIP_TYPES},
                    "relatedSpdxElement": {
                        "anyOf": [SPDX_ID, {"enum": ["NONE", "NOASSERTION"]},
                                  {"type": "string", "pattern": r"^DocumentRef-[A-Za-z0-9.\-]+:SPDXRef-"}]
                    },
                    "comment": {"type": "string"},
                },
            },
        },
    },
}


def fail(message):
    raise CheckFailed([message])


def main(arguments):
    if len(arguments) != 3:
        raise UsageError("spdx DOCUMENT TARBALL VERSION")
    # (Imported here: the other commands need no more than the standard library.)
    try:
        import jsonschema
    except ImportError:
        say("SKIPPED: no jsonschema for " + sys.executable + " (Debian package python3-jsonschema)")
        return
    document_path, tarball, version = arguments
    with open(document_path, encoding="utf-8") as stream:
        document = json.load(stream)

    validator = jsonschema.Draft7Validator(SCHEMA)
    errors = sorted(validator.iter_errors(document), key=lambda error: list(error.absolute_path))
    if errors:
        fail("not a valid SPDX 2.3 document:\n" + "\n".join(
            "  at /" + "/".join(str(part) for part in error.absolute_path) + ": " + error.message
            for error in errors[:20]))
    say(f"valid against the SPDX 2.3 schema (jsonschema {importlib.metadata.version('jsonschema')}, draft 7)")

    # The package: the tarball.
    with open(tarball, "rb") as stream:
        tarball_sha256 = hashlib.sha256(stream.read()).hexdigest()
    packages = {package["SPDXID"]: package for package in document.get("packages", [])}
    described = [r["relatedSpdxElement"] for r in document.get("relationships", [])
                 if r["spdxElementId"] == "SPDXRef-DOCUMENT" and r["relationshipType"] == "DESCRIBES"]
    if len(described) != 1 or described[0] not in packages:
        fail(f"the document DESCRIBES {described}, not one package of its own")
    package = packages[described[0]]
    sums = {c["algorithm"]: c["checksumValue"] for c in package.get("checksums", [])}
    if (package["name"], package.get("versionInfo")) != ("quarvel", version):
        fail(f"the package is {package['name']} {package.get('versionInfo')}, not quarvel {version}")
    if sums.get("SHA256") != tarball_sha256:
        fail(f"the package's SHA256 {sums.get('SHA256')} is not the tarball's {tarball_sha256}")

    # Its files: the tarball's, each once, with their checksums.
    in_tarball = {}
    with tarfile.open(tarball) as archive:
        for member in archive.getmembers():
            if member.isfile():
                name = "./" + member.name.split("/", 1)[1]
                data = archive.extractfile(member).read()
                in_tarball[name] = (hashlib.sha1(data).hexdigest(), hashlib.sha256(data).hexdigest())
    files = document.get("files", [])
    listed = {}
    for entry in files:
        if entry["fileName"] in listed:
            fail(f"{entry['fileName']} is listed twice")
        entry_sums = {c["algorithm"]: c["checksumValue"] for c in entry["checksums"]}
        listed[entry["fileName"]] = (entry_sums.get("SHA1"), entry_sums.get("SHA256"))
    missing = sorted(set(in_tarball) - set(listed))
    extra = sorted(set(listed) - set(in_tarball))
    wrong = sorted(name for name in set(in_tarball) & set(listed) if in_tarball[name] != listed[name])
    if missing or extra or wrong:
        fail(f"the files are not the tarball's: missing {missing[:10]}, not in it {extra[:10]}, "
             f"other checksums {wrong[:10]}")
    code = hashlib.sha1("".join(sorted(sha1 for sha1, _ in in_tarball.values())).encode()).hexdigest()
    if package["packageVerificationCode"]["packageVerificationCodeValue"] != code:
        fail(f"the package verification code is not the files' ({code})")

    # Every relationship between elements of the document; the package
    # CONTAINS every file.
    ids = {"SPDXRef-DOCUMENT"} | set(packages) | {entry["SPDXID"] for entry in files}
    if len(ids) != 1 + len(packages) + len(files):
        fail("two elements have one SPDXID")
    for relationship in document["relationships"]:
        for end in (relationship["spdxElementId"], relationship["relatedSpdxElement"]):
            if end not in ids:
                fail(f"a relationship names {end}, which the document does not have: {relationship}")
    contained = {r["relatedSpdxElement"] for r in document["relationships"]
                 if r["spdxElementId"] == package["SPDXID"] and r["relationshipType"] == "CONTAINS"}
    loose = sorted(entry["fileName"] for entry in files if entry["SPDXID"] not in contained)
    if loose:
        fail(f"files that the package does not CONTAIN: {loose[:10]}")
    licensed = sum(1 for entry in files if entry.get("licenseInfoInFiles", ["NOASSERTION"]) != ["NOASSERTION"])
    say(f"package quarvel {version}, SHA256 {tarball_sha256}: the tarball; its {len(files)} files "
          f"all listed with their checksums ({licensed} with the licence found in them), "
          f"{len(document['relationships'])} relationships")



COMMANDS = {"spdx": main}
