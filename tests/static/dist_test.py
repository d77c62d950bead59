#!/usr/bin/python3
"""make dist, run on a copy of the project's texts: a good release is made
the same twice, dated by SOURCE_DATE_EPOCH; every other row must fail,
naming its step, and leave the folder with the previous release and its
SHA256SUMS as they were.

Usage: dist_test.py --dll PLUGIN.dll --rejected REJECTED.dll --root PROJECT
"""
import argparse
import contextlib
import hashlib
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# make-dist.py, loaded as a module so that a row can change one of its steps.
script = importlib.util.spec_from_file_location("make_dist", os.path.join(HERE, "..", "..", "scripts", "make-dist.py"))
make_dist = importlib.util.module_from_spec(script)
script.loader.exec_module(make_dist)

EPOCH = 1796911105  # 2026-12-10 13:58:25 UTC
SOURCES = ("dist/README-ja.txt", "dist/README-en.txt", "LICENSE", "src/plugin/plugin.def",
           "src/plugin/windows-imports.txt")


def edit(path, old, new):
    def change(root):
        file = os.path.join(root, path)
        with open(file, encoding="utf-8") as text:
            source = text.read()
        assert old in source, f"{path} has no '{old}'"
        with open(file, "w", encoding="utf-8") as text:
            text.write(source.replace(old, new, 1))
    return change


def swap_source_after_check(paths):
    """A rebuild that overwrites the DLL once its copy is checked."""
    check = make_dist.check_dll

    def check_then_swap(dll, root):
        check(dll, root)
        shutil.copyfile(paths.rejected, paths.source_dll)
    make_dist.check_dll = check_then_swap


def alter_packed_dll(_paths):
    write = make_dist.write_zip

    def write_altered(path, members, date):
        members = dict(members)
        members[make_dist.DLL_NAME] = members[make_dist.DLL_NAME][:-1] + b"\x01"
        write(path, members, date)
    make_dist.write_zip = write_altered


def newest_file_dates(root):
    """A tree as `git archive` leaves it: every file dated by the commit
    (EPOCH). Newer files in build/ and a bytecode cache are not the tree's."""
    for folder, _, files in os.walk(root):
        for name in files:
            os.utime(os.path.join(folder, name), (EPOCH, EPOCH))
    for stray in ("build/windows/bin/OmbryTovanal.dll", "scripts/__pycache__/make-dist.cpython-311.pyc"):
        os.makedirs(os.path.dirname(os.path.join(root, stray)), exist_ok=True)
        with open(os.path.join(root, stray), "w", encoding="ascii") as file:
            file.write("newer than the tree\n")


def git(folder, *arguments, date=EPOCH):
    at = f"@{date} +0000"
    subprocess.run(["git", "-C", folder, *arguments], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, GIT_AUTHOR_DATE=at, GIT_COMMITTER_DATE=at, GIT_AUTHOR_NAME="a",
                            GIT_AUTHOR_EMAIL="a@example.org", GIT_COMMITTER_NAME="a",
                            GIT_COMMITTER_EMAIL="a@example.org", GIT_CONFIG_GLOBAL=os.devnull))


def inside_other_repository(root):
    """The tree unpacked into a home folder kept in git, whose last commit
    is a day older than the tree."""
    newest_file_dates(root)
    outer = os.path.dirname(root)
    git(outer, "init", "-q")
    with open(os.path.join(outer, "notes.txt"), "w", encoding="ascii") as file:
        file.write("the outer repository's own file\n")
    git(outer, "add", "notes.txt")
    git(outer, "commit", "-q", "-m", "a commit of the outer repository", date=EPOCH - 86400)


def checkout(root):
    """A git checkout of its own: its files are newer than its last commit."""
    git(root, "init", "-q")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "the release")
    for folder, folders, files in os.walk(root):
        folders[:] = [name for name in folders if name != ".git"]
        for name in files:
            os.utime(os.path.join(folder, name), (EPOCH + 3600, EPOCH + 3600))


