#!/usr/bin/env python3
"""Fails when a source file includes a header of a room above its own.

The rooms of the house, from the bottom up. A room may include its own
headers and those of any room below it; runs/ (the pool and the pooled
series) lies above the model, and command_line/ (the command-line
program's library) above runs/ and below every window room;
run_windows/ and widgets/ stand side by side, and results/ never includes
workbench/ (what it needs of the workbench goes through
widgets/workbench_door.h). The levels follow the libraries' links
(CMakeLists.txt): a room includes only what it links.

An include is written from the source root ("frame/up_calls.h"): one
written with "../" is resolved against the including file's folder, judged
by the room it reaches and reported as well, since its spelling hides which
room it reaches.

Usage: check_include_direction.py <source root>
       check_include_direction.py --self-check
Prints one line per wrong include, "file:line: <room> includes <header>
of <room above>" or "file:line: <room> includes <spelling> with ../",
and exits 1 when there is any; 0 otherwise.
"""
import os
import pathlib
import re
import sys

LEVEL = {
    "platform": 0,
    "frame": 1,
    "soil": 2,
    "crops": 3,
    "simulation": 4,
    "runs": 5,
    "command_line": 6,
    "run_windows": 7,
    "widgets": 7,
    "results": 8,
    "workbench": 9,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def reached(source, header):
    """The include's header as (room, rest) from the source root, and
    whether it is written with "../"."""
    parts = header.split("/")
    relative = ".." in parts
    if relative:
        # The folder of the including file, relative to the root, then the
        # spelled path on top of it.
        joined = os.path.normpath(os.path.join(os.path.dirname(source), header))
        parts = pathlib.PurePosixPath(joined).parts
    if len(parts) < 2:
        return None, None, relative
    return parts[0], "/".join(parts[1:]), relative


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
            rel = path.relative_to(root)
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                other, rest, relative = reached(rel.as_posix(), match.group(1))
                if relative:
                    faults.append(f"{rel}:{number}: {room}/ includes "
                                  f"{match.group(1)} with ../ (write it from the source root)")
                if other not in LEVEL:
                    continue
                if not allowed(room, other):
                    faults.append(f"{rel}:{number}: {room}/ includes "
                                  f"{other}/{rest} of a room above it")
    return faults


def self_check():
    """Shows on a small tree that the check finds what it must and only that."""
    import tempfile
    cases = [
        # (file, its include, what its report must say; None: no report)
        ("soil/water.cpp", "simulation/cycle.h", "simulation/cycle.h of a room above"),
        ("frame/record.h", "soil/darcy.h", "soil/darcy.h of a room above"),
        ("platform/db.cpp", "frame/run_line.h", "frame/run_line.h of a room above"),
        ("results/viewer.cpp", "workbench/main_window.h", "workbench/main_window.h of a room above"),
        ("widgets/grid.cpp", "run_windows/run_window.h", "run_windows/run_window.h of a room above"),
        ("simulation/run_job.cpp", "command_line/command_line.h", "command_line/command_line.h of a room above"),
        ("command_line/main.cpp", "run_windows/run_window.h", "run_windows/run_window.h of a room above"),
        ("command_line/main.cpp", "widgets/hints.h", "widgets/hints.h of a room above"),
        ("command_line/command_line.cpp", "workbench/main_window.h", "workbench/main_window.h of a room above"),
        ("command_line/command_line.cpp", "simulation/run_job.h", None),
        ("runs/run_pool.cpp", "command_line/command_line.h", "command_line/command_line.h of a room above"),
        ("command_line/command_line.cpp", "runs/run_pool.h", None),
        ("results/viewer.cpp", "command_line/command_line.h", None),
        ("run_windows/run_window.cpp", "command_line/run_lines.h", None),
        ("soil/water.cpp", "frame/up_calls.h", None),
        ("workbench/main.cpp", "results/viewer.h", None),
        ("results/viewer.cpp", "widgets/workbench_door.h", None),
        ("crops/wheat.cpp", "crops/base_crop.h", None),
        ("simulation/cycle.cpp", "<QString>", None),
        ("soil/darcy.cpp", "soil_profile.h", None),
        # Written with ../: up the house is found as such, and every such
        # spelling is reported, down the house too.
        ("soil/darcy.cpp", "../simulation/cycle.h", "simulation/cycle.h of a room above"),
        ("results/viewer.cpp", "../workbench/main_window.h", "workbench/main_window.h of a room above"),
        ("soil/darcy.cpp", "../frame/up_calls.h", "../frame/up_calls.h with ../"),
        ("crops/wheat.cpp", "../crops/base_crop.h", "../crops/base_crop.h with ../"),
        ("simulation/cycle.cpp", "../../frame/up_calls.h", "with ../"),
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
        for number, (name, header, report) in enumerate(cases):
            stem = pathlib.Path(name)
            expected = f"{stem.parent}/{stem.stem}_{number}{stem.suffix}:2:"
            hits = [f for f in found if f.startswith(expected)]
            if report is None and hits:
                print(f"self-check: {name} including {header}: reported wrongly: {hits}")
                wrong += 1
            elif report is not None and not any(report in f for f in hits):
                print(f"self-check: {name} including {header}: not found as "
                      f"\"{report}\" (reports: {hits})")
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
        print(f"{len(faults)} include(s) run up the house or hide their room behind ../", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
