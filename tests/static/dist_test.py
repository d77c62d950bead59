#!/usr/bin/python3
"""make dist, run on a copy of the project's texts: a good release is made
the same twice, dated by SOURCE_DATE_EPOCH, and read here on its own (names,
modes, dates, each text's bytes, SHA256SUMS). Every other row either makes
that very release again (or one of another date), or must fail, naming its
step, and leave the folder with the previous release and its SHA256SUMS as
they were (the publish step's rows: without a SHA256SUMS that describes
another ZIP).

Usage: dist_test.py --dll PLUGIN.dll --rejected REJECTED.dll --root PROJECT
"""
import argparse
import codecs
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
import time
import traceback
import types
import zipfile

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "make-dist.py")
# make-dist.py, loaded as a module so that a row can change one of its steps.
script = importlib.util.spec_from_file_location("make_dist", SCRIPT)
make_dist = importlib.util.module_from_spec(script)
script.loader.exec_module(make_dist)

EPOCH = 1796911105  # 2026-12-10 13:58:25 UTC
DATE = (2026, 12, 10, 13, 58, 24)  # its ZIP date, to the even second below
LATER_DATE = (2026, 12, 10, 13, 58, 26)  # EPOCH + 2
ZIP_NAME = "OmbryTovanal-1.1.zip"
SOURCES = ("dist/README-ja.txt", "dist/README-en.txt", "LICENSE", "src/plugin/plugin.def",
           "src/plugin/windows-imports.txt")
# How each text goes into the ZIP, written out here on its own.
PACKED = (("README-ja.txt", "dist/README-ja.txt", "cp932", b""),
          ("README-en.txt", "dist/README-en.txt", "utf-8", codecs.BOM_UTF8),
          ("LICENSE.txt", "LICENSE", "ascii", b""))

# The DLL's check answers alike for the same bytes of the DLL and of the files
# it reads: it runs once for each, so that forty rows take seconds. What
# make-dist does with the answer runs in every row.
CHECKS = {}


def checked_once(command, *arguments, **keywords):
    if command[:2] != [sys.executable, make_dist.CHECK]:
        return subprocess.run(command, *arguments, **keywords)
    key = tuple(hashlib.sha256(open(part, "rb").read()).hexdigest() if os.path.isfile(part) else part
                for part in command)
    if key not in CHECKS:
        CHECKS[key] = subprocess.run(command, *arguments, **keywords)
    return CHECKS[key]


make_dist.subprocess = type(subprocess)("subprocess")
make_dist.subprocess.__dict__.update(subprocess.__dict__, run=checked_once)

# --- What a row changes --------------------------------------------------------------
# Changes to make-dist are made with patch() and undone after each row.
PATCHED = []


def patch(owner, name, replacement):
    PATCHED.append((owner, name, getattr(owner, name)))
    setattr(owner, name, replacement)


def edit(path, old, new):
    def change(root):
        file = os.path.join(root, path)
        with open(file, encoding="utf-8") as text:
            source = text.read()
        assert old in source, f"{path} has no '{old}'"
        with open(file, "w", encoding="utf-8") as text:
            text.write(source.replace(old, new, 1))
    return change


def swap_source_after(step):
    """A rebuild that overwrites the DLL once make-dist has copied it
    ("copy") or checked its copy ("check")."""
    def tool(paths):
        def swap():
            shutil.copyfile(paths.rejected, paths.source_dll)
        if step == "check":
            check = make_dist.check_dll
            patch(make_dist, "check_dll", lambda dll, root: (check(dll, root), swap()))
        else:
            patch(make_dist, "shutil", types.SimpleNamespace(
                copyfile=lambda source, target: (shutil.copyfile(source, target), swap())))
    return tool


def packed_member(name, change):
    """The ZIP written with one member's bytes changed, as only a fault of
    the writer would: the read-back must find it."""
    def tool(_paths):
        write = make_dist.write_zip

        def write_changed(path, members, date):
            members = dict(members)
            if change is None:
                members[name + ".renamed"] = members.pop(name)
            else:
                members[name] = change(members[name])
            write(path, members, date)
        patch(make_dist, "write_zip", write_changed)
    return tool


