// The C runtime's start-up code of a DLL calls this to apply the image's
// "pseudo-relocations", which it would have for data imported from other
// DLLs. This DLL imports only functions (it is linked with
// --disable-auto-import and --disable-runtime-pseudo-reloc, so the linker
// refuses anything else), so there is nothing to apply. The runtime's own
// version would bring stdio into the DLL (fprintf, vfprintf and the stream
// table, for errors written to a console the host does not have) and with it
// imports that the DLL has no use for.
extern "C" void _pei386_runtime_relocator() {}
