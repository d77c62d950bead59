#!/usr/bin/python3
"""Packs the plug-in for users, whole or not at all.

A staging folder beside the ZIP gets a copy of the DLL, which is checked
(plugin_check) and packed. The ZIP and the DLL in it are named from its
version resource (InternalName-ProductVersion.zip, OriginalFilename); the
readmes' titles and newest history entries name that version and list the
ZIP's files. The texts go in as a viewer on Windows reads them: the English
readme in UTF-8 with a byte-order mark (else it guesses the ANSI code page),
the Japanese one in code page 932, the license in ASCII, lines ending in CR LF.
The ZIP is read back against the bytes written, then moved into place, and
SHA256SUMS (as `sha256sum -c` reads it) after it, the old one gone first. A
failed step says which, and leaves the folder as it was.

The same commit gives the same bytes: fixed order, modes and compression,
every file dated SOURCE_DATE_EPOCH (seconds since 1970, UTC), by default the
last commit's time; a tree that is not a git checkout of its own (`git
archive`, a forge's ZIP, unpacked anywhere) is dated by the newest of its
files and links (their own dates) outside build/, which is the commit's.

Usage: make_dist.py --dll PLUGIN.dll --out FOLDER [--root PROJECT]
"""
import argparse
import codecs
import collections
import contextlib
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import pefile

import plugin_check

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A text of the ZIP: its source, how it is packed, and the headings of the
# sections that list the ZIP's files and the versions.
Text = collections.namedtuple("Text", "name source encoding mark files history",
                              defaults=(b"", None, None))
TEXTS = (
    Text("README-ja.txt", "dist/README-ja.txt", "cp932", b"", "同梱ファイル", "更新履歴"),
    Text("README-en.txt", "dist/README-en.txt", "utf-8", codecs.BOM_UTF8, "Files", "History"),
    Text("LICENSE.txt", "LICENSE", "ascii"),
)


class Failed(Exception):
    pass


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def check_dll(dll, root):
    plugin = os.path.join(root, "src", "plugin")
    try:
        plugin_check.check(dll, os.path.join(plugin, "plugin.def"),
                           os.path.join(plugin, "windows-imports.txt"), "i686")
    except (plugin_check.Finding, plugin_check.Unusable) as problem:
        raise Failed(f"the DLL is not packed: {problem}") from None


def identity(dll):
    """The DLL's name, its ZIP's and its product version (2.0.0.0 is "2.0")."""
    pe = pefile.PE(dll)
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    strings = {key.decode(): value.decode() for info in getattr(pe, "FileInfo", [])
               for entry in info for table in getattr(entry, "StringTable", [])
               for key, value in table.entries.items()}
    if not fixed or not {"InternalName", "OriginalFilename"} <= strings.keys():
        raise Failed("the DLL has no version resource that names it")
    most, least = fixed[0].ProductVersionMS, fixed[0].ProductVersionLS
    parts = [most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF]
    while len(parts) > 2 and parts[-1] == 0:
        parts.pop()
    version = ".".join(map(str, parts))
    return strings["OriginalFilename"], f"{strings['InternalName']}-{version}.zip", version


def section(lines, heading):
    """A readme's section, from below its underline to the next heading."""
    if heading not in lines:
        raise Failed(f"no section '{heading}'")
    start = lines.index(heading) + 2
    ends = [n - 1 for n in range(start, len(lines)) if re.fullmatch(r"[-=]{3,}", lines[n])]
    return lines[start:(ends or [len(lines)])[0]]


def check_names(text, source, version, members):
    """A readme names the DLL's version in its title and its newest history
    entry, and lists exactly the files the ZIP holds."""
    lines = source.splitlines()
    named = re.findall(r"\b\d+(?:\.\d+)+\b", lines[0])
    entries = [line.split()[0] for line in section(lines, text.history) if re.match(r"\d", line)]
    newest = (entries or ["none"])[0]
    if named != [version] or newest != version:
        raise Failed(f"{text.source} names version {', '.join(named) or 'none'} in its title and "
                     f"{newest} in the newest entry of '{text.history}'; the DLL's product "
                     f"version is {version}: update both")
    listed = [line.split()[0] for line in section(lines, text.files) if line.strip()]
    if listed != list(members):
        raise Failed(f"{text.source}: '{text.files}' lists {', '.join(listed)}; "
                     f"the ZIP holds {', '.join(members)}")


