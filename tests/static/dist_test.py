#!/usr/bin/python3
"""make dist (scripts/make_dist.py), run on copies of the project's texts: a
good release is made the same twice, dated by SOURCE_DATE_EPOCH, and read
here on its own (names, modes, dates, each text's bytes, SHA256SUMS). Every
other row either makes that very release again (or one of another date), or
must fail, naming its step, and leave the folder with the previous release
and its SHA256SUMS as they were (the publish step's rows: without a
SHA256SUMS that describes another ZIP).

Usage: dist_test.py PLUGIN.dll REJECTED.dll
"""
import codecs
import contextlib
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from unittest import mock

import pefile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import make_dist  # noqa: E402

PRODUCT, REJECTED = sys.argv[1:3]
DLL_NAME, ZIP_NAME, VERSION = make_dist.identity(PRODUCT)
EPOCH = 1796911105  # 2026-12-10 13:58:25 UTC
DATE = (2026, 12, 10, 13, 58, 24)  # its ZIP date, to the even second below
SOURCES = ("dist/README-ja.txt", "dist/README-en.txt", "LICENSE", "src/plugin/plugin.def",
           "src/plugin/windows-imports.txt")
# How each text goes into the ZIP, written out here on its own.
PACKED = (("README-ja.txt", "dist/README-ja.txt", "cp932", b""),
          ("README-en.txt", "dist/README-en.txt", "utf-8", codecs.BOM_UTF8),
          ("LICENSE.txt", "LICENSE", "ascii", b""))
GIT = shutil.which("git")


def state(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


def git(folder, *arguments, date=EPOCH):
    at = f"@{date} +0000"
    subprocess.run(["git", "-C", folder, *arguments], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, GIT_AUTHOR_DATE=at, GIT_COMMITTER_DATE=at, GIT_AUTHOR_NAME="a",
                            GIT_AUTHOR_EMAIL="a@example.org", GIT_COMMITTER_NAME="a",
                            GIT_COMMITTER_EMAIL="a@example.org", GIT_CONFIG_GLOBAL=os.devnull))


# --- Trees: what a row changes in its copy of the project's texts --------------------
def edit(path, old, new):
    def change(root):
        file = os.path.join(root, path)
        with open(file, encoding="utf-8", newline="") as text:
            source = text.read()
        assert old in source, f"{path} has no '{old}'"
        with open(file, "w", encoding="utf-8", newline="") as text:
            text.write(source.replace(old, new, 1))
    return change


def dated(root, newest):
    """Every file of the tree two hours older than EPOCH, but NEWEST, dated EPOCH."""
    for folder, _, files in os.walk(root):
        for name in files:
            os.utime(os.path.join(folder, name), (EPOCH - 7200, EPOCH - 7200), follow_symlinks=False)
    os.utime(os.path.join(root, newest), (EPOCH, EPOCH))


def archived(root):
    """A tree as `git archive` leaves it: every file and link dated by the
    commit (EPOCH). Newer files in build/ and a bytecode cache, and what its
    links point to, are not the tree's."""
    for stray in ("build/win32/bin/plugin.dll", "scripts/__pycache__/make_dist.cpython-311.pyc"):
        os.makedirs(os.path.dirname(os.path.join(root, stray)), exist_ok=True)
        with open(os.path.join(root, stray), "w", encoding="ascii") as file:
            file.write("newer than the tree\n")
    outside = os.path.join(os.path.dirname(root), "newer-than-the-tree.txt")
    with open(outside, "w", encoding="ascii") as file:
        file.write("a file the tree links to\n")
    os.symlink(outside, os.path.join(root, "link-to-a-file"))
    os.symlink("/proc/self", os.path.join(root, "link-to-a-folder"))
    dated(root, "LICENSE")
    for link in ("link-to-a-file", "link-to-a-folder"):
        os.utime(os.path.join(root, link), (EPOCH - 7200, EPOCH - 7200), follow_symlinks=False)


