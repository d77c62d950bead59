#!/usr/bin/python3
"""Checks a built plug-in DLL without running it, from its PE structure (with
pefile, as the Windows loader reads it):
 - a DLL of the processor (PE32 for the 32-bit product);
 - loaded by the oldest Windows windows-imports.txt names: its subsystem
   version no newer, importing by name only functions of that list, none
   newer than that Windows (so no runtime DLL either);
 - placed anywhere, running none of its data: DYNAMIC_BASE with relocations,
   NX_COMPAT, HIGH_ENTROPY_VA on 64-bit, no section writable and executable;
 - exporting exactly the module-definition file's names, letter case and
   ordinals, from 1 on, each code of its own: none forwarded or outside its
   code, none sharing code with an export of other arguments (a stdcall
   function removes its own, and the host's stack would come back unbalanced).
A failure names what differs, on a line of its own, and exits 1; so does a
file the check cannot use, before the DLL is read. make_dist imports check().

Usage: plugin_check.py --dll PATH --def plugin.def --imports windows-imports.txt
                       --processor i686|x86_64
       plugin_check.py --imports windows-imports.txt --processor i686|x86_64 --oldest-windows
"""
import argparse
import collections
import re
import sys

import pefile

FAILED = "the DLL is not what it must be"
UNUSABLE = "the DLL cannot be checked against these files"
MACHINES = {"i686": (0x14C, 0x10B, "PE32"), "x86_64": (0x8664, 0x20B, "PE32+")}
RELOCATIONS = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]
# One line of the module-definition file: NAME [= FUNCTION[@BYTES]] @ORDINAL.
EXPORT_LINE = re.compile(r"(?P<name>[A-Za-z_]\w*)(?:[ \t]*=[ \t]*(?P<function>[A-Za-z_][\w.]*?)"
                         r"(?:@(?P<bytes>\d+))?)?[ \t]+@(?P<ordinal>\d+)")
Export = collections.namedtuple("Export", "name function argument_bytes ordinal definition")


class Finding(Exception):
    """The DLL differs from what it must be."""


class Unusable(Exception):
    """An input the check cannot hold the DLL to."""


def version(text):
    return tuple(int(part) for part in text.split("."))


def text(name):
    return name.decode("ascii", "replace")


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as lines:
            return [line.rstrip("\n") for line in lines]
    except (OSError, UnicodeDecodeError) as error:
        raise Unusable(f"cannot read {path}: {error}") from None


def read_windows_imports(path, processor):
    """The oldest Windows for PROCESSOR, (version, name), and for each
    "dll!function" (the DLL in lower case) the oldest Windows with it."""
    windows, functions = {}, {}
    for line in read_lines(path):
        if not line or line.startswith("#"):
            continue
        match = re.match(r"^windows[ \t]+(\w+)[ \t]+(\d+\.\d+)[ \t]+(.+)$", line)
        if match:
            if match[1] in windows:
                raise Unusable(f"{path} names the oldest Windows for {match[1]} twice")
            windows[match[1]] = (match[2], match[3])
            continue
        match = re.match(r"^(\w+\.[Dd][Ll][Ll])[ \t]+([A-Za-z_]\w*)[ \t]+(\d+\.\d+)[ \t]+.+$", line)
        if not match:
            raise Unusable(f"{path}: cannot read '{line}'")
        key = f"{match[1].lower()}!{match[2]}"
        if key in functions:
            raise Unusable(f"{path}: {key} is listed twice")
        functions[key] = match[3]
    if processor not in windows:
        raise Unusable(f"{path} gives no oldest Windows for {processor}")
    return windows[processor], functions