def encode(text, source):
    """The text's bytes, which must read back as its source: no CR but in a
    line end, and no character that the encoding has no code for or gives
    back as another (code page 932 reads its code for 〜 as ～)."""
    def at(index, problem):
        return Failed(f"{text.source}: line {source[:index].count(chr(10)) + 1}: {problem}")

    def shown(character):
        return f"'{character}' (U+{ord(character):04X})"
    if "\r" in source:
        raise at(source.index("\r"), "a CR that ends no line")
    try:
        back = source.encode(text.encoding).decode(text.encoding)
    except UnicodeEncodeError as error:
        raise at(error.start, f"{shown(source[error.start])} has no code in {text.encoding}") \
            from None
    differs = next((n for n, (a, b) in enumerate(zip(back, source)) if a != b), None)
    if differs is not None:
        raise at(differs, f"{shown(source[differs])} reads back from {text.encoding} as "
                          f"{shown(back[differs])}")
    return text.mark + source.replace("\n", "\r\n").encode(text.encoding)


def git(root, *arguments):
    """git on the tree, another user's too (root's make dist in a user's
    clone): only what it says is read."""
    try:
        return subprocess.run(["git", "-c", f"safe.directory={root}", "-C", root, *arguments],
                              capture_output=True, text=True, check=False)
    except OSError as error:
        raise Failed(f"no SOURCE_DATE_EPOCH, and git cannot run: {error}") from None


def is_checkout(root):
    """Whether the tree is a git checkout's top, not inside another's (a home
    folder kept in git)."""
    own = os.path.lexists(os.path.join(root, ".git"))
    try:
        top = git(root, "rev-parse", "--show-toplevel")
    except Failed:
        if own:
            raise
        return False
    path = top.stdout.strip()
    if top.returncode == 0 and os.path.isdir(path) and os.path.samefile(path, root):
        return True
    if own:
        raise Failed("no SOURCE_DATE_EPOCH, and git cannot read this checkout: "
                     f"{top.stderr.strip()}")
    return False


def newest_file(root):
    """The newest date of the tree's files and links (their own) outside
    build/ and bytecode caches, and which; of two as new, the later name."""
    entries = []
    for folder, folders, files in os.walk(root):
        folders[:] = [name for name in folders
                      if name != "__pycache__" and (folder, name) != (root, "build")]
        links = [name for name in folders if os.path.islink(os.path.join(folder, name))]
        entries += [(int(os.lstat(os.path.join(folder, name)).st_mtime),
                     os.path.relpath(os.path.join(folder, name), root)) for name in files + links]
    return max(entries)  # the texts were read from this tree: it has entries


def date_of_release(root):
    """As a ZIP date (UTC, to the even second), with what it is taken from."""
    epoch, source = os.environ.get("SOURCE_DATE_EPOCH"), "SOURCE_DATE_EPOCH"
    if not epoch and is_checkout(root):
        commit = git(root, "log", "-1", "--format=%ct")
        if commit.returncode != 0:
            raise Failed("no SOURCE_DATE_EPOCH, and git gives no commit time: "
                         f"{commit.stderr.strip()}")
        epoch, source = commit.stdout.strip(), "the last commit"
    elif not epoch:
        seconds, name = newest_file(root)
        epoch, source = str(seconds), f"the newest file of the tree, {name} (no git checkout here)"
    if not epoch.isdigit():
        raise Failed(f"SOURCE_DATE_EPOCH is '{epoch}', not a number of seconds")
    try:
        moment = time.gmtime(int(epoch))
    except (OverflowError, OSError, ValueError):
        moment = None
    if moment is None or not 1980 <= moment.tm_year <= 2107:
        raise Failed(f"{source}: {epoch} is not a date from 1980 to 2107, the dates a ZIP can hold")
    return moment[:5] + (moment.tm_sec - moment.tm_sec % 2,), source