def inside_other_repository(root):
    """The tree unpacked into a home folder kept in git, whose last commit
    is a day older than the tree."""
    archived(root)
    outer = os.path.dirname(root)
    git(outer, "init", "-q")
    git(outer, "add", "newer-than-the-tree.txt")
    git(outer, "commit", "-q", "-m", "a commit of the outer repository", date=EPOCH - 86400)


def checkout(root, owner=None):
    """A git checkout of its own, whose files are newer than its last commit;
    OWNER's, where given."""
    git(root, "init", "-q")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "the release")
    for folder, _, files in os.walk(root):
        for name in files:
            os.utime(os.path.join(folder, name), (EPOCH + 3600, EPOCH + 3600))
            if owner:
                shutil.chown(os.path.join(folder, name), owner)
        if owner:
            shutil.chown(folder, owner)


def laid_out_otherwise(root):
    """The English readme with its history moved to the end, and no blank
    line between its list of files and the next heading."""
    path = os.path.join(root, "dist", "README-en.txt")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    start = text.index("\nHistory\n")
    history = text[start:text.index("\n\n", start) + 2]
    text = text.replace(history, "\n").replace("MIT License\n\nRequirements", "MIT License\nRequirements")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text + history[:-1])


def with_product_version(most, least):
    def dll(path):
        pe = pefile.PE(PRODUCT)
        pe.VS_FIXEDFILEINFO[0].ProductVersionMS = most
        pe.VS_FIXEDFILEINFO[0].ProductVersionLS = least
        pe.write(path)
    return dll


def without_resources(path):
    pe = pefile.PE(PRODUCT)
    resources = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    resources.VirtualAddress = resources.Size = 0
    pe.write(path)


