#!/usr/bin/env python3
"""Lists the tests of a CTest run that did not run: those skipped (SKIP_RETURN_CODE,
SKIP_REGULAR_EXPRESSION for GTEST_SKIP) or disabled, each with the reason it gave.

  skipped_tests.py RESULTS.xml [--list-only]
  skipped_tests.py RESULTS.xml --summary

RESULTS.xml is what `ctest --output-junit` wrote. The exit status is 1 when any
test did not run, unless --list-only is given; 0 otherwise. --summary prints the
run in one phrase instead, for the test command's last line: "812 tests" when
every test passed, else how many failed (the first few by name) and how many did
not run; its exit status is 0.
"""
import sys
import xml.etree.ElementTree as ElementTree

# Failed tests named in the summary; the rest are counted.
NAMED_FAILURES = 5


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


def did_not_run(case):
    return case.find("skipped") is not None or case.get("status") in ("notrun", "disabled")


def failed(case):
    return case.find("failure") is not None or case.get("status") == "fail"


def tests(count):
    return f"{count} test" + ("" if count == 1 else "s")


def summary(cases):
    failures = [case.get("name") for case in cases if failed(case)]
    not_run = [case for case in cases if did_not_run(case) and not failed(case)]
    if not failures and not not_run:
        return tests(len(cases))
    parts = []
    if failures:
        names = ", ".join(failures[:NAMED_FAILURES])
        if len(failures) > NAMED_FAILURES:
            names += f" and {len(failures) - NAMED_FAILURES} more"
        parts.append(f"{len(failures)} of {tests(len(cases))} failed ({names})")
    if not_run:
        parts.append(f"{len(not_run)} of {tests(len(cases))} did not run (listed above)")
    return "; ".join(parts)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cases = list(ElementTree.parse(argv[1]).getroot().iter("testcase"))
    if "--summary" in argv[2:]:
        print(summary(cases))
        return 0
    not_run = [case for case in cases if did_not_run(case)]
    if not not_run:
        return 0
    print(f"{len(not_run)} test(s) did not run:")
    for case in not_run:
        print(f"  {case.get('name')}: {reason_of(case)}")
    return 0 if "--list-only" in argv[2:] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