def dated_otherwise(_paths):
    write = make_dist.write_zip
    patch(make_dist, "write_zip", lambda path, members, date: write(path, members, (2020,) + date[1:]))


def check_script(text):
    """The DLL's check replaced by a script that does TEXT."""
    def tool(paths):
        path = os.path.join(os.path.dirname(paths.source_dll), "check.py")
        with open(path, "w", encoding="ascii") as file:
            file.write(f"import sys\n{text}\n")
        patch(make_dist, "CHECK", path)
    return tool


def refused(function, error):
    def tool(_paths):
        def fail(*_arguments, **_keywords):
            raise error
        patch(*function, fail)
    return tool


def replace_fails_at(call):
    """os.replace, which publishes the ZIP and then SHA256SUMS, fails at its
    CALLth call."""
    def tool(_paths):
        replace = os.replace
        calls = []

        def counted(source, target):
            calls.append(target)
            if len(calls) == call:
                raise OSError(28, "No space left on device", target)
            replace(source, target)
        patch(os, "replace", counted)
    return tool


def staged_elsewhere(_paths):
    """The temporary folder on another file system than the ZIP's: staging
    there would leave a ZIP that cannot be moved into place."""
    patch(tempfile, "tempdir", tempfile.mkdtemp(dir="/dev/shm"))


def other_file_system():
    return os.path.isdir("/dev/shm") and os.stat("/dev/shm").st_dev != os.stat(tempfile.gettempdir()).st_dev


def with_product_version(most, least):
    def dll(paths):
        pe = pefile.PE(paths.dll)
        pe.VS_FIXEDFILEINFO[0].ProductVersionMS = most
        pe.VS_FIXEDFILEINFO[0].ProductVersionLS = least
        pe.write(paths.source_dll)
    return dll


def without_resources(paths):
    pe = pefile.PE(paths.dll)
    resources = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    resources.VirtualAddress = resources.Size = 0
    pe.write(paths.source_dll)


def dated(root, newest):
    """Every file of the tree two hours older than EPOCH, but NEWEST, dated EPOCH."""
    for folder, _, files in os.walk(root):
        for name in files:
            os.utime(os.path.join(folder, name), (EPOCH - 7200, EPOCH - 7200))
    os.utime(os.path.join(root, newest), (EPOCH, EPOCH))


def newest_file_dates(root):
    """A tree as `git archive` leaves it: every file dated by the commit
    (EPOCH). Newer files in build/ and a bytecode cache are not the tree's."""
    dated(root, "LICENSE")
    for stray in ("build/windows/bin/OmbryTovanal.dll", "scripts/__pycache__/make-dist.cpython-311.pyc"):
        os.makedirs(os.path.dirname(os.path.join(root, stray)), exist_ok=True)
        with open(os.path.join(root, stray), "w", encoding="ascii") as file:
            file.write("newer than the tree\n")
    os.symlink("/proc/self", os.path.join(root, "newer-link"))


def inner_build_folder(root):
    """A `git archive` tree before its first build: no build/ at its top, and
    a folder named build further down, which is the tree's own."""
    os.makedirs(os.path.join(root, "dist", "build"))
    with open(os.path.join(root, "dist", "build", "notes.txt"), "w", encoding="ascii") as file:
        file.write("a folder of the tree that happens to be named build\n")
    dated(root, "dist/build/notes.txt")


def laid_out_otherwise(root):
    """The English readme with its history moved to the end, and no blank
    line between its list of files and the next heading."""
    path = os.path.join(root, "dist", "README-en.txt")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    history = re.search(r"\nHistory\n-+\n.*?\n\n", text, re.DOTALL).group(0)
    text = text.replace(history, "\n").replace("MIT License\n\nRequirements", "MIT License\nRequirements")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text + history[:-1])


def line_of(path, text):
    """The number of the line of the project's PATH that holds TEXT."""
    with open(os.path.join(HERE, "..", "..", path), encoding="utf-8") as file:
        return next(number for number, line in enumerate(file, 1) if text in line)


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


def packed_on_windows(_paths):
    """zipfile, run on Windows, marks its members as made there."""
    windows = type(sys)("sys")
    windows.__dict__.update(sys.__dict__, platform="win32")
    patch(zipfile, "sys", windows)