class Dist(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        status, said = cls.run_dist(ROOT, PRODUCT, os.path.join(cls.work, "release"), {})
        assert status == 0, said
        cls.release = state(os.path.join(cls.work, "release"))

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
            status = make_dist.main(["--dll", dll, "--out", folder, "--root", root])
        return status, said.getvalue()

    def tree(self, change=None):
        """A copy of the project's texts, changed as CHANGE does."""
        root = tempfile.mkdtemp(dir=self.work) + "/ombry"
        for source in SOURCES:
            os.makedirs(os.path.dirname(os.path.join(root, source)), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, source), os.path.join(root, source))
        if change:
            change(root)
        return root

    def previous_release(self):
        folder = tempfile.mkdtemp(dir=self.work)
        for name, data in self.release.items():
            with open(os.path.join(folder, name), "wb") as file:
                file.write(data)
        return folder

    def assertRelease(self, folder, root=ROOT, date=DATE):
        """A release as a user gets it, read here on its own: the ZIP and
        SHA256SUMS alone in the folder; the members in order, each a Unix
        file of mode 0644, deflated and dated DATE; the DLL the product;
        each text its source with CR LF line ends in its encoding;
        SHA256SUMS agreeing."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(["SHA256SUMS", ZIP_NAME]))
        zip_path = os.path.join(folder, ZIP_NAME)
        with zipfile.ZipFile(zip_path) as archive:
            self.assertEqual(archive.namelist(), [DLL_NAME] + [name for name, *_ in PACKED])
            for info in archive.infolist():
                self.assertEqual((info.create_system, info.external_attr >> 16, info.compress_type, info.date_time),
                                 (3, 0o100644, zipfile.ZIP_DEFLATED, date), info.filename)
            dll = archive.read(DLL_NAME)
            for name, source, encoding, mark in PACKED:
                with open(os.path.join(root, source), encoding="utf-8", newline="") as file:
                    self.assertEqual(archive.read(name), mark + file.read().replace("\n", "\r\n").encode(encoding))
        self.assertEqual(dll, open(PRODUCT, "rb").read())
        with open(zip_path, "rb") as file:
            wanted = f"{hashlib.sha256(file.read()).hexdigest()}  {ZIP_NAME}\n{hashlib.sha256(dll).hexdigest()}  {DLL_NAME}\n"
        self.assertEqual(open(os.path.join(folder, "SHA256SUMS"), encoding="ascii").read(), wanted)

    def row(self, says, tree=None, dll=PRODUCT, env=None, fails=True, date=DATE, during=contextlib.nullcontext()):
        """make dist over the previous release, in the context DURING: a
        failure saying SAYS that leaves the folder as it was; or, with
        fails=False, a release dated DATE (the previous release's very bytes
        when that is its date), saying SAYS."""
        root = tree or ROOT
        folder = self.previous_release()
        if callable(dll):
            made = os.path.join(self.work, "made.dll")
            dll(made)
            dll = made
        with during:
            status, said = self.run_dist(root, dll, folder, env or {})
        if fails:
            self.assertEqual(status, 1, said)
            self.assertRegex(said, says)
            self.assertEqual(state(folder), self.release)
        else:
            self.assertEqual(status, 0, said)
            if says:
                self.assertRegex(said, says)
            self.assertRelease(folder, root, date)
            if date == DATE:
                self.assertEqual(state(folder), self.release)
        return folder

    def test_a_release_made_twice_the_same_the_second_by_the_program(self):
        self.assertRelease(os.path.join(self.work, "release"))
        folder = os.path.join(self.work, "by-the-program")
        program = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_dist.py"), "--dll", PRODUCT,
                                  "--out", folder], env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
        self.assertEqual(program.returncode, 0, program.stdout)
        self.assertEqual(program.stdout.splitlines()[-2:],
                         [os.path.join(folder, ZIP_NAME), os.path.join(folder, "SHA256SUMS")])
        self.assertEqual(state(folder), self.release)

    def test_the_dll(self):
        """Checked, its copy packed, its version resource naming the ZIP."""
        rebuilt = os.path.join(self.work, "rebuilt.dll")
        for step, owner, name in (("check", make_dist, "check_dll"), ("copy", shutil, "copyfile")):
            def then_rebuilt(*arguments, original=getattr(owner, name)):
                result = original(*arguments)
                with open(rebuilt, "wb") as file:
                    file.write(open(REJECTED, "rb").read())
                return result
            with self.subTest(f"the DLL rebuilt after its {step}: the checked copy is packed"):
                with open(rebuilt, "wb") as file:
                    file.write(open(PRODUCT, "rb").read())
                self.row(r"dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH", dll=rebuilt, fails=False,
                         during=mock.patch.object(owner, name, then_rebuilt))
        rows = (
            ("a DLL its check rejects", REJECTED, r"checking the DLL failed: the DLL is not packed: .*lack NX_COMPAT"),
            ("a DLL missing", os.path.join(self.work, "no-such.dll"),
             r"copying the DLL failed: \[Errno 2\] No such file or directory: '.*no-such\.dll'\n"
             r"make-dist: .* is as it was\n"),
            ("a DLL of product version 1.2.3.4", with_product_version(1 << 16 | 2, 3 << 16 | 4),
             r"reading the texts failed: dist/README-ja.txt names version 1\.1 in its title and 1\.1 in the newest "
             r"entry of '更新履歴'; the DLL's product version is 1\.2\.3\.4: update both"),
            ("a DLL of product version 2.0.0.0: 2.0", with_product_version(2 << 16, 0),
             r"the DLL's product version is 2\.0: "),
            ("a DLL without a version resource", without_resources,
             r"reading the DLL's version failed: the DLL has no version resource that names it"),
        )
        for name, dll, says in rows:
            with self.subTest(name):
                self.row(says, dll=dll)

    def test_the_texts(self):
        """As the readmes must name the release, and as a viewer reads them."""
        history = "\n" + VERSION + " ("
        rows = (
            ("a readme title naming another version", edit("dist/README-en.txt", f"plug-in {VERSION}", "plug-in 9.9"),
             r"reading the texts failed: dist/README-en.txt names version 9\.9 in its title"),
            ("a newest history entry of another version", edit("dist/README-ja.txt", history, "\n0.9 ("),
             r"dist/README-ja.txt names version .* and 0\.9 in the newest entry of '更新履歴'"),
            ("a newest history entry that merely begins with the version",
             edit("dist/README-en.txt", history, f"\n{VERSION}.1 ("), r"and 1\.1\.1 in the newest entry of 'History'"),
            ("a readme without its history", edit("dist/README-en.txt", "\nHistory\n", "\nChanges\n"),
             r"reading the texts failed: no section 'History'"),
            ("a readme that does not list a file of the ZIP",
             edit("dist/README-en.txt", "LICENSE.txt        the full text of the MIT License\n", ""),
             rf"'Files' lists {DLL_NAME}, README-ja.txt, README-en.txt; the ZIP holds .*LICENSE.txt"),
            ("a readme that lists a file the ZIP lacks",
             edit("dist/README-ja.txt", "LICENSE.txt ", "CHANGES.txt        変更点\nLICENSE.txt "),
             rf"'同梱ファイル' lists {DLL_NAME}, README-ja.txt, README-en.txt, CHANGES.txt, LICENSE.txt;"),
            ("a stray CR before a Japanese character", edit("dist/README-ja.txt", "\n英語の説明書", "\r英語の説明書"),
             r"encoding the texts failed: dist/README-ja.txt: line 10: a CR that ends no line"),
            ("〜, which code page 932 reads back as ～", edit("dist/README-ja.txt", "最初の公開版", "最初の〜公開版"),
             r"encoding the texts failed: dist/README-ja.txt: line \d+: '〜' \(U\+301C\) reads back from cp932 as "
             r"'～' \(U\+FF5E\)"),
            ("a character code page 932 lacks", edit("dist/README-ja.txt", "最初の公開版", "最初の café 公開版"),
             r"encoding the texts failed: dist/README-ja.txt: line \d+: 'é' \(U\+00E9\) has no code in cp932"),
        )
        for name, change, says in rows:
            with self.subTest(name):
                self.row(says, tree=self.tree(change))
        with self.subTest("a readme laid out otherwise: its history last, no blank line before a heading"):
            tree = self.tree(laid_out_otherwise)
            self.row(None, tree=tree, fails=False, env={"SOURCE_DATE_EPOCH": str(EPOCH + 2)},
                     date=DATE[:5] + (26,))

    def test_the_date(self):
        """SOURCE_DATE_EPOCH, the checkout's last commit, or the tree's
        newest file; in UTC, as a ZIP can hold it."""
        no_epoch = {"SOURCE_DATE_EPOCH": None}
        no_git = {"SOURCE_DATE_EPOCH": None, "PATH": "/nonexistent"}
        newest = r"dated 2026-12-10 13:58:24 UTC, by the newest file of the tree, "
        made = (
            ("another time zone: the same bytes", None, {"TZ": "JST-9"}, DATE, None),
            ("the first second of 1980", None, {"SOURCE_DATE_EPOCH": "315532800"}, (1980, 1, 1, 0, 0, 0), None),
            ("the last second of 2107", None, {"SOURCE_DATE_EPOCH": "4354819199"}, (2107, 12, 31, 23, 59, 58), None),
            ("a tree without git (git archive), its links dated as they are", archived, no_epoch, DATE,
             newest + r"LICENSE \(no git checkout here\)"),
            ("a tree without git, and no git to run", archived, no_git, DATE, newest + "LICENSE"),
            ("a tree before its first build, with a folder named build inside",
             lambda root: (os.makedirs(os.path.join(root, "dist", "build")),
                           open(os.path.join(root, "dist", "build", "notes.txt"), "w").close(),
                           dated(root, "dist/build/notes.txt")), no_epoch, DATE, newest + r"dist/build/notes.txt"),
            ("the tree inside another git repository: the same bytes", inside_other_repository, no_epoch, DATE,
             newest + "LICENSE"),
            ("a git checkout of its own: dated by its last commit, not its files", checkout, no_epoch, DATE,
             r"dated 2026-12-10 13:58:24 UTC, by the last commit"),
        )
        if os.getuid() == 0:
            made += (("root's make dist in another user's checkout", lambda root: checkout(root, "nobody"), no_epoch,
                      DATE, r"by the last commit"),)
        for name, change, env, date, says in made:
            with self.subTest(name):
                if GIT or change not in (checkout, inside_other_repository):
                    self.row(says, tree=self.tree(change), env=env, fails=False, date=date)
        refused = (
            ("a second before 1980", None, {"SOURCE_DATE_EPOCH": "315532799"},
             r"dating the files failed: SOURCE_DATE_EPOCH: 315532799 is not a date from 1980 to 2107"),
            ("2108", None, {"SOURCE_DATE_EPOCH": "4354819200"}, r"4354819200 is not a date from 1980 to 2107"),
            ("past what time can hold", None, {"SOURCE_DATE_EPOCH": "1" + "0" * 20}, r"is not a date from 1980"),
            ("not a number", None, {"SOURCE_DATE_EPOCH": "yesterday"},
             r"dating the files failed: SOURCE_DATE_EPOCH is 'yesterday', not a number of seconds"),
            ("a checkout without a commit yet", lambda root: git(root, "init", "-q"), no_epoch,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git gives no commit time: fatal: "),
            ("a checkout that git cannot read", lambda root: open(os.path.join(root, ".git"), "w").close(), no_epoch,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot read this checkout: fatal: "),
            ("a checkout without git to read it", lambda root: open(os.path.join(root, ".git"), "w").close(), no_git,
             r"dating the files failed: no SOURCE_DATE_EPOCH, and git cannot run: "),
        )
        for name, change, env, says in refused:
            with self.subTest(name):
                if GIT or "git" not in name:
                    self.row(says, tree=self.tree(change), env=env)

    def test_staging_and_publishing(self):
        def replace_fails_at(call):
            calls = []
            def replace(source, target):
                calls.append(target)
                if len(calls) == call:
                    raise OSError(28, "No space left on device", target)
                os.rename(source, target)
            return replace
        later = {"SOURCE_DATE_EPOCH": str(EPOCH + 2)}
        rows = (
            ("a build/dist this user cannot write", (tempfile, "mkdtemp"),
             PermissionError(13, "Permission denied", "build/dist"),
             r"making the staging folder failed: \[Errno 13\] Permission denied: 'build/dist'\n"
             r"make-dist: .* is as it was\n"),
            ("the ZIP cannot be written", (make_dist, "write_zip"), OSError(28, "No space left on device"),
             r"writing the ZIP failed: \[Errno 28\] No space left on device\n"),
            ("a member that differs from the bytes written", (make_dist.zipfile.ZipFile, "read"),
             lambda *_: b"not what was written", r"reading the ZIP back failed: .* differs from the bytes written"),
        )
        for name, (owner, attribute), effect, says in rows:
            with self.subTest(name):
                self.row(says, during=mock.patch.object(owner, attribute, side_effect=effect, autospec=True))
        with self.subTest("packed on Windows: the same bytes"):
            self.row(None, fails=False, during=mock.patch.object(zipfile.sys, "platform", "win32"))
        with self.subTest("a temporary folder on another file system than the ZIP's"):
            if os.path.isdir("/dev/shm") and os.stat("/dev/shm").st_dev != os.stat(tempfile.gettempdir()).st_dev:
                self.row(None, fails=False, during=mock.patch.object(tempfile, "tempdir", tempfile.mkdtemp(dir="/dev/shm")))
        # A release of another date, so that the new ZIP differs from the old.
        for call, file, new_zip in ((1, ZIP_NAME, False), (2, "SHA256SUMS", True)):
            with self.subTest(f"{file} cannot be moved into place"):
                folder = self.previous_release()
                with mock.patch.object(make_dist.os, "replace", replace_fails_at(call)):
                    status, said = self.run_dist(ROOT, PRODUCT, folder, later)
                self.assertEqual(status, 1)
                self.assertRegex(said, rf"putting the ZIP in place failed: \[Errno 28\] No space left on device: "
                                       rf"'.*{file}'\nmake-dist: .* may hold the new ZIP without a SHA256SUMS\n")
                left = state(folder)
                self.assertEqual(sorted(left), [ZIP_NAME])  # no SHA256SUMS that describes another ZIP
                self.assertEqual(left[ZIP_NAME] != self.release[ZIP_NAME], new_zip)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
