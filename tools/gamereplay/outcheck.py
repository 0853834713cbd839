#!/usr/bin/env python3
"""Runs a tool and checks the lines it prints; the tool tests' harness.

outcheck.py [--no-stderr] [CHECK...] -- COMMAND [ARG...]

COMMAND's output (with its error output, unless --no-stderr) is printed,
then checked line by line:
  --count PATTERN N   exactly N lines match the regular expression PATTERN
  --has PATTERN       some line matches PATTERN
  --lacks PATTERN     no line matches PATTERN
  --line TEXT         some line is exactly TEXT
The test fails when COMMAND fails or any check does; each failed check is
named.
"""
import argparse
import re
import subprocess
import sys


def main(argv):
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    command = argv[split + 1:]
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-stderr", action="store_true")
    parser.add_argument("--count", nargs=2, action="append", default=[],
                        metavar=("PATTERN", "N"))
    parser.add_argument("--has", action="append", default=[])
    parser.add_argument("--lacks", action="append", default=[])
    parser.add_argument("--line", action="append", default=[])
    args = parser.parse_args(argv[:split])
    if not command:
        parser.error("no command after --")

    run = subprocess.run(command, stdout=subprocess.PIPE,
                         stderr=None if args.no_stderr else subprocess.STDOUT)
    text = run.stdout.decode("utf-8", errors="replace")
    print(text, end="" if text.endswith("\n") or not text else "\n")
    if run.returncode != 0:
        print(f"outcheck: {command[0]} exited with {run.returncode}")
        return 1
    lines = text.splitlines()

    def matching(pattern):
        expr = re.compile(pattern)
        return sum(1 for line in lines if expr.search(line))

    failed = []
    for pattern, want in args.count:
        got = matching(pattern)
        if got != int(want):
            failed.append(f"{want} lines matching '{pattern}' wanted, {got} found")
    failed += [f"no line matches '{p}'" for p in args.has if matching(p) == 0]
    failed += [f"a line matches '{p}'" for p in args.lacks if matching(p) != 0]
    failed += [f"missing line '{t}'" for t in args.line if t not in lines]
    for message in failed:
        print(f"outcheck: {message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