def damaged_in_zip(_paths):
    """The last member's CRC changed in the ZIP's directory once written, as
    a disk that corrupts what it stores would."""
    write = make_dist.write_zip

    def write_damaged(path, members, date):
        write(path, members, date)
        with open(path, "rb") as file:
            data = bytearray(file.read())
        data[data.rindex(b"PK\x01\x02") + 16] ^= 0xFF
        with open(path, "wb") as file:
            file.write(data)
    patch(make_dist, "write_zip", write_damaged)


def broken_checkout(root):
    with open(os.path.join(root, ".git"), "w", encoding="ascii") as file:
        file.write("not a git folder\n")


# --- What is left when a row fails --------------------------------------------------
def as_it_was(folder, before):
    return [] if folder_state(folder) == before else [f"the folder changed: {sorted(folder_state(folder))}"]


def no_stale_sums(new_zip):
    """After a failed publish: no SHA256SUMS at all (the old one described
    the old ZIP), and the new ZIP in place or the old one still."""
    def left(folder, before):
        state = folder_state(folder)
        problems = [f"a SHA256SUMS is left: {state['SHA256SUMS']!r}"] if "SHA256SUMS" in state else []
        if (state.get(ZIP_NAME) == before[ZIP_NAME]) == new_zip:
            problems.append(f"the {'old' if new_zip else 'new'} ZIP is in place")
        if sorted(state) != [ZIP_NAME]:
            problems.append(f"the folder holds {sorted(state)}")
        return problems
    return left


def row(name, fails=None, says=None, texts=None, tool=None, dll="product", zip_name=ZIP_NAME, env=None,
        date=DATE, left=as_it_was, needs=None):
    """A row: what it changes (the project's texts, a step of make-dist, the
    DLL, the ZIP's name, the environment: a value of None unsets a
    variable), and what it must say when it fails (`fails`) and leave (`left`);
    or else that it makes a release dated DATE (the previous release's very
    bytes when that is its date), saying `says`. NEEDS: what the row cannot
    run without, as (why, test)."""
    return dict(name=name, fails=fails, says=says, texts=texts, tool=tool, dll=dll, zip_name=zip_name,
                env={"SOURCE_DATE_EPOCH": str(EPOCH), **(env or {})}, date=date, left=left, needs=needs)