def write_zip(path, members, date):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in members.items():
            info = zipfile.ZipInfo(name, date)
            info.create_system, info.external_attr = 3, 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def read_back(path, members):
    """The members in order, each its bytes as written (reading checks its CRC too)."""
    with zipfile.ZipFile(path) as archive:
        if archive.namelist() != list(members):
            raise Failed(f"it holds {', '.join(archive.namelist())}, "
                         f"expected {', '.join(members)}")
        for name, data in members.items():
            if archive.read(name) != data:
                raise Failed(f"{name} differs from the bytes written")


def publish(stage, zip_path, dll, dll_name):
    """The ZIP into place, then SHA256SUMS; the old SHA256SUMS goes first."""
    folder, name = os.path.split(zip_path)
    sums = {name: os.path.join(stage, name), dll_name: dll}
    with open(os.path.join(stage, "SHA256SUMS"), "w", encoding="ascii") as file:
        file.writelines(f"{hashlib.sha256(read_bytes(path)).hexdigest()}  {member}\n"
                        for member, path in sums.items())
    with contextlib.suppress(FileNotFoundError):
        os.remove(os.path.join(folder, "SHA256SUMS"))
    os.replace(os.path.join(stage, name), zip_path)
    os.replace(os.path.join(stage, "SHA256SUMS"), os.path.join(folder, "SHA256SUMS"))
    return os.path.join(folder, "SHA256SUMS")


def make(dll, folder, root):
    step = "making the staging folder"
    try:
        os.makedirs(folder, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix=".staging-", dir=folder,
                                         ignore_cleanup_errors=True) as stage:
            step = "copying the DLL"
            staged_dll = os.path.join(stage, "plugin.dll")
            shutil.copyfile(dll, staged_dll)
            step = "checking the DLL"
            check_dll(staged_dll, root)
            step = "reading the DLL's version"
            dll_name, name, version = identity(staged_dll)
            members = {dll_name: read_bytes(staged_dll)}
            step = "reading the texts"
            # Line ends as they stand: a CR in a source is not taken for a line end.
            texts = {text: read_bytes(os.path.join(root, text.source)).decode() for text in TEXTS}
            for text in (text for text in TEXTS if text.history):
                check_names(text, texts[text], version, [dll_name] + [t.name for t in TEXTS])
            step = "encoding the texts"
            members.update((text.name, encode(text, texts[text])) for text in TEXTS)
            step = "dating the files"
            date, dated_by = date_of_release(root)
            step = "writing the ZIP"
            write_zip(os.path.join(stage, name), members, date)
            step = "reading the ZIP back"
            read_back(os.path.join(stage, name), members)
            step = "putting the ZIP in place"
            zip_path = os.path.join(folder, name)
            sums = publish(stage, zip_path, staged_dll, dll_name)
            return zip_path, sums, "%04d-%02d-%02d %02d:%02d:%02d UTC, by " % date + dated_by
    except (Failed, OSError, UnicodeDecodeError, zipfile.BadZipFile, pefile.PEFormatError) as error:
        # Up to the last step the folder is untouched; in it, the old SHA256SUMS is gone.
        left = ("may hold the new ZIP without a SHA256SUMS" if step == "putting the ZIP in place"
                else "is as it was")
        raise Failed(f"{step} failed: {error}\nmake dist: {folder} {left}") from None


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--root", default=ROOT)
    args = parser.parse_args(argv)
    try:
        # An absolute root, which git's safe.directory takes.
        zip_path, sums, dated = make(args.dll, os.path.abspath(args.out),
                                     os.path.abspath(args.root))
    except Failed as failure:
        print(f"make dist: {failure}", file=sys.stderr)
        return 1
    print(f"make dist: the files are dated {dated}\n{zip_path}\n{sums}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
