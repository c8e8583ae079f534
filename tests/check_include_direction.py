#!/usr/bin/env python3
"""Fails when a source file includes a header of a room above its own.

The rooms of the house, from the bottom up. A room may include its own
headers and those of any room below it; run_windows/ and widgets/ stand side
by side, and results/ never includes workbench/ (what it needs of the
workbench goes through widgets/workbench_door.h).

Usage: check_include_direction.py <source root>
       check_include_direction.py --self-check
Prints one line per wrong include, "file:line: <room> includes <header>
of <room above>", and exits 1 when there is any; 0 otherwise.
"""
import pathlib
import re
import sys

LEVEL = {
    "platform": 0,
    "frame": 1,
    "soil": 2,
    "crops": 3,
    "simulation": 4,
    "run_windows": 5,
    "widgets": 5,
    "results": 6,
    "workbench": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([A-Za-z_]+)/([^>"]+)[>"]')


def allowed(own, other):
    if own == other:
        return True
    if LEVEL[other] < LEVEL[own]:
        return True
    # The two rooms of the same level are neighbours, not each other's base.
    return False


def check(root):
    faults = []
    for room in LEVEL:
        folder = root / room
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match or match.group(1) not in LEVEL:
                    continue
                other = match.group(1)
                if not allowed(room, other):
                    rel = path.relative_to(root)
                    faults.append(f"{rel}:{number}: {room}/ includes "
                                  f"{other}/{match.group(2)} of a room above it")
    return faults


def self_check():
    """Shows on a small tree that the check finds what it must and only that."""
    import tempfile
    cases = [
        # (file, its include, is it wrong)
        ("soil/water.cpp", "simulation/cycle.h", True),
        ("frame/record.h", "soil/darcy.h", True),
        ("platform/db.cpp", "frame/run_line.h", True),
        ("results/viewer.cpp", "workbench/main_window.h", True),
        ("widgets/grid.cpp", "run_windows/run_window.h", True),
        ("soil/water.cpp", "frame/up_calls.h", False),
        ("workbench/main.cpp", "results/viewer.h", False),
        ("results/viewer.cpp", "widgets/workbench_door.h", False),
        ("crops/wheat.cpp", "crops/base_crop.h", False),
        ("simulation/cycle.cpp", "<QString>", False),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for number, (name, header, _) in enumerate(cases):
            path = root / name
            path = path.with_name(f"{path.stem}_{number}{path.suffix}")
            path.parent.mkdir(parents=True, exist_ok=True)
            spelled = header if header.startswith("<") else f'"{header}"'
            path.write_text(f"// case {number}\n#include {spelled}\n", encoding="utf-8")
        found = check(root)
        wrong = 0
        for number, (name, header, bad) in enumerate(cases):
            stem = pathlib.Path(name)
            expected = f"{stem.parent}/{stem.stem}_{number}{stem.suffix}:2:"
            hit = any(f.startswith(expected) for f in found)
            if hit != bad:
                print(f"self-check: {name} including {header}: "
                      f"{'not found' if bad else 'reported'} wrongly")
                wrong += 1
        return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-check"]:
        return self_check()
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        print("usage: check_include_direction.py <source root>", file=sys.stderr)
        return 2
    faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run up the house", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
