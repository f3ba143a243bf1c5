#!/usr/bin/env python3
"""Checks the layering of the source tree from its #include lines and a few names.

    check-layers.py <source root>

Dependencies point downwards: platform/ uses only Qt and system libraries; common/ uses
platform/; viewer/ and the workstation's areas use common/ and platform/. Only workstation/core
(and the program's entry, workstation/main.cpp) knows the main window and the data module's
globals; the areas include no core header, do not define the main window's members and reach
no data module through a global; no two folders include each other, directly or round a loop.
Each area's library names in its CMake DEPS exactly the other areas its files include, so that
what a program links is what its code uses.

Lines of scripts/layer-exceptions.txt ("<file> <rule>") name violations that are still
tolerated. The list only shrinks: an exception that no longer occurs fails the check too, so
that it is taken off the list with the change that mends it. Exits 1 on any finding.
"""

import os
import re
import sys

FOLDERS = ("platform", "common", "viewer", "workstation")
AREAS = ("core", "records", "imaging", "acquisition", "reports", "exchange")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The workstation's data module as a global, and its settings helpers around it.
GLOBAL_DATA = re.compile(r"\b(DMMain|ReadSysParam|WriteSysParam|TableExists)\b")
MAIN_MEMBER = re.compile(r"\bTFrmMain::|\bFrmMain\b")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
COMMENT_CMAKE = re.compile(r"#[^\n]*")


def unit(path):
    """The folder a file belongs to: platform, common, viewer or workstation/<area>."""
    parts = path.split("/")
    if parts[0] != "workstation":
        return parts[0]
    if len(parts) == 2:  # workstation/main.cpp starts the program that core assembles
        return "workstation/core"
    return "workstation/" + parts[1]


def forbidden_include(src, dst):
    """The rule an include from unit src to unit dst breaks, or None."""
    if src == dst:
        return None
    if src == "platform" and dst != "platform":
        return "platform-uses-" + dst.split("/")[0]
    if src == "common" and dst in ("viewer",) + tuple("workstation/" + a for a in AREAS):
        return "common-uses-" + dst.split("/")[0]
    if src == "viewer" and dst.startswith("workstation/"):
        return "viewer-uses-workstation"
    if dst == "workstation/core":
        return "includes-core"
    return None


def sources(root):
    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def findings(root):
    found = set()
    edges = {}
    for rel, full in sources(root):
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        src = unit(rel)
        for inc in INCLUDE.findall(text):
            if inc.split("/")[0] not in FOLDERS:
                continue  # generated ui_ headers and the like
            dst = unit(inc)
            rule = forbidden_include(src, dst)
            if rule:
                found.add((rel, rule))
            # Includes across the layers and of core have rules of their own; loops are looked
            # for among the workstation's other areas.
            if src != dst and src.startswith("workstation/") and dst.startswith("workstation/") \
                    and dst != "workstation/core":
                edges.setdefault(src, {}).setdefault(dst, set()).add(rel)
        if src.startswith("workstation/") and src != "workstation/core":
            code = COMMENT.sub("", text)
            if GLOBAL_DATA.search(code):
                found.add((rel, "global-data-module"))
            if MAIN_MEMBER.search(code):
                found.add((rel, "uses-main-window"))
    for rel, rule in loop_findings(edges):
        found.add((rel, rule))
    for rel, rule in dependency_findings(root, edges):
        found.add((rel, rule))
    return found


def area_library(root, area):
    """The CMake file that makes the area's library and the other areas that library names."""
    rel = "workstation/CMakeLists.txt" if area == "core" else f"workstation/{area}/CMakeLists.txt"
    try:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = COMMENT_CMAKE.sub("", f.read())
    except FileNotFoundError:
        return rel, None
    call = re.search(r"tarnix_area\(\s*workstation_" + area + r"\b([^)]*)\)", text)
    if not call:
        return rel, None
    return rel, {"workstation/" + a for a in re.findall(r"\bworkstation_(\w+)", call.group(1))}


def dependency_findings(root, edges):
    """An include of another area that the including area's library does not name, and an area
    that a library names without any of its files including it."""
    for area in AREAS:
        src = "workstation/" + area
        rel, declared = area_library(root, area)
        if declared is None:
            yield rel, "no-library-" + area
            continue
        used = edges.get(src, {})
        for dst, files in used.items():
            if dst not in declared:
                for f in files:
                    yield f, "undeclared-" + dst.replace("workstation/", "")
        for dst in declared - set(used):
            yield rel, "unused-" + dst.replace("workstation/", "")


def loop_findings(edges):
    """Each include that closes a loop between folders: a file whose folder's include reaches
    back to its own folder."""
    def reaches(start, goal):
        seen, todo = set(), [start]
        while todo:
            node = todo.pop()
            if node == goal:
                return True
            if node not in seen:
                seen.add(node)
                todo.extend(edges.get(node, {}))
        return False

    for src, targets in edges.items():
        for dst, files in targets.items():
            if reaches(dst, src):
                for rel in files:
                    yield rel, "loop-" + dst.replace("workstation/", "")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    listed = set()
    with open(os.path.join(root, "scripts", "layer-exceptions.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                rel, rule = line.split()
                listed.add((rel, rule))
    found = findings(root)
    bad = sorted(found - listed)
    stale = sorted(listed - found)
    for rel, rule in bad:
        print(f"{rel}: {rule}")
    for rel, rule in stale:
        print(f"{rel}: {rule} no longer occurs; take it off scripts/layer-exceptions.txt")
    if bad or stale:
        return 1
    print(f"layers: no new violation ({len(listed)} tolerated)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