NO_EPOCH = {"SOURCE_DATE_EPOCH": None}
LATER = {"SOURCE_DATE_EPOCH": str(EPOCH + 2)}
GIT = ("git is not installed", lambda: shutil.which("git"))
ROWS = (
    # The DLL: checked by its check's exit status, its copy packed, its version the ZIP's.
    row("a DLL its check rejects", dll="rejected",
        fails=r"checking the DLL failed: the DLL is not packed \(its check exited 1\):\n.*lack NX_COMPAT"),
    row("a check that fails without a word", tool=check_script("sys.exit(1)"),
        fails=r"checking the DLL failed: the DLL is not packed \(its check exited 1, saying nothing\)\n"),
    row("a check that passes whatever it prints", tool=check_script("print('FAILED: not what it must be')")),
    row("the DLL rebuilt after its check: the checked copy is packed", tool=swap_source_after("check"),
        says=r"dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH"),
    row("the DLL rebuilt after its copy: the copy is checked and packed", tool=swap_source_after("copy"),
        says=r"dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH"),
    row("a DLL missing", dll=lambda paths: None,
        fails=r"copying the DLL failed: \[Errno 2\] No such file or directory: '.*build\d+\.dll'"),
    row("a DLL of product version 1.2.3.4", dll=with_product_version(1 << 16 | 2, 3 << 16 | 4),
        fails=r"reading the DLL's version failed: the ZIP is named OmbryTovanal-1.1.zip, "
              r"but the DLL's product version is 1\.2\.3\.4\n"),
    row("a DLL of product version 2.0.0.0: 2.0", dll=with_product_version(2 << 16, 0),
        fails=r"the DLL's product version is 2\.0\n"),
    row("a DLL without a version resource", dll=without_resources,
        fails=r"reading the DLL's version failed: the DLL has no version resource"),
    row("a ZIP name naming another version", zip_name="OmbryTovanal-1.2.zip",
        fails=r"reading the DLL's version failed: the ZIP is named OmbryTovanal-1.2.zip, but the DLL's product version is 1.1"),
    row("a ZIP name that holds the version and more", zip_name="OmbryTovanal-1.1.1.zip",
        fails=r"the ZIP is named OmbryTovanal-1.1.1.zip, but the DLL's product version is 1.1"),
    # The texts, as the readmes must name the release.
    row("a readme title naming another version", texts=edit("dist/README-en.txt", "plug-in 1.1", "plug-in 1.2"),
        fails=r"reading the texts failed: dist/README-en.txt: its title names 1.2, the DLL's product version is 1.1"),
    row("a newest history entry of another version", texts=edit("dist/README-ja.txt", "\n1.1 (", "\n1.0 ("),
        fails=r"reading the texts failed: dist/README-ja.txt: the newest entry of '更新履歴' is not 1.1"),
    row("a readme without its history", texts=edit("dist/README-en.txt", "\nHistory\n", "\nChanges\n"),
        fails=r"reading the texts failed: no section 'History'"),
    row("a readme that does not list a file of the ZIP",
        texts=edit("dist/README-en.txt", "LICENSE.txt        the full text of the MIT License\n", ""),
        fails=r"'Files' lists OmbryTovanal.dll, README-ja.txt, README-en.txt; the ZIP holds .*LICENSE.txt"),
    row("a readme laid out otherwise: its history last, no blank line before a heading",
        texts=laid_out_otherwise, env=LATER, date=LATER_DATE),
    row("a readme that lists a file the ZIP lacks",
        texts=edit("dist/README-ja.txt", "LICENSE.txt ", "CHANGES.txt        変更点\nLICENSE.txt "),
        fails=r"'同梱ファイル' lists OmbryTovanal.dll, README-ja.txt, README-en.txt, CHANGES.txt, LICENSE.txt;"),
    # The texts, as a viewer reads them.
    row("a stray CR before a Japanese character", texts=edit("dist/README-ja.txt", "\n英語の説明書", "\r英語の説明書"),
        fails=r"reading the ZIP back failed: README-ja.txt: line 10 has a CR or LF that does not end it as CR LF"),
    row("〜, which code page 932 reads back as ～", texts=edit("dist/README-ja.txt", "最初の公開版", "最初の〜公開版"),
        fails=r"reading the ZIP back failed: README-ja.txt read as cp932 differs from dist/README-ja.txt at line "
              rf"{line_of('dist/README-ja.txt', '最初の公開版')}: '～' \(U\+FF5E\) where the source has '〜' \(U\+301C\)"),
    row("a character code page 932 lacks", texts=edit("dist/README-ja.txt", "最初の公開版", "最初の café 公開版"),
        fails=rf"encoding the texts failed: dist/README-ja.txt: line {line_of('dist/README-ja.txt', '最初の公開版')}: "
              r"'é' \(U\+00E9\) has no code in cp932"),
    # What only a fault of the writer makes: the read-back must find it.
    row("a text cut short before a blank line",
        tool=packed_member("README-ja.txt", lambda data: data[:data.index(b"\r\n\r\n") + 2]),
        fails=r"reading the ZIP back failed: README-ja.txt read as cp932 has fewer lines than dist/README-ja.txt: "
              r"the first one missing is line 4\n"),
    row("a text with a blank line more", tool=packed_member("LICENSE.txt", lambda data: data + b"\r\n"),
        fails=r"LICENSE.txt read as ascii has more lines than LICENSE: the first one missing is line \d+"),
    row("a line ending in LF alone", tool=packed_member("README-en.txt", lambda data: data.replace(b"\r\n", b"\n", 1)),
        fails=r"reading the ZIP back failed: README-en.txt: line 1 has a CR or LF that does not end it as CR LF"),
    row("a text whose last line does not end", tool=packed_member("LICENSE.txt", lambda data: data[:-2]),
        fails=r"reading the ZIP back failed: LICENSE.txt: its last line does not end in CR LF"),
    row("the English readme without its byte-order mark", tool=packed_member("README-en.txt", lambda data: data[3:]),
        fails=r"reading the ZIP back failed: README-en.txt does not begin with its byte-order mark"),
    row("the Japanese readme with a byte-order mark",
        tool=packed_member("README-ja.txt", lambda data: codecs.BOM_UTF8 + data),
        fails=r"reading the ZIP back failed: README-ja.txt does not begin with its text"),
    row("a text that is not code page 932", tool=packed_member("README-ja.txt", lambda data: b"\x81\x20" + data),
        fails=r"reading the ZIP back failed: README-ja.txt cannot be read as cp932: "),
    row("a member under another name", tool=packed_member("LICENSE.txt", None),
        fails=r"reading the ZIP back failed: it holds OmbryTovanal.dll, README-ja.txt, README-en.txt, "
              r"LICENSE.txt.renamed, expected OmbryTovanal.dll, README-ja.txt, README-en.txt, LICENSE.txt"),
    row("a member damaged in the ZIP", tool=damaged_in_zip,
        fails=r"reading the ZIP back failed: Bad CRC-32 for file 'LICENSE.txt'\n"),
    row("the packed DLL differs from the checked one",
        tool=packed_member(make_dist.DLL_NAME, lambda data: data[:-1] + b"\x01"),
        fails=r"reading the ZIP back failed: the DLL in the ZIP differs from the one checked"),
    row("files dated otherwise than the release", tool=dated_otherwise,
        fails=r"reading the ZIP back failed: OmbryTovanal.dll is dated \(2020, 12, 10, 13, 58, 24\), "
              r"expected \(2026, 12, 10, 13, 58, 24\)"),
    # The date: SOURCE_DATE_EPOCH, the checkout's last commit, or the tree's newest file; UTC.
    row("another time zone: the same bytes", env={"TZ": "JST-9"}),
    row("packed on Windows: the same bytes", tool=packed_on_windows),
    row("SOURCE_DATE_EPOCH the first second of 1980", env={"SOURCE_DATE_EPOCH": "315532800"},
        date=(1980, 1, 1, 0, 0, 0)),
    row("SOURCE_DATE_EPOCH a second before 1980", env={"SOURCE_DATE_EPOCH": "315532799"},
        fails=r"dating the files failed: SOURCE_DATE_EPOCH: 315532799 is not a date from 1980 to 2107"),
    row("SOURCE_DATE_EPOCH the last second of 2107", env={"SOURCE_DATE_EPOCH": "4354819199"},
        date=(2107, 12, 31, 23, 59, 58)),
    row("SOURCE_DATE_EPOCH in 2108", env={"SOURCE_DATE_EPOCH": "4354819200"},
        fails=r"dating the files failed: SOURCE_DATE_EPOCH: 4354819200 is not a date from 1980 to 2107"),
    row("SOURCE_DATE_EPOCH past what time can hold", env={"SOURCE_DATE_EPOCH": "1" + "0" * 20},
        fails=r"dating the files failed: SOURCE_DATE_EPOCH: 1" + "0" * 20 + " is not a date from 1980 to 2107"),
    row("SOURCE_DATE_EPOCH not a number", env={"SOURCE_DATE_EPOCH": "yesterday"},
        fails=r"dating the files failed: SOURCE_DATE_EPOCH is 'yesterday', not a number of seconds"),
    row("a tree without git (git archive): dated by its newest file", texts=newest_file_dates, env=NO_EPOCH,
        says=r"dated 2026-12-10 13:58:24 UTC, by the newest file of the tree, LICENSE \(no git checkout here\)"),
    row("a tree without git, and no git to run", texts=newest_file_dates, env={**NO_EPOCH, "PATH": "/nonexistent"},
        says=r"by the newest file of the tree, LICENSE \(no git checkout here\)"),
    row("a tree before its first build, with a folder named build inside", texts=inner_build_folder, env=NO_EPOCH,
        says=r"by the newest file of the tree, dist/build/notes.txt \(no git checkout here\)"),
    row("the same tree inside another git repository: the same bytes", texts=inside_other_repository, env=NO_EPOCH,
        needs=GIT, says=r"by the newest file of the tree, LICENSE \(no git checkout here\)"),
    row("a git checkout of its own: dated by its last commit, not its files", texts=checkout, env=NO_EPOCH,
        needs=GIT, says=r"dated 2026-12-10 13:58:24 UTC, by the last commit"),
    row("a checkout without a commit yet", texts=lambda root: git(root, "init", "-q"), env=NO_EPOCH, needs=GIT,
        fails=r"dating the files failed: no SOURCE_DATE_EPOCH, and git gives no commit time: fatal: "),
    row("a checkout that git cannot read", texts=broken_checkout, env=NO_EPOCH, needs=GIT,
        fails=r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot read this checkout: fatal: "),
    row("a checkout without git to read it", texts=broken_checkout, env={**NO_EPOCH, "PATH": "/nonexistent"},
        fails=r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot run: "),
    # Staging and publishing.
    row("a build/dist this user cannot write",
        tool=refused((tempfile, "mkdtemp"), PermissionError(13, "Permission denied", "build/dist")),
        fails=r"making the staging folder failed: \[Errno 13\] Permission denied: 'build/dist'\n"
              r"make-dist: .* is as it was\n"),
    row("the ZIP cannot be written", tool=refused((make_dist, "write_zip"), OSError(28, "No space left on device")),
        fails=r"writing the ZIP failed: \[Errno 28\] No space left on device\n"),
    row("a temporary folder on another file system than the ZIP's", tool=staged_elsewhere,
        needs=("/dev/shm is on the temporary folder's file system", other_file_system)),
    # A release of another date, so that the new ZIP differs from the old.
    row("the ZIP cannot be moved into place", tool=replace_fails_at(1), left=no_stale_sums(new_zip=False), env=LATER,
        fails=r"putting the ZIP in place failed: \[Errno 28\] No space left on device: '.*OmbryTovanal-1.1.zip'\n"
              r"make-dist: .* may hold the new ZIP without a SHA256SUMS\n"),
    row("SHA256SUMS cannot be moved into place", tool=replace_fails_at(2), left=no_stale_sums(new_zip=True), env=LATER,
        fails=r"putting the ZIP in place failed: \[Errno 28\] No space left on device: '.*SHA256SUMS'\n"
              r"make-dist: .* may hold the new ZIP without a SHA256SUMS\n"),
)


# --- Running a row ------------------------------------------------------------------
def put_environment(values):
    """Sets each variable to its value, or unsets it for None; returns what
    they were before, in the same form."""
    before = {name: os.environ.get(name) for name in values}
    for name, value in values.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value
    time.tzset()
    return before


def run(root, dll, zip_path, env):
    saved = put_environment(env)
    out, err = io.StringIO(), io.StringIO()
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = make_dist.main(["--dll", dll, "--zip", zip_path, "--root", root])
    except Exception:
        status = "an exception"
        err.write(traceback.format_exc())
    finally:
        put_environment(saved)
    return status, out.getvalue() + err.getvalue()


def folder_state(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


def release_problems(folder, product, root, date):
    """A release as a user gets it, read here on its own: the ZIP and
    SHA256SUMS alone in the folder; the members in order, each a Unix file
    of mode 0644, deflated and dated DATE; the DLL the product; each text
    its source with CR LF line ends in its encoding; SHA256SUMS agreeing."""
    problems = []
    if sorted(os.listdir(folder)) != sorted(["SHA256SUMS", ZIP_NAME]):
        problems.append(f"the folder holds {sorted(os.listdir(folder))}")
    zip_path = os.path.join(folder, ZIP_NAME)
    with zipfile.ZipFile(zip_path) as archive:
        if archive.namelist() != [make_dist.DLL_NAME] + [name for name, *_ in PACKED]:
            problems.append(f"the ZIP holds {archive.namelist()}")
        for info in archive.infolist():
            if (info.create_system, info.external_attr >> 16, info.compress_type, info.date_time) != \
                    (3, 0o100644, zipfile.ZIP_DEFLATED, date):
                problems.append(f"{info.filename}: system {info.create_system}, mode {info.external_attr >> 16:o}, "
                                f"compression {info.compress_type}, dated {info.date_time}")
        dll = archive.read(make_dist.DLL_NAME)
        for name, source, encoding, mark in PACKED:
            with open(os.path.join(root, source), encoding="utf-8", newline="") as file:
                wanted = mark + file.read().replace("\n", "\r\n").encode(encoding)
            if archive.read(name) != wanted:
                problems.append(f"{name} is not {source} in {encoding} with CR LF")
    if dll != open(product, "rb").read():
        problems.append("the ZIP's DLL is not the product")
    sums = open(os.path.join(folder, "SHA256SUMS"), encoding="ascii").read()
    wanted = (f"{hashlib.sha256(open(zip_path, 'rb').read()).hexdigest()}  {ZIP_NAME}\n"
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
    failures = skipped = 0
    with tempfile.TemporaryDirectory() as work:
        # The previous release, made twice, here and as a program: the same
        # bytes; the program names the ZIP and SHA256SUMS last.
        problems, said = [], ""
        status, said = run(paths.root, paths.dll, os.path.join(work, "release1", ZIP_NAME),
                           {"SOURCE_DATE_EPOCH": str(EPOCH)})
        if status != 0:
            problems.append(f"release 1: exit {status}")
        second = os.path.join(work, "release2")
        program = subprocess.run([sys.executable, SCRIPT, "--dll", paths.dll, "--zip", os.path.join(second, ZIP_NAME),
                                  "--root", paths.root], env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
        said += program.stdout
        if program.returncode != 0:
            problems.append(f"release 2, the program: exit {program.returncode}")
        elif program.stdout.splitlines()[-2:] != [os.path.join(second, ZIP_NAME), os.path.join(second, "SHA256SUMS")]:
            problems.append("the program does not name the ZIP and SHA256SUMS last")
        if not problems:
            if folder_state(os.path.join(work, "release1")) != folder_state(os.path.join(work, "release2")):
                problems.append("two runs gave different bytes")
            problems += release_problems(os.path.join(work, "release1"), paths.dll, paths.root, DATE)
        if report("a release made twice, here and as a program: the same bytes, dated by SOURCE_DATE_EPOCH",
                  problems, said):
            print("no release to compare the other rows with")
            return 1
        release = folder_state(os.path.join(work, "release1"))

        for n, case in enumerate(ROWS):
            if case["needs"] and not case["needs"][1]():
                print(f"skip {case['name']}: {case['needs'][0]}")
                skipped += 1
                continue
            root = os.path.join(work, f"row{n}", "ombry")
            for source in SOURCES:
                os.makedirs(os.path.dirname(os.path.join(root, source)), exist_ok=True)
                shutil.copyfile(os.path.join(paths.root, source), os.path.join(root, source))
            if case["texts"]:
                case["texts"](root)
            paths.source_dll = os.path.join(work, f"build{n}.dll")
            if callable(case["dll"]):
                case["dll"](paths)
            else:
                shutil.copyfile(paths.rejected if case["dll"] == "rejected" else paths.dll, paths.source_dll)
            folder = os.path.join(work, f"dist{n}")
            shutil.copytree(os.path.join(work, "release1"), folder)
            before = folder_state(folder)
            try:
                if case["tool"]:
                    case["tool"](paths)
                status, said = run(root, paths.source_dll, os.path.join(folder, case["zip_name"]), case["env"])
            finally:
                while PATCHED:
                    owner, name, original = PATCHED.pop()
                    setattr(owner, name, original)
            problems = []
            if case["fails"] is None:
                if status != 0:
                    problems.append(f"exit {status}")
                else:
                    problems += release_problems(folder, paths.dll, root, case["date"])
                    if case["date"] == DATE and folder_state(folder) != release:
                        problems.append("the release differs from the previous one")
                if case["says"] and not re.search(case["says"], said):
                    problems.append(f"no output matching: {case['says']}")
            else:
                if status != 1:
                    problems.append(f"exit {status}, expected 1")
                if "Traceback (most recent call last)" in said:
                    problems.append("a Python traceback")
                if not re.search(case["fails"], said, re.DOTALL):
                    problems.append(f"no output matching: {case['fails']}")
                problems += case["left"](folder, before)
            failures += report(case["name"], problems, said)
    print(f"{len(ROWS) + 1 - failures - skipped} of {len(ROWS) + 1} rows passed, {skipped} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
