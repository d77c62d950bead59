#!/usr/bin/python3
"""expect_refusal.py on commands whose refusal is known: it passes a command
that exits 1 with the expected words, and fails, saying why, one that exits
otherwise, one that dies in a traceback whose words match, and one whose
words do not match.

Usage: expect_refusal_test.py
"""
import os
import subprocess
import sys
import tempfile

EXPECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expect_refusal.py")


def python(code):
    return [sys.executable, "-c", code]


# name, the command, the pattern, expect_refusal's exit status, what it must say
ROWS = (
    ("a refusal in the expected words, shown", python("print('cannot read x'); raise SystemExit(1)"),
     r"cannot read \w", 0, "cannot read x"),
    ("a command without arguments that refuses silently", ["false"], r"", 0, None),
    ("the words after other output, to their line's end",
     python("print('reading x'); print('cannot read x'); raise SystemExit(1)"), r"cannot read x\n", 0, None),
    ("the words wrapped over lines, as CMake wraps them", python("print('cannot\\n  read  x'); raise SystemExit(1)"),
     r"cannot read x", 0, None),
    ("a command that exits 0", python("print('cannot read x')"), r"cannot read x",
     1, "expect_refusal: exit status 0, expected 1"),
    ("a command that exits 2", python("print('cannot read x'); raise SystemExit(2)"), r"cannot read x",
     1, "expect_refusal: exit status 2, expected 1"),
    ("a traceback whose words match", python("raise ValueError('cannot read x')"), r"cannot read x",
     1, "expect_refusal: a Python traceback instead of a message"),
    ("words that do not match", python("print('cannot write x'); raise SystemExit(1)"), r"cannot read x",
     1, "expect_refusal: no output matching: cannot read x"),
    ("no command", [], r"x", 1, "Usage: expect_refusal.py SAYS_FILE -- COMMAND"),
)


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for n, (name, command, pattern, want_status, want_said) in enumerate(ROWS):
            says = os.path.join(work, f"says-{n}.txt")
            with open(says, "w", encoding="utf-8") as file:
                file.write(pattern)
            run = subprocess.run([sys.executable, EXPECT, says, "--", *command], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, check=False)
            problems = []
            if run.returncode != want_status:
                problems.append(f"exit {run.returncode}, expected {want_status}")
            if want_said and want_said not in run.stdout:
                problems.append(f"it does not say: {want_said}")
            if want_status == 0 and "expect_refusal:" in run.stdout:
                problems.append("it finds a problem")
            print(f"{'ok  ' if not problems else 'FAIL'} {name}")
            for problem in problems:
                print(f"       {problem}")
            if problems:
                print("     output:\n" + "".join(f"       | {line}\n" for line in run.stdout.splitlines()))
            failures += bool(problems)
    print(f"{len(ROWS) - failures} of {len(ROWS)} rows passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
