#!/usr/bin/env python3
"""The layering check's own test: on the small project in fixtures/ it must
fail, and report exactly the lines of fixtures/expected.txt (a folder
areas.txt does not list, the uses of it, a header included by its bare name,
a QML name table that does not match the registrations).

Usage: check_fixture.py
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")


def main():
    run = subprocess.run(
        [sys.executable, os.path.join(HERE, "check_layering.py"), os.path.join(FIXTURES, "src"),
         "--qml-names", os.path.join(FIXTURES, "qml_names.md")],
        capture_output=True, text=True, check=False)
    reported = sorted(line.strip() for line in run.stderr.splitlines()[1:] if line.strip())
    with open(os.path.join(FIXTURES, "expected.txt"), encoding="utf-8") as expected_file:
        expected = sorted(line.strip() for line in expected_file if line.strip())
    failures = []
    if run.returncode != 1:
        failures.append(f"the check ended with {run.returncode}, not 1")
    failures += [f"not reported: {line}" for line in expected if line not in reported]
    failures += [f"reported, not expected: {line}" for line in reported if line not in expected]
    if failures:
        print("\n".join(failures + ["output:", run.stdout + run.stderr]), file=sys.stderr)
        return 1
    print(f"layering check: the fixture's {len(expected)} violations reported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
