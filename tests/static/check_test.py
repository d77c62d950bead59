#!/usr/bin/python3
"""The DLL's static check (scripts/plugin_check.py) on inputs that need no
build of their own: the product's DLL with a fault made in its PE structure,
its module-definition file or import list edited. Each is refused, naming
what differs; exports sharing code of the same arguments are no fault.

Usage: check_test.py PLUGIN.dll plugin.def windows-imports.txt PROCESSOR
"""
import os
import subprocess
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import plugin_check  # noqa: E402

DLL, DEFINITIONS, IMPORTS, PROCESSOR = sys.argv[1:5]
EXPORT, IMPORT, RELOCATION = (pefile.DIRECTORY_ENTRY[f"IMAGE_DIRECTORY_ENTRY_{name}"]
                              for name in ("EXPORT", "IMPORT", "BASERELOC"))


def empty(index):
    def change(pe):
        pe.OPTIONAL_HEADER.DATA_DIRECTORY[index].VirtualAddress = 0
        pe.OPTIONAL_HEADER.DATA_DIRECTORY[index].Size = 0
    return change


def import_by_ordinal(pe):
    # Its lookup entry (as pefile read it) and its address entry (in the bytes).
    plus = pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
    entry = (0x8000000000000000 if plus else 0x80000000) | 2
    descriptor = pe.DIRECTORY_ENTRY_IMPORT[0]
    descriptor.imports[0].struct_table.Ordinal = entry
    (pe.set_qword_at_rva if plus else pe.set_dword_at_rva)(descriptor.struct.FirstThunk, entry)


def export_at(ordinal, rva_of):
    """Ordinal's export pointed at rva_of(pe, the table of export addresses)."""
    def change(pe):
        functions = pe.DIRECTORY_ENTRY_EXPORT.struct.AddressOfFunctions
        pe.set_dword_at_rva(functions + 4 * (ordinal - 1), rva_of(pe, functions))
    return change


def first_data_section(pe, _functions):
    data = next(s for s in pe.sections if not s.IMAGE_SCN_CNT_CODE and s.SizeOfRawData)
    return data.VirtualAddress


def code_of(ordinal):
    return lambda pe, functions: pe.get_dword_at_rva(functions + 4 * (ordinal - 1))


def other_machine(pe):
    pe.FILE_HEADER.Machine = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_ARMNT"]


def not_a_dll(pe):
    pe.FILE_HEADER.Characteristics &= ~pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]


def few_directories(pe):
    pe.OPTIONAL_HEADER.NumberOfRvaAndSizes = RELOCATION