def row(name, fails=None, says=None, texts=None, tool=None, dll="product", zip_name="OmbryTovanal-1.1.zip",
        epoch=str(EPOCH), needs_git=False):
    """A row: what it changes (the project's texts, a step of make-dist, the
    DLL, the ZIP's name, SOURCE_DATE_EPOCH: None unsets it), and what it must
    say when it fails (`fails`), or else that it succeeds with the previous
    release's very bytes, saying `says`."""
    return dict(name=name, fails=fails, says=says, texts=texts, tool=tool, dll=dll, zip_name=zip_name, epoch=epoch,
                needs_git=needs_git)


ROWS = (
    row("a DLL its check rejects", dll="rejected",
        fails=r"checking the DLL failed: the DLL is not packed:\n.*lack NX_COMPAT"),
    row("a stray CR before a Japanese character", texts=edit("dist/README-ja.txt", "\n英語の説明書", "\r英語の説明書"),
        fails=r"reading the ZIP back failed: README-ja.txt: line 10 has a CR or LF that does not end it as CR LF"),
    row("〜, which code page 932 reads back as ～", texts=edit("dist/README-ja.txt", "最初の公開版", "最初の〜公開版"),
        fails=r"reading the ZIP back failed: README-ja.txt read as cp932 differs from dist/README-ja.txt at line \d+: "
              r"'～' \(U\+FF5E\) where the source has '〜' \(U\+301C\)"),
    row("a character code page 932 lacks", texts=edit("dist/README-ja.txt", "最初の公開版", "最初の café 公開版"),
        fails=r"encoding the texts failed: dist/README-ja.txt: line \d+: 'é' \(U\+00E9\) has no code in cp932"),
    row("a readme title naming another version", texts=edit("dist/README-en.txt", "plug-in 1.1", "plug-in 1.2"),
        fails=r"reading the texts failed: dist/README-en.txt: its title names 1.2, the DLL's product version is 1.1"),
    row("a newest history entry of another version", texts=edit("dist/README-ja.txt", "\n1.1 (", "\n1.0 ("),
        fails=r"reading the texts failed: dist/README-ja.txt: the newest entry of '更新履歴' is not 1.1"),
    row("a readme that does not list a file of the ZIP",
        texts=edit("dist/README-en.txt", "LICENSE.txt        the full text of the MIT License\n", ""),
        fails=r"'Files' lists OmbryTovanal.dll, README-ja.txt, README-en.txt; the ZIP holds .*LICENSE.txt"),
    row("a ZIP name naming another version", zip_name="OmbryTovanal-1.2.zip",
        fails=r"reading the DLL's version failed: the ZIP is named OmbryTovanal-1.2.zip, but the DLL's product version is 1.1"),
    row("the packed DLL differs from the checked one", tool=alter_packed_dll,
        fails=r"reading the ZIP back failed: the DLL in the ZIP differs from the one checked"),
    row("the DLL rebuilt after its check: the checked copy is packed", tool=swap_source_after_check,
        says=r"dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH"),
    row("a tree without git (git archive): dated by its newest file", texts=newest_file_dates, epoch=None,
        says=r"dated 2026-12-10 13:58:24 UTC, by the newest file of the tree, .* \(no git checkout here\)"),
    row("the same tree inside another git repository: the same bytes", texts=inside_other_repository, epoch=None,
        needs_git=True, says=r"by the newest file of the tree, .* \(no git checkout here\)"),
    row("a git checkout of its own: dated by its last commit, not its files", texts=checkout, epoch=None,
        needs_git=True, says=r"dated 2026-12-10 13:58:24 UTC, by the last commit"),
)


def run(root, dll, zip_path):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = make_dist.main(["--dll", dll, "--zip", zip_path, "--root", root])
    return status, out.getvalue() + err.getvalue()


