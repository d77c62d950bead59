#!/usr/bin/python3
"""The version raised in a built tree (project() in CMakeLists.txt), then built
again as it stands: the DLL's version resource names the new version, as make
dist reads it.

Usage: rebuild_test.py TOOLCHAIN_FILE
"""
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import make_dist  # noqa: E402

TOOLCHAIN = sys.argv[1]


class RaisedVersion(unittest.TestCase):
    def test_an_incremental_build_gives_the_dll_the_new_version(self):
        with tempfile.TemporaryDirectory() as work:
            tree, build = Path(work, "tree"), Path(work, "build")
            shutil.copytree(ROOT, tree, ignore=shutil.ignore_patterns("build", ".git"))
            lists = tree / "CMakeLists.txt"
            version = re.search(r"^project\(\w+ VERSION ([0-9.]+)", lists.read_text(), re.M)[1]

            def built():
                subprocess.run(["cmake", "--build", build, "--target", "plugin", "-j2"],
                               check=True, stdout=subprocess.DEVNULL)
                dll = next(build.glob("bin/*.dll"))
                return make_dist.identity(dll)[1:]

            subprocess.run(["cmake", "-S", tree, "-B", build, "--toolchain", TOOLCHAIN,
                            "-DCMAKE_BUILD_TYPE=Release", "-DOMBRY_TEST_PROGRAMS=OFF"],
                           check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(built()[1], version)
            lists.write_text(lists.read_text().replace(f" VERSION {version}", " VERSION 9.8.7", 1))
            zip_name, raised = built()
            self.assertEqual((raised, zip_name.endswith("-9.8.7.zip")), ("9.8.7", True))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
