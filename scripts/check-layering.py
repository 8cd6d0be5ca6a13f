#!/usr/bin/env python3
"""Checks the include rule of the tree: which box may include which.

The build already hides every library's headers from targets that do not link it; this check
catches what an include path cannot: relative includes that climb out of a folder, and the
private headers of the hosted seam. It prints each file that breaks the rule and exits 1.

  programs/tova/      the seam, the board layer and its own folders
  programs/boardtest/ the seam, the board layer and its own folder
  programs/board/     the seam and its own folder
  platform/*.h        the seam's own headers
  platform/hosted/    the seam and the machine model
  machine/            the machine model and the seam's plain data types
  host/<wing>/        the machine, the seam's plain data types, its own wing and the wings below
                      it (HOST_WINGS); only run/ the seam's hosted runtime
  host/mains/         the run wing and the one program it starts

Every host file lies in a wing of HOST_WINGS (or in host/mains/); a new wing names the wings it
builds on there, and none of them may build on it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEAM = ("platform/platform.h", "platform/seam_types.h")
TOVA = ("recorder/", "acquisition/", "display/", "hardcopy/", "gfx/")

# (folder, allowed include prefixes); the first folder that a file lies in decides.
RULES = [
    ("programs/tova/", SEAM + TOVA + ("board/",)),
    ("programs/boardtest/", SEAM + ("boardtest/", "board/")),
    ("programs/board/", SEAM + ("board/",)),
    ("platform/hosted/", ("platform/", "machine/")),
    ("platform/", SEAM),
    ("machine/", ("machine/", "platform/seam_types.h")),
]

# Each host wing and the wings it may include, lowest first; no arrow runs back up.
HOST_WINGS = {
    "common": (),
    "outputs": ("common",),
    "recordings": ("outputs", "common"),
    "sources": ("common",),
    "events": ("outputs", "common"),
    "window": ("events", "recordings", "outputs", "common"),
    "cli": ("serve", "sources", "events", "recordings", "outputs", "common"),
    "run": ("cli", "window", "serve", "sources", "events", "recordings", "outputs", "common"),
    "serve": ("common",),
}
HOST_BELOW = ("machine/", "platform/seam_types.h")
# The executables: the run and its program; the manual page tool writes the pages from cli/.
MAINS = ("host/run/", "host/cli/manual_page.h", "recorder/tova.h", "boardtest/boardtest.h")
for wing, below in HOST_WINGS.items():
    prefixes = HOST_BELOW + tuple(f"host/{w}/" for w in (wing,) + below)
    if wing == "run":
        prefixes += ("platform/hosted/runtime.h",)
    RULES.append((f"host/{wing}/", prefixes))
RULES.append(("host/mains/", MAINS))

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed(path: str, target: str) -> bool:
    if ".." in pathlib.PurePosixPath(target).parts:
        return False
    for folder, prefixes in RULES:
        if path.startswith(folder):
            # A bare name is a header beside the file itself.
            return "/" not in target or target.startswith(prefixes)
    return True


def outside_wings(path: str) -> bool:
    return path.startswith("host/") and not any(path.startswith(folder) for folder, _ in RULES)


def main() -> int:
    # The tree to check: this repository, or the one given as the only argument.
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    broken = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp") or "build" in file.relative_to(root).parts[:1]:
            continue
        rel = file.relative_to(root).as_posix()
        if outside_wings(rel):
            broken.append(f"{rel}: lies in no host wing (scripts/check-layering.py HOST_WINGS)")
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and not allowed(rel, match.group(1)):
                broken.append(f'{rel}:{number}: may not include "{match.group(1)}"')
    for line in broken:
        print(line, file=sys.stderr)
    if broken:
        print(f"check-layering: {len(broken)} include(s) break the rule in docs/architecture.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
