#!/usr/bin/env python3
"""Lists the tests of a CTest run that did not run: those skipped (SKIP_RETURN_CODE,
SKIP_REGULAR_EXPRESSION for GTEST_SKIP) or disabled, each with the reason it gave.

  skipped_tests.py RESULTS.xml [--list-only]

RESULTS.xml is what `ctest --output-junit` wrote. The exit status is 1 when any
test did not run, unless --list-only is given; 0 otherwise.
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason_of(case):
    """What the test's output says of why it was skipped: the line after
    GoogleTest's "file:line: Skipped", or the lines a script began with "skipped"
    or "SKIP:"; else CTest's own note."""
    lines = [line.strip() for line in (case.findtext("system-out") or "").splitlines()]
    said = []
    for number, line in enumerate(lines):
        if line.endswith(": Skipped") and number + 1 < len(lines):
            said.append(lines[number + 1])
        elif line.lower().startswith(("skipped", "skip:")):
            said.append(line)
    mark = case.find("skipped")
    return "; ".join(said) or (mark.get("message", "") if mark is not None else "disabled")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = ElementTree.parse(argv[1]).getroot()
    not_run = [case for case in root.iter("testcase")
               if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled")]
    if not not_run:
        return 0
    print(f"{len(not_run)} test(s) did not run:")
    for case in not_run:
        print(f"  {case.get('name')}: {reason_of(case)}")
    return 0 if "--list-only" in argv[2:] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
