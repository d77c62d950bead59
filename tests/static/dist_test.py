#!/usr/bin/python3
"""make dist (scripts/make_dist.py) on copies of the project's texts: a good
release is made the same twice and read here on its own. Every other row
either makes that very release again (or one of another date), or must fail,
naming its step, and leave the previous release as it was (the publish step's
rows: without a SHA256SUMS that describes another ZIP).

Usage: dist_test.py PLUGIN.dll REJECTED.dll
"""
import codecs
import contextlib
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path
from unittest import mock

import pefile

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import make_dist  # noqa: E402

PRODUCT, REJECTED = sys.argv[1:3]
DLL_NAME, ZIP_NAME, VERSION = make_dist.identity(PRODUCT)
V = re.escape(VERSION)
EPOCH = 1796911105  # 2026-12-10 13:58:25 UTC
DATE = (2026, 12, 10, 13, 58, 24)  # its ZIP date, to the even second below
SOURCES = ("dist/README-ja.txt", "dist/README-en.txt", "LICENSE", "src/plugin/plugin.def",
           "src/plugin/windows-imports.txt")
# How each text goes into the ZIP, written out here on its own.
PACKED = (("README-ja.txt", "dist/README-ja.txt", "cp932", b""),
          ("README-en.txt", "dist/README-en.txt", "utf-8", codecs.BOM_UTF8),
          ("LICENSE.txt", "LICENSE", "ascii", b""))
GIT = shutil.which("git")
EN, JA = "dist/README-en.txt", "dist/README-ja.txt"


def state(folder):
    return {path.name: path.read_bytes() for path in sorted(Path(folder).iterdir())}


def git(folder, *arguments, date=EPOCH):
    at = f"@{date} +0000"
    # No maintenance in the background (newer git's after a commit): the tree is walked.
    subprocess.run(["git", "-C", folder, "-c", "user.name=a", "-c", "user.email=a@example.org",
                    "-c", "maintenance.auto=false", "-c", "gc.auto=0", *arguments],
                   check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, GIT_AUTHOR_DATE=at, GIT_COMMITTER_DATE=at,
                            GIT_CONFIG_GLOBAL=os.devnull))


def set_date(path, seconds):
    os.utime(path, (seconds, seconds), follow_symlinks=False)


# --- Trees: what a row changes in its copy of the project's texts --------------------
def edit(path, old, new):
    def change(root):
        file = Path(root, path)
        text = file.read_bytes().decode()
        assert old in text, f"{path} has no '{old}'"
        file.write_bytes(text.replace(old, new, 1).encode())
    return change


def dated(root, newest):
    """Every file and link of the tree two hours older than EPOCH, but NEWEST, dated EPOCH."""
    for path in Path(root).rglob("*"):
        set_date(path, EPOCH - 7200)
    set_date(Path(root, newest), EPOCH)


def archived(root):
    """A tree as `git archive` leaves it: every file and link dated by the
    commit (EPOCH). Newer files in build/ and a bytecode cache, and what its
    links point to, are not the tree's."""
    outside = Path(root).parent / "newer-than-the-tree.txt"
    outside.write_text("a file the tree links to\n")
    Path(root, "link-to-a-file").symlink_to(outside)
    Path(root, "link-to-a-folder").symlink_to("/proc/self")
    dated(root, "LICENSE")
    for stray in ("build/win32/bin/plugin.dll", "scripts/__pycache__/make_dist.cpython-311.pyc"):
        Path(root, stray).parent.mkdir(parents=True, exist_ok=True)
        Path(root, stray).write_text("newer than the tree\n")


def inside_other_repository(root):
    """The tree unpacked into a home folder kept in git, whose last commit
    is a day older than the tree."""
    archived(root)
    git(Path(root).parent, "init", "-q")
    git(Path(root).parent, "add", "newer-than-the-tree.txt")
    git(Path(root).parent, "commit", "-q", "-m", "the outer repository's", date=EPOCH - 86400)


def checkout(root, owner=None):
    """A git checkout of its own, whose files are newer than its last commit;
    OWNER's, where given."""
    git(root, "init", "-q")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "the release")
    for path in [Path(root), *Path(root).rglob("*")]:
        set_date(path, EPOCH + 3600)
        if owner:
            shutil.chown(path, owner)


