# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""The artifact checks, one module a kind of artifact (see artifact_check.py)."""