def edited(path, old, new, folder):
    """A copy of PATH in FOLDER with each OLD, which it must hold, replaced by NEW."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    assert old in text, f"{path} has no '{old}'"
    copy = os.path.join(folder, "edited" + os.path.splitext(path)[1])
    with open(copy, "w", encoding="utf-8") as file:
        file.write(text.replace(old, new))
    return copy


with open(IMPORTS, encoding="utf-8") as lines:
    WINDOWS = next(line.rstrip("\n") for line in lines if line.startswith(f"windows {PROCESSOR} "))
LSTRCMP = "KERNEL32.dll lstrcmpA                  5.0"
F, U = plugin_check.Finding, plugin_check.Unusable
# row: (name, how the DLL is patched or None, edit of plugin.def, edit of the
# import list, the exception, what it must say)
ROWS = (
    ("not a DLL at all", "not-pe", None, None, F, r"not a Windows image"),
    ("another processor", other_machine, None, None, F,
     r"expected a PE32\+? image for .* \(machine \d+\), found machine 452"),
    ("not marked as a DLL", not_a_dll, None, None, F, r"the image is not marked as a DLL"),
    ("no imports", empty(IMPORT), None, None, F, r"no imports found"),
    ("an import by ordinal", import_by_ordinal, None, None, F,
     r"imports ordinal 2 of KERNEL32\.dll: only imports by name"),
    ("no relocation table", empty(RELOCATION), None, None, F, r"no relocation table"),
    ("no relocation directory at all", few_directories, None, None, F, r"no relocation table"),
    ("no exports", empty(EXPORT), None, None, F, r"exports nothing"),
    ("an export pointing into data", export_at(1, first_data_section), None, None, F,
     r"'OMC_OnStart' points at 0x[0-9a-f]+, in none of the DLL's code sections"),
    ("a DLL missing", "missing", None, None, F, r"cannot be read: No such file or directory"),
    # Edits of the import list, the product's DLL held to them.
    ("a function the list lacks", None, None, (f"\n{LSTRCMP} winbase/nf-winbase-lstrcmpa", ""),
     F, r"imports KERNEL32\.dll!lstrcmpA, which .+ does not list"),
    ("a function newer than the oldest Windows", None, None,
     (LSTRCMP, LSTRCMP.replace("5.0", "6.0")),
     F, r"imports KERNEL32\.dll!lstrcmpA, which needs Windows 6\.0"),
    ("a function listed twice", None, None, (LSTRCMP, f"{LSTRCMP} x\n{LSTRCMP}"), U,
     r"kernel32\.dll!lstrcmpA is listed twice"),
    ("no oldest Windows for the processor", None, None, (WINDOWS, ""), U,
     rf"gives no oldest Windows for {PROCESSOR}"),
    ("the processor named twice", None, None,
     (WINDOWS, f"{WINDOWS}\nwindows {PROCESSOR} 6.0 Windows Vista"),
     U, rf"names the oldest Windows for {PROCESSOR} twice"),
    ("a windows line it cannot read", None, None, (WINDOWS, f"windows {PROCESSOR} XP Windows XP"),
     U, rf"cannot read 'windows {PROCESSOR} XP Windows XP'"),
    # Edits of plugin.def, the product's DLL held to them.
    ("an export pointed at another's function", None, ("OMC_OnMenuInit = OMC_OnMenuInit@12",
                                                      "OMC_OnMenuInit = OMC_OnOpenMail@4"),
     None, F, r"'OMC_OnMenuInit = OMC_OnOpenMail@4 @3' points 'OMC_OnMenuInit' at the function "
                                 r"of 'OMC_OnOpenMail'"),
    ("an ordinal gap", None, ("@16\n", "@17\n"), None, U,
     r"\.def gives ordinals 1 to 17 without 16: the host finds exports at ordinals from 1 on"),
    ("an ordinal twice", None, ("@5\n", "@4\n"), None, U,
     r"gives ordinal 4 to both 'OMC_OnOpenFolder' and 'OMC_OnOpenMail'"),
    ("a line it cannot read", None, ("OMC_OnExit@0 @2", "OMC_OnExit@0 2"), None, U,
     r"cannot read 'OMC_OnExit = OMC_OnExit@0 2'"),
    ("ordinal 0", None, ("@1\n", "@0\n"), None, U, r"gives 'OMC_OnStart' ordinal 0"),
    ("no ordinal 1", None, ("    OMC_OnStart = OMC_OnStart@0 @1\n", ""), None, U,
     r"gives ordinals 1 to 16 without 1:"),
    ("a name twice", None, ("OMC_OnExit = OMC_OnExit@0", "OMC_OnStart = OMC_OnStart@0"), None,
     U, r"gives 'OMC_OnStart' twice"),
    ("no exports given", None, ("    OMC_", "; OMC_"), None, U, r"gives no exports"),
    ("a module-definition file missing", None, "missing", None, U,
     r"cannot read .*no-such\.def: \[Errno 2\]"),
)


class StaticCheck(unittest.TestCase):
    def held_to(self, patch, definitions, imports):
        """The check's account of the DLL, patched as PATCH says, against the
        files edited as the row says."""
        dll = DLL
        with tempfile.TemporaryDirectory() as work:
            if patch == "missing":
                dll = os.path.join(work, "no-such.dll")
            elif patch == "not-pe":
                dll = os.path.join(work, "not-pe.dll")
                with open(dll, "w", encoding="ascii") as file:
                    file.write("This is no Windows image.\n")
            elif patch:
                pe = pefile.PE(DLL)
                patch(pe)
                dll = os.path.join(work, "patched.dll")
                pe.write(dll)
            if definitions == "missing":
                definitions = os.path.join(work, "no-such.def")
            elif definitions:
                definitions = edited(DEFINITIONS, *definitions, work)
            imports = edited(IMPORTS, *imports, work) if imports else IMPORTS
            return plugin_check.check(dll, definitions or DEFINITIONS, imports, PROCESSOR)

    def test_refusals(self):
        for name, patch, definitions, imports, refusal, says in ROWS:
            with self.subTest(name):
                with self.assertRaisesRegex(refusal, says):
                    self.held_to(patch, definitions, imports)

    def test_exports_sharing_code_of_the_same_arguments(self):
        # OMC_OnOpenFolder (4) and OMC_OnOpenMail (5) both take one argument.
        account = self.held_to(export_at(4, code_of(5)), None, None)
        self.assertRegex(account[2], r"^exports: 16 names at ordinals 1 to 16")

    def test_the_program(self):
        """Its command line as a shell meets it: the account or the verdict, and its status."""
        program = [sys.executable, plugin_check.__file__, "--processor", PROCESSOR]
        missing = "/nonexistent/no-such.dll"
        F_, U_ = plugin_check.FAILED, plugin_check.UNUSABLE
        with tempfile.TemporaryDirectory() as work:
            unusable = edited(IMPORTS, WINDOWS, "", work)
            for argv, status, out, err in (
                    (["--dll", DLL, "--def", DEFINITIONS, "--imports", IMPORTS], 0,
                     f"{DLL}: PE32", ""),
                    (["--dll", missing, "--def", DEFINITIONS, "--imports", IMPORTS], 1, "",
                     f"{missing}: cannot be read: No such file or directory\n{F_}\n"),
                    (["--imports", unusable, "--oldest-windows"], 1, "",
                     f"{unusable} gives no oldest Windows for {PROCESSOR}\n{U_}\n"),
                    (["--imports", IMPORTS, "--oldest-windows"], 0, WINDOWS.split()[2] + "\n", ""),
                    (["--imports", IMPORTS], 2, "",
                     "error: a DLL is checked with --dll and --def\n")):
                with self.subTest(argv):
                    run = subprocess.run(program + argv, capture_output=True, text=True,
                                         check=False)
                    self.assertEqual(run.returncode, status, run.stderr)
                    self.assertTrue(run.stdout.startswith(out), run.stdout)
                    self.assertTrue(run.stderr.endswith(err), run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[5:])