def read_definitions(path):
    """The exports a module-definition file gives, {ordinal: Export}, from 1 on."""
    wanted = {}
    for line in read_lines(path):
        line = line.partition(";")[0].strip()
        if not line or line == "EXPORTS":
            continue
        match = EXPORT_LINE.fullmatch(line)
        if not match:
            raise Unusable(f"{path}: cannot read '{line}'")
        export = Export(match["name"], match["function"] or match["name"],
                        match["bytes"] and int(match["bytes"]), int(match["ordinal"]), line)
        if export.ordinal == 0:
            raise Unusable(f"{path} gives '{export.name}' ordinal 0: ordinals start at 1")
        if export.ordinal in wanted:
            raise Unusable(f"{path} gives ordinal {export.ordinal} to both "
                           f"'{wanted[export.ordinal].name}' and '{export.name}'")
        if export.name in (other.name for other in wanted.values()):
            raise Unusable(f"{path} gives '{export.name}' twice")
        wanted[export.ordinal] = export
    if not wanted:
        raise Unusable(f"{path} gives no exports")
    missing = sorted(set(range(1, max(wanted) + 1)) - set(wanted))
    if missing:
        raise Unusable(f"{path} gives ordinals 1 to {max(wanted)} without "
                       f"{', '.join(map(str, missing))}: the host finds exports at ordinals "
                       "from 1 on")
    return wanted


def check_image(pe, processor):
    machine, magic, kind = MACHINES[processor]
    found = (pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Magic)
    if found != (machine, magic):
        raise Finding(f"expected a {kind} image for {processor} (machine {machine}), "
                      f"found machine {found[0]}, magic {found[1]}")
    if not pe.FILE_HEADER.IMAGE_FILE_DLL:
        raise Finding("the image is not marked as a DLL")
    return kind


def check_windows(pe, imports_path, processor, windows, functions):
    (oldest, windows_name), header = windows, pe.OPTIONAL_HEADER
    subsystem = f"{header.MajorSubsystemVersion}.{header.MinorSubsystemVersion}"
    if version(subsystem) > version(oldest):
        raise Finding(f"subsystem version {subsystem} is newer than {windows_name} ({oldest}), "
                      f"the oldest Windows {imports_path} names for {processor}")
    imports = [(text(entry.dll), function) for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
               for function in entry.imports]
    if not imports:
        raise Finding("no imports found")
    system_dlls = {key.split("!")[0] for key in functions}
    for dll, function in imports:
        if function.import_by_ordinal:
            raise Finding(f"imports ordinal {function.ordinal} of {dll}: "
                          "only imports by name can be held to the list")
        name, key = text(function.name), f"{dll.lower()}!{text(function.name)}"
        if dll.lower() not in system_dlls:
            raise Finding(f"imports {dll}!{name}: {dll} is none of the system DLLs of "
                          f"{imports_path}")
        if key not in functions:
            raise Finding(f"imports {dll}!{name}, which {imports_path} does not list")
        if version(functions[key]) > version(oldest):
            raise Finding(f"imports {dll}!{name}, which needs Windows {functions[key]}, "
                          f"newer than {windows_name} ({oldest})")
    dlls = ", ".join(dict.fromkeys(dll for dll, _ in imports))
    return (f"subsystem version {subsystem} ({windows_name}: {oldest}); {len(imports)} functions "
            f"imported by name from {dlls}, each in {imports_path}")


def check_placement(pe, processor):
    wanted = ["DYNAMIC_BASE", "NX_COMPAT"] + (["HIGH_ENTROPY_VA"] if processor == "x86_64" else [])
    header = pe.OPTIONAL_HEADER
    for name in wanted:
        if not getattr(header, f"IMAGE_DLLCHARACTERISTICS_{name}"):
            raise Finding(f"DllCharacteristics {header.DllCharacteristics} lack {name}")
    directories = header.DATA_DIRECTORY
    relocations = directories[RELOCATIONS].Size if len(directories) > RELOCATIONS else 0
    if relocations == 0:
        raise Finding("no relocation table")
    for section in pe.sections:
        if section.IMAGE_SCN_MEM_EXECUTE and section.IMAGE_SCN_MEM_WRITE:
            raise Finding(f"section {text(section.Name.rstrip(bytes(1)))} is both writable "
                          "and executable")
    return (f"{', '.join(wanted)}, a relocation table of {relocations} bytes, "
            "no section both writable and executable")


def arguments(export):
    return "an unknown number of" if export.argument_bytes is None else export.argument_bytes // 4