def laid_out_otherwise(root):
    """The English readme with its history moved to the end, and no blank
    line between its list of files and the next heading."""
    path = Path(root, "dist", "README-en.txt")
    text = path.read_text(encoding="utf-8")
    history = re.search(r"\nHistory\n.*?\n\n", text, re.DOTALL).group(0)
    text = text.replace(history, "\n").replace("License\n\nRequirements", "License\nRequirements")
    path.write_text(text + history[:-1], encoding="utf-8")


def with_product_version(most, least):
    def dll(path):
        pe = pefile.PE(PRODUCT)
        fixed = pe.VS_FIXEDFILEINFO[0]
        fixed.ProductVersionMS, fixed.ProductVersionLS = most, least
        pe.write(path)
    return dll


def without_resources(path):
    pe = pefile.PE(PRODUCT)
    index = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]
    resources = pe.OPTIONAL_HEADER.DATA_DIRECTORY[index]
    resources.VirtualAddress = resources.Size = 0
    pe.write(path)


def without_original_filename(path):  # its version resource's key spelt otherwise
    key = "OriginalFilename".encode("utf-16-le")
    other = "OriginalFilenamX".encode("utf-16-le")
    Path(path).write_bytes(Path(PRODUCT).read_bytes().replace(key, other))


def rebuilt_after(owner, name, path):
    """OWNER.NAME, then PATH overwritten by the rejected DLL, as by a rebuild."""
    def step(*arguments, original=getattr(owner, name)):
        result = original(*arguments)
        Path(path).write_bytes(Path(REJECTED).read_bytes())
        return result
    return mock.patch.object(owner, name, step)


def replace_fails_at(call):
    """os.replace, which publishes the ZIP and then SHA256SUMS, failing at its CALLth call."""
    calls = []

    def replace(source, target):
        calls.append(target)
        if len(calls) == call:
            raise OSError(28, "No space left on device", target)
        os.rename(source, target)
    return mock.patch.object(make_dist.os, "replace", replace)