def folder_state(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


def release_problems(folder, product):
    """A release: the ZIP's files dated EPOCH, its DLL the product, and
    SHA256SUMS that agrees with both."""
    problems = []
    zip_path = os.path.join(folder, "OmbryTovanal-1.1.zip")
    with zipfile.ZipFile(zip_path) as archive:
        dates = {info.date_time for info in archive.infolist()}
        if dates != {(2026, 12, 10, 13, 58, 24)}:
            problems.append(f"dated {dates}, not by SOURCE_DATE_EPOCH")
        dll = archive.read(make_dist.DLL_NAME)
    if dll != open(product, "rb").read():
        problems.append("the ZIP's DLL is not the product")
    sums = open(os.path.join(folder, "SHA256SUMS"), encoding="ascii").read()
    wanted = (f"{hashlib.sha256(open(zip_path, 'rb').read()).hexdigest()}  OmbryTovanal-1.1.zip\n"
              f"{hashlib.sha256(dll).hexdigest()}  {make_dist.DLL_NAME}\n")
    if sums != wanted:
        problems.append(f"SHA256SUMS says {sums!r}, expected {wanted!r}")
    return problems


def report(name, problems, said=""):
    print(f"{'ok  ' if not problems else 'FAIL'} {name}")
    for problem in problems:
        print(f"       {problem}")
    if problems and said:
        print("     output:\n" + re.sub(r"(?m)^", "       | ", said))
    return bool(problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--rejected", required=True)
    parser.add_argument("--root", required=True)
    paths = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        # The previous release, made twice: the same bytes.
        os.environ["SOURCE_DATE_EPOCH"] = str(EPOCH)
        problems, said = [], ""
        for n in (1, 2):
            status, said = run(paths.root, paths.dll, os.path.join(work, f"release{n}", "OmbryTovanal-1.1.zip"))
            if status != 0:
                problems.append(f"release {n}: exit {status}")
        if not problems:
            if folder_state(os.path.join(work, "release1")) != folder_state(os.path.join(work, "release2")):
                problems.append("two runs gave different bytes")
            problems += release_problems(os.path.join(work, "release1"), paths.dll)
        if report("a release made twice: the same bytes, dated by SOURCE_DATE_EPOCH", problems, said):
            print("no release to compare the other rows with")
            return 1
        release = folder_state(os.path.join(work, "release1"))

        for n, case in enumerate(ROWS):
            if case["needs_git"] and not shutil.which("git"):
                print(f"skip {case['name']}: git is not installed")
                continue
            root = os.path.join(work, f"row{n}", "ombry")
            for source in SOURCES:
                os.makedirs(os.path.dirname(os.path.join(root, source)), exist_ok=True)
                shutil.copyfile(os.path.join(paths.root, source), os.path.join(root, source))
            if case["texts"]:
                case["texts"](root)
            paths.source_dll = os.path.join(work, f"build{n}.dll")
            shutil.copyfile(paths.rejected if case["dll"] == "rejected" else paths.dll, paths.source_dll)
            folder = os.path.join(work, f"dist{n}")
            shutil.copytree(os.path.join(work, "release1"), folder)
            before = folder_state(folder)
            original = (make_dist.check_dll, make_dist.write_zip)
            if case["tool"]:
                case["tool"](paths)
            if case["epoch"] is None:
                os.environ.pop("SOURCE_DATE_EPOCH", None)
            else:
                os.environ["SOURCE_DATE_EPOCH"] = case["epoch"]
            try:
                status, said = run(root, paths.source_dll, os.path.join(folder, case["zip_name"]))
            finally:
                make_dist.check_dll, make_dist.write_zip = original
            problems = []
            if case["fails"] is None:
                if status != 0:
                    problems.append(f"exit {status}")
                elif folder_state(folder) != release:
                    problems.append("the release differs from the previous one: "
                                    + "; ".join(release_problems(folder, paths.dll)))
                if case["says"] and not re.search(case["says"], said):
                    problems.append(f"no output matching: {case['says']}")
            else:
                if status != 1:
                    problems.append(f"exit {status}, expected 1")
                if not re.search(case["fails"], said, re.DOTALL):
                    problems.append(f"no output matching: {case['fails']}")
                if folder_state(folder) != before:
                    problems.append(f"the folder changed: {sorted(folder_state(folder))}")
            failures += report(case["name"], problems, said)
    print(f"{len(ROWS) + 1 - failures} of {len(ROWS) + 1} rows passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
