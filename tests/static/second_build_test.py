#!/usr/bin/python3
"""The product's sources built a second time, in another folder at another path:
the same DLL, byte for byte (no build path, time or order leaks into what users
get), which a DLL holding its build folder is not. Then the version raised
there (project() in CMakeLists.txt) and built again as it stands: the DLL's
version resource names the new version, as make dist reads it.

Usage: second_build_test.py TOOLCHAIN_FILE PLUGIN.dll BUILD_FOLDER.dll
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

TOOLCHAIN, PRODUCT, HOLDS_ITS_FOLDER = sys.argv[1:4]


class SecondBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.tree = Path(cls.work.name, "tree")
        cls.build = Path(cls.work.name, "a second build folder at another path")
        shutil.copytree(ROOT, cls.tree, ignore=shutil.ignore_patterns("build", ".git"))
        subprocess.run(["cmake", "-S", cls.tree, "-B", cls.build, "--toolchain", TOOLCHAIN,
                        "-DCMAKE_BUILD_TYPE=Release", "-DOMBRY_TEST_PROGRAMS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def built(self, target, name):
        subprocess.run(["cmake", "--build", self.build, "--target", target, "-j2"],
                       check=True, stdout=subprocess.DEVNULL)
        return next(self.build.rglob(name))

    def test_1_the_same_sources_give_the_same_dll(self):
        for first, target, same in ((PRODUCT, "plugin", True),
                                    (HOLDS_ITS_FOLDER, "rejected_build_folder_in_bytes", False)):
            with self.subTest(target):
                second = self.built(target, Path(first).name)
                self.assertEqual(Path(first).read_bytes() == second.read_bytes(), same)

    def test_2_the_version_raised_and_built_again_is_the_dll_s(self):
        lists = self.tree / "CMakeLists.txt"
        version = re.search(r"^project\(\w+ VERSION ([0-9.]+)", lists.read_text(), re.M)[1]
        lists.write_text(lists.read_text().replace(f" VERSION {version}", " VERSION 9.8.7", 1))
        _, zip_name, raised = make_dist.identity(self.built("plugin", Path(PRODUCT).name))
        self.assertEqual((raised, zip_name.endswith("-9.8.7.zip")), ("9.8.7", True))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
