#!/usr/bin/env python3
"""The rooms' link checks refuse a call up the house, and every room has one.

1. On a house of three rooms (this folder), built with the same CMake
   function as the program's rooms (cmake/room_link_check.cmake): without an
   up-call everything builds; with one file of the middle room calling the
   room above, the program still links (it never reaches that file), but
   the middle room's link check fails and names the called function.
2. In the program's build folder, every static library of a room named in
   CMakeLists.txt (gorvo_*, the tests' own libraries left out) has its link
   check, so that a new room cannot go without one.

Usage: self_check.py <cmake> <c++ compiler> <source root> <build folder>
Exits 1 with one line per fault, 0 otherwise.
"""
import pathlib
import re
import subprocess
import sys
import tempfile


def check_tiny_house(cmake, compiler, source):
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        def configure(up_call):
            # The same folder both times: the compiler is looked at once.
            subprocess.run([cmake, "-S", str(source / "tests" / "link_check"), "-B", tmp,
                            f"-DCMAKE_CXX_COMPILER={compiler}", f"-DUP_CALL={'ON' if up_call else 'OFF'}"],
                           check=True, capture_output=True, text=True)

        def build(target):
            done = subprocess.run([cmake, "--build", tmp, "--target", target], capture_output=True, text=True)
            return done.returncode, done.stdout + done.stderr

        configure(up_call=False)
        status, said = build("all")
        if status != 0:
            faults.append("without an up-call the tiny house does not build:\n" + said)
        configure(up_call=True)
        for target in ("program", "link_check_lower", "link_check_upper"):
            status, said = build(target)
            if status != 0:
                faults.append(f"with the up-call {target} should still link:\n" + said)
        status, said = build("link_check_middle")
        if status == 0:
            faults.append("the middle room's link check linked a call up the house")
        elif "upper_value" not in said:
            faults.append("the middle room's link check failed without naming upper_value:\n" + said)
    return faults


def check_every_room(source, build):
    text = (source / "CMakeLists.txt").read_text(encoding="utf-8")
    rooms = [r for r in re.findall(r"add_library\(\s*(gorvo_\w+)\s+STATIC", text)
             if not r.startswith("gorvo_test")]
    faults = []
    if not rooms:
        faults.append("no room library found in CMakeLists.txt")
    for room in rooms:
        if not (build / "link_checks" / f"link_check_{room}").is_file():
            faults.append(f"{room} has no link check (link_checks/link_check_{room} in {build})")
    return faults


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        print("usage: self_check.py <cmake> <c++ compiler> <source root> <build folder>", file=sys.stderr)
        return 2
    cmake, compiler = sys.argv[1], sys.argv[2]
    source, build = pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4])
    faults = check_every_room(source, build) + check_tiny_house(cmake, compiler, source)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