def check_exports(pe, wanted, definitions):
    # Each export's own function: another's would get this one's arguments.
    by_name = {export.name: export for export in wanted.values()}
    for export in wanted.values():
        if export.function != export.name and export.function in by_name:
            raise Finding(f"{definitions}: '{export.definition}' points '{export.name}' at the "
                          f"function of '{export.function}': the host would call it with the "
                          f"arguments of '{export.name}'")
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        raise Finding("exports nothing")
    if directory.struct.Base != 1:
        raise Finding(f"ordinal base {directory.struct.Base}, expected 1")
    found = {}
    for symbol in (symbol for symbol in directory.symbols if symbol.name is not None):
        name = text(symbol.name)
        if symbol.ordinal not in wanted:
            raise Finding(f"exports '{name}' at ordinal {symbol.ordinal}, which {definitions} "
                          "does not give")
        if name != wanted[symbol.ordinal].name:  # the host looks names up with their case
            raise Finding(f"ordinal {symbol.ordinal} exports '{name}', "
                          f"expected '{wanted[symbol.ordinal].name}'")
        if symbol.forwarder is not None:
            raise Finding(f"'{name}' is forwarded to {text(symbol.forwarder)}: "
                          "the host would call that function instead of the plug-in's")
        # Code the processor may not execute is no code to the host.
        if not any(section.contains_rva(symbol.address) and section.IMAGE_SCN_MEM_EXECUTE
                   for section in pe.sections):
            raise Finding(f"'{name}' points at {symbol.address:#x}, in none of the DLL's code "
                          "sections")
        found[symbol.ordinal] = symbol.address
    for ordinal, export in wanted.items():
        if ordinal not in found:
            raise Finding(f"'{export.name}' is not exported at ordinal {ordinal}")
    if directory.struct.NumberOfFunctions != len(wanted):
        raise Finding(f"{directory.struct.NumberOfFunctions} ordinals exported, "
                      f"expected {len(wanted)}")
    # Exports sharing code (folded by the linker) must take the same arguments.
    first_at = {}
    for ordinal, address in sorted(found.items()):
        first, other = first_at.setdefault(address, wanted[ordinal]), wanted[ordinal]
        if other.argument_bytes != first.argument_bytes:
            raise Finding(f"'{first.name}' and '{other.name}' share code at {address:#x}, but the "
                          f"host passes {arguments(first)} and {arguments(other)} arguments")
    return (f"exports: {len(wanted)} names at ordinals 1 to {len(wanted)}, as in {definitions}, "
            "each code of its own or shared only with exports of the same arguments")


def check(dll, definitions, imports, processor):
    """The account of a DLL that is what it must be, a line for each part;
    Unusable for inputs it cannot be held to, Finding where it differs."""
    windows, functions = read_windows_imports(imports, processor)
    wanted = read_definitions(definitions)
    try:
        pe = pefile.PE(dll)
    except pefile.PEFormatError as error:
        raise Finding(f"not a Windows image: {error}") from None
    except OSError as error:
        raise Finding(f"cannot be read: {error.strerror}") from None
    return [f"{check_image(pe, processor)}, "
            f"{check_windows(pe, imports, processor, windows, functions)}",
            check_placement(pe, processor), check_exports(pe, wanted, definitions)]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", maxsplit=1)[0])
    parser.add_argument("--dll")
    parser.add_argument("--def", dest="definitions")
    parser.add_argument("--imports", required=True)
    parser.add_argument("--processor", required=True, choices=sorted(MACHINES))
    parser.add_argument("--oldest-windows", action="store_true", help="print the NT version of "
                        "the oldest Windows for the processor (the build links it)")
    args = parser.parse_args(argv)
    if not args.oldest_windows and not (args.dll and args.definitions):
        parser.error("a DLL is checked with --dll and --def")
    try:
        if args.oldest_windows:
            print(read_windows_imports(args.imports, args.processor)[0][0])
            return 0
        for line in check(args.dll, args.definitions, args.imports, args.processor):
            print(f"{args.dll}: {line}")
    except Unusable as problem:
        print(f"{problem}\n{UNUSABLE}", file=sys.stderr)
        return 1
    except Finding as finding:
        print(f"{args.dll}: {finding}\n{FAILED}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