class Dist(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp())
        status, said = cls.run_dist(ROOT, PRODUCT, cls.work / "release", {})
        assert status == 0, said
        cls.release = state(cls.work / "release")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @staticmethod
    def run_dist(root, dll, folder, env):
        """make_dist.main as make runs it; ENV changes the environment (None
        unsets a variable)."""
        env = {"SOURCE_DATE_EPOCH": str(EPOCH), **env}
        said = io.StringIO()
        with mock.patch.dict(os.environ, {k: v for k, v in env.items() if v is not None}), \
                contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
            for name in [k for k, v in env.items() if v is None]:
                os.environ.pop(name, None)
            time.tzset()
            status = make_dist.main(["--dll", str(dll), "--out", str(folder), "--root", str(root)])
        time.tzset()
        return status, said.getvalue()

    def tree(self, change=None):  # a copy of the project's texts, changed as CHANGE does
        root = Path(tempfile.mkdtemp(dir=self.work), "ombry")
        for source in SOURCES:
            Path(root, source).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(ROOT / source, root / source)
        if change:
            change(root)
        return root

    def assertRelease(self, folder, root=ROOT, date=DATE):
        """A release as a user gets it, read here on its own: the ZIP and
        SHA256SUMS alone in the folder; the members in order, each a Unix
        file of mode 0644, deflated and dated DATE; the DLL the product;
        each text its source with CR LF line ends in its encoding;
        SHA256SUMS agreeing."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(["SHA256SUMS", ZIP_NAME]))
        with zipfile.ZipFile(Path(folder, ZIP_NAME)) as archive:
            self.assertEqual(archive.namelist(), [DLL_NAME] + [name for name, *_ in PACKED])
            for info in archive.infolist():
                self.assertEqual((info.create_system, info.external_attr >> 16,
                                  info.compress_type, info.date_time),
                                 (3, 0o100644, zipfile.ZIP_DEFLATED, date), info.filename)
            dll = archive.read(DLL_NAME)
            for name, source, encoding, mark in PACKED:
                wanted = Path(root, source).read_bytes().decode().replace("\n", "\r\n")
                self.assertEqual(archive.read(name), mark + wanted.encode(encoding))
        self.assertEqual(dll, Path(PRODUCT).read_bytes())
        sums = [f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in
                ((ZIP_NAME, Path(folder, ZIP_NAME).read_bytes()), (DLL_NAME, dll))]
        self.assertEqual(Path(folder, "SHA256SUMS").read_text(encoding="ascii"), "".join(sums))

    def row(self, says, tree=ROOT, dll=PRODUCT, env=None, fails=True, date=DATE,
            during=contextlib.nullcontext()):
        """make dist over the previous release, in the context DURING: a
        failure saying SAYS that leaves the folder as it was; or, with
        fails=False, a release dated DATE (the previous release's very bytes
        when that is its date), saying SAYS."""
        folder = Path(tempfile.mkdtemp(dir=self.work))
        shutil.copytree(self.work / "release", folder, dirs_exist_ok=True)
        if callable(dll):
            dll(self.work / "made.dll")
            dll = self.work / "made.dll"
        with during:
            status, said = self.run_dist(tree, dll, folder, env or {})
        self.assertEqual(status, 1 if fails else 0, said)
        if says:
            self.assertRegex(said, says)
        if fails:
            self.assertEqual(state(folder), self.release)
        else:
            self.assertRelease(folder, tree, date)
            if date == DATE:
                self.assertEqual(state(folder), self.release)
        return folder, said

    def test_a_release_made_twice_the_same_the_second_by_the_program(self):
        self.assertRelease(self.work / "release")
        folder = self.work / "by-the-program"
        program = subprocess.run([sys.executable, ROOT / "scripts" / "make_dist.py", "--dll",
                                  PRODUCT, "--out", folder], stdout=subprocess.PIPE,
                                 env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)),
                                 stderr=subprocess.STDOUT, text=True, check=False)
        self.assertEqual(program.returncode, 0, program.stdout)
        self.assertEqual(program.stdout.splitlines()[-2:],
                         [str(folder / ZIP_NAME), str(folder / "SHA256SUMS")])
        self.assertEqual(state(folder), self.release)

    def test_the_dll(self):
        """Checked, its copy packed, its version resource naming the ZIP."""
        rebuilt = self.work / "rebuilt.dll"
        for step, owner, name in (("check", make_dist, "check_dll"), ("copy", shutil, "copyfile")):
            with self.subTest(f"the DLL rebuilt after its {step}: the checked copy is packed"):
                shutil.copyfile(PRODUCT, rebuilt)
                self.row(r"dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH", dll=rebuilt,
                         fails=False, during=rebuilt_after(owner, name, rebuilt))
        rows = (
            ("a DLL its check rejects", REJECTED,
             r"checking the DLL failed: the DLL is not packed: .*lack NX_COMPAT"),
            ("a DLL missing", self.work / "no-such.dll",
             r"copying the DLL failed: \[Errno 2\] No such file or directory: '.*no-such\.dll'\n"
             r"make dist: .* is as it was\n"),
            ("a DLL of another product version: the readme sections to update named",
             with_product_version(9 << 16 | 2, 3 << 16 | 4),
             rf"reading the texts failed: {JA} names version {V} in its title and {V} in the "
             r"newest entry of '更新履歴'; the DLL's product version is 9\.2\.3\.4: "
             r"update both"),
            ("a DLL of product version 9.0.0.0: 9.0", with_product_version(9 << 16, 0),
             r"the DLL's product version is 9\.0: "),
            ("a DLL without a version resource", without_resources,
             r"reading the DLL's version failed: the DLL has no version resource that names it"),
            ("a DLL whose version resource names no file", without_original_filename,
             r"reading the DLL's version failed: the DLL has no version resource that names it"),
        )
        for name, dll, says in rows:
            with self.subTest(name):
                self.row(says, dll=dll)

    def test_the_texts(self):
        """As the readmes must name the release, and as a viewer reads them."""
        history = f"\n{VERSION} ("
        rows = (
            ("a readme title naming another version", edit(EN, f"plug-in {VERSION}", "plug-in 9.9"),
             rf"reading the texts failed: {EN} names version 9\.9 in its title"),
            ("a newest history entry of another version", edit(JA, history, "\n0.9 ("),
             rf"{JA} names version .* and 0\.9 in the newest entry of '更新履歴'"),
            ("a newest history entry that merely begins with the version",
             edit(EN, history, f"\n{VERSION}.1 ("),
             rf"and {V}\.1 in the newest entry of 'History'"),
            ("a readme without its history", edit(EN, "\nHistory\n", "\nChanges\n"),
             r"reading the texts failed: no section 'History'"),
            ("a readme that does not list a file of the ZIP",
             edit(EN, "LICENSE.txt        the full text of the MIT License\n", ""),
             rf"'Files' lists {DLL_NAME}, README-ja.txt, README-en.txt; the ZIP holds .*LICENSE"),
            ("a readme that lists a file the ZIP lacks",
             edit(JA, "LICENSE.txt ", "CHANGES.txt        変更点\nLICENSE.txt "),
             rf"'同梱ファイル' lists {DLL_NAME}, README-ja.txt, README-en.txt, CHANGES"),
            ("a stray CR before a Japanese character",
             edit(JA, "\n英語の説明書", "\r英語の説明書"),
             r"encoding the texts failed: dist/README-ja.txt: line 10: a CR that ends no line"),
            ("〜, which code page 932 reads back as ～",
             edit(JA, "最初の公開版", "最初の〜公開版"),
             rf"encoding the texts failed: {JA}: line \d+: '〜' \(U\+301C\) reads back from "
             r"cp932 as "
             r"'～' \(U\+FF5E\)"),
            ("a character code page 932 lacks",
             edit(JA, "最初の公開版", "最初の café 公開版"),
             rf"encoding the texts failed: {JA}: line \d+: 'é' \(U\+00E9\) has no code in cp932"),
        )
        for name, change, says in rows:
            with self.subTest(name):
                self.row(says, tree=self.tree(change))
        def two_entries(root):
            for path, entry in ((EN, "  The first release.\n"),
                                (JA, "  最初の公開版です。\n")):
                edit(path, entry, f"{entry}0.9 (2026-12-01)\n  A preview.\n")(root)
        for name, change in (("two history entries, the newest first, as at the next release",
                              two_entries),
                             ("a readme laid out otherwise: its history last, no blank line before "
                              "a heading", laid_out_otherwise)):
            with self.subTest(name):  # made, of another date, for they differ from the release
                self.row(None, tree=self.tree(change), fails=False, date=DATE[:5] + (26,),
                         env={"SOURCE_DATE_EPOCH": str(EPOCH + 2)})

    def test_the_date(self):
        """SOURCE_DATE_EPOCH, the checkout's last commit, or the tree's
        newest file; in UTC, as a ZIP can hold it."""
        def epoch(value):
            return {"SOURCE_DATE_EPOCH": value}
        no_epoch = epoch(None)
        no_git = {"SOURCE_DATE_EPOCH": None, "PATH": "/nonexistent"}
        newest = r"dated 2026-12-10 13:58:24 UTC, by the newest file of the tree, "

        def build_inside(root):
            Path(root, "dist", "build").mkdir()
            Path(root, "dist", "build", "notes.txt").write_text("a folder named build\n")
            dated(root, "dist/build/notes.txt")
        broken = lambda root: Path(root, ".git").write_text("not a git folder\n")  # noqa: E731
        rows = (
            ("another time zone: the same bytes", None, {"TZ": "JST-9"}, DATE, None),
            ("the first second of 1980", None, epoch("315532800"), (1980, 1, 1, 0, 0, 0), None),
            ("the last second of 2107", None, epoch("4354819199"), (2107, 12, 31, 23, 59, 58),
             None),
            ("a tree without git (git archive), its links dated as they are", archived, no_epoch,
             DATE,
             newest + r"LICENSE \(no git checkout here\)"),
            ("a tree without git, and no git to run", archived, no_git, DATE, newest + "LICENSE"),
            ("a tree before its first build, with a folder named build inside", build_inside,
             no_epoch, DATE,
             newest + r"dist/build/notes.txt"),
            ("the tree inside another git repository: the same bytes", inside_other_repository,
             no_epoch, DATE,
             newest + "LICENSE"),
            ("a git checkout of its own: dated by its last commit, not its files", checkout,
             no_epoch, DATE,
             r"dated 2026-12-10 13:58:24 UTC, by the last commit"),
            # Refused: no date.
            ("a second before 1980", None, {"SOURCE_DATE_EPOCH": "315532799"}, None,
             r"dating the files failed: SOURCE_DATE_EPOCH: 315532799 is not a date from 1980 to "
             r"2107"),
            ("2108", None, epoch("4354819200"), None,
             r"4354819200 is not a date from 1980 to 2107"),
            ("past what time can hold", None, epoch("1" + "0" * 20), None,
             r"is not a date from 1980"),
            ("not a number", None, {"SOURCE_DATE_EPOCH": "yesterday"}, None,
             r"dating the files failed: SOURCE_DATE_EPOCH is 'yesterday', not a number of seconds"),
            ("a checkout without a commit yet", lambda root: git(root, "init", "-q"), no_epoch,
             None,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git gives no commit time: "
             r"fatal: "),
            ("a checkout that git cannot read", broken, no_epoch, None,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot read this "
             r"checkout: fatal: "),
            ("a checkout without git to read it", broken, no_git, None,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot run: "),
        )
        if os.getuid() == 0:
            rows += (("root's make dist in another user's checkout",
                      lambda root: checkout(root, "nobody"), no_epoch, DATE,
                      r"by the last commit"),)
        for name, change, env, date, says in rows:
            with self.subTest(name):
                if GIT or not ("git" in name or change in (checkout, inside_other_repository)):
                    self.row(says, tree=self.tree(change), env=env, fails=date is None, date=date)

    def test_staging_and_publishing(self):
        def failing(owner, attribute, effect):
            return mock.patch.object(owner, attribute, side_effect=effect, autospec=True)
        rows = (
            ("a build/dist this user cannot write",
             failing(tempfile, "mkdtemp", PermissionError(13, "Permission denied", "build/dist")),
             r"making the staging folder failed: \[Errno 13\] Permission denied: 'build/dist'\n"
             r"make dist: .* is as it was\n"),
            ("the ZIP cannot be written",
             failing(make_dist, "write_zip", OSError(28, "No space left on device")),
             r"writing the ZIP failed: \[Errno 28\] No space left on device\n"),
            ("a member that differs from the bytes written",
             failing(zipfile.ZipFile, "read", lambda *_: b"not what was written"),
             r"reading the ZIP back failed: .* differs from the bytes written"),
            ("a member under another name",
             failing(zipfile.ZipFile, "namelist", lambda *_: ["renamed.txt"]),
             r"reading the ZIP back failed: it holds renamed.txt, expected "),
        )
        for name, during, says in rows:
            with self.subTest(name):
                self.row(says, during=during)
        with self.subTest("packed on Windows: the same bytes"):
            self.row(None, fails=False, during=mock.patch.object(zipfile.sys, "platform", "win32"))
        shm = "/dev/shm"
        if os.path.isdir(shm) and os.stat(shm).st_dev != os.stat(tempfile.gettempdir()).st_dev:
            with self.subTest("a temporary folder on another file system than the ZIP's"):
                self.row(None, fails=False,
                         during=mock.patch.object(tempfile, "tempdir", tempfile.mkdtemp(dir=shm)))
        # A release of another date, so that the new ZIP differs from the old.
        for call, file, new_zip in ((1, ZIP_NAME, False), (2, "SHA256SUMS", True)):
            with self.subTest(f"{file} cannot be moved into place"):
                folder = Path(tempfile.mkdtemp(dir=self.work))
                shutil.copytree(self.work / "release", folder, dirs_exist_ok=True)
                with replace_fails_at(call):
                    status, said = self.run_dist(ROOT, PRODUCT, folder,
                                                 {"SOURCE_DATE_EPOCH": str(EPOCH + 2)})
                self.assertEqual(status, 1)
                self.assertRegex(said, rf"putting the ZIP in place failed: \[Errno 28\] No "
                                       rf"space left on device: '.*{file}'\nmake dist: .* may "
                                       r"hold the new ZIP without a SHA256SUMS\n")
                left = state(folder)
                # No SHA256SUMS that describes another ZIP.
                self.assertEqual(sorted(left), [ZIP_NAME])
                self.assertEqual(left[ZIP_NAME] != self.release[ZIP_NAME], new_zip)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
