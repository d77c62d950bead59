#!/bin/sh
# Decides where this machine runs the Windows programs: which builds' suites
# run (win32, the 32-bit DLL itself; win64, a 64-bit build of the same
# sources), under which Wine, and why. Set-up (bootstrap.sh) asks once per
# command and keeps the answer in build/setup/windows.mk for the Makefile and
# cmake/wine-run.sh: WINDOWS_ARCHS (the builds whose suites run, the first one
# running demo, bench, window, screenshots and coverage), WINDOWS_WHY (the
# first line of make test), and WINE_win32, WINE_win64 (each build's Wine
# loader and the architecture of its prefixes). With --32bit it prints how
# 32-bit Linux programs run: native, emulated (binfmt_misc, far too slowly for
# a suite), none, or unknown (nothing runs from build/).
#
# The 32-bit build runs under 32-bit Wine where 32-bit Linux programs run
# natively and that Wine is installed; or else under a 64-bit Wine that runs
# 32-bit Windows programs itself (new WoW64, in a 64-bit prefix), as a small
# 32-bit Windows program run under it tells; elsewhere only the 64-bit build
# runs. WINDOWS_ARCH=win32|win64 forces one. OMBRY_32BIT and OMBRY_WOW64=yes|no
# tell instead of trying; OMBRY_WINE_ROOT is a stand-in file system root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
setup=$(dirname "$here")/build/setup
root=${OMBRY_WINE_ROOT:-}

# The Wine loader (32 or 64-bit) where the installed packages put it: Debian's
# old layout (/usr/lib/wine/wine, wine64), its layout from 10.0~repack-12 on
# (/usr/lib/<multiarch>/wine/wine), or a single loader on PATH (an ELF of that
# class; Debian's /usr/bin/wine is a script). Its server is beside it.
elf_class() { [ "$(head -c 4 "$1" 2>/dev/null)" = "$(printf '\177ELF')" ] && od -An -tu1 -j4 -N1 "$1" | tr -d ' '; }
wine_loader() {
  if [ "$1" = 32 ]; then
    set -- 1 "$root/usr/lib/wine/wine" "$root/usr/lib/i386-linux-gnu/wine/wine"
  else
    set -- 2 "$root/usr/lib/wine/wine64" "$root/usr/lib/x86_64-linux-gnu/wine/wine"
  fi
  class=$1 && shift
  for loader; do [ -x "$loader" ] && { echo "$loader"; return; }; done
  single=$(command -v wine || true)
  [ -z "$single" ] || [ "$(elf_class "$single")" != "$class" ] || echo "$single"
}

# The kernel's configuration is no guide (a hypervisor may refuse what it
# allows): two tiny static 32-bit programs that exit with 42 are run. They
# differ in one byte of the ELF header's padding, which the kernel ignores and
# binfmt_misc's usual entry for qemu-i386 requires to be zero: the padded one
# runs only natively. They are written to the build folder, where the
# project's programs run anyway (TMPDIR may be noexec), beside a copy of a
# native program that tells whether anything runs there at all.
write_elf() {  # padding byte (octal escape), file
  # ELF header: EXEC, 386, entry 0x08048054, one program header
  printf '\177ELF\001\001\001\000\000'"$1"'\000\000\000\000\000\000' >"$2"
  printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >>"$2"
  printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000' >>"$2"
  printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010' >>"$2"  # PT_LOAD at 0x08048000, r-x
  printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000' >>"$2"
  printf '\273\052\000\000\000\270\001\000\000\000\315\200' >>"$2"  # mov ebx, 42; mov eax, 1; int 0x80
  chmod +x "$2"
}
exits_42() { "$@" >/dev/null 2>&1 && return 1; [ $? -eq 42 ]; }

mode_32bit() {
  if [ -n "${OMBRY_32BIT:-}" ]; then echo "$OMBRY_32BIT"; return; fi
  probes=${OMBRY_PROBE_DIR:-$setup}
  # Where the probes cannot be written nothing can be told (mkdir or mktemp said why).
  if ! mkdir -p "$probes" || ! work=$(mktemp -d "$probes/detect-32bit.XXXXXX"); then
    echo "windows-arch.sh: cannot write its probe programs to $probes" >&2
    return 2
  fi
  cp "$(command -v sh)" "$work/native"
  write_elf '\000' "$work/plain"
  write_elf '\001' "$work/padded"
  if ! "$work/native" -c : >/dev/null 2>&1; then
    echo unknown
  elif exits_42 "$work/padded"; then
    echo native
  elif exits_42 "$work/plain"; then
    echo emulated
  else
    echo none
  fi
  rm -rf "$work"
}

runs_32bit_windows() {  # loader: runs a program of the 32-bit toolchain, in a prefix of its own
  case ${OMBRY_WOW64:-} in yes) return 0 ;; no) return 1 ;; esac
  mkdir -p "$setup"
  if [ ! -f "$setup/wow64-probe.exe" ]; then
    printf 'int main(void) { return 42; }\n' >"$setup/wow64-probe.c"
    i686-w64-mingw32-gcc-posix -O2 -o "$setup/wow64-probe.exe" "$setup/wow64-probe.c" >/dev/null 2>&1 || return 1
  fi
  status=1
  ! exits_42 timeout 300 "$here/../cmake/wine-run.sh" --wine "$1 win64" --prefix "$setup/wineprefix-wow64" \
    "$setup/wow64-probe.exe" || status=0
  "$here/../cmake/wine-run.sh" --wine "$1 win64" --prefix "$setup/wineprefix-wow64" --stop
  return $status
}

[ "${1:-}" != --32bit ] || { mode_32bit; exit; }

loader32=$(wine_loader 32)
loader64=$(wine_loader 64)
win32=""
case ${WINDOWS_ARCH:-} in
  win32 | win64)
    why="WINDOWS_ARCH=$WINDOWS_ARCH"
    if [ -n "$loader32" ]; then win32="$loader32 win32"; else win32="$loader64 win64"; fi ;;
  "")
    # A detection that fails is an error of its own, never taken for an answer.
    mode=$(mode_32bit) || {
      echo "windows-arch.sh: cannot tell whether 32-bit programs run here (above)" >&2
      exit 2
    }
    case $mode in
      native) why="32-bit programs run here" ;;
      emulated) why="32-bit programs run here only under emulation, far too slowly for the suite" ;;
      none) why="32-bit programs do not run here" ;;
      unknown) why="no program runs from the build folder, so whether 32-bit programs run is not known" ;;
      *) echo "windows-arch.sh: 32-bit mode '$mode' is none of native, emulated, none and unknown" >&2; exit 2 ;;
    esac
    if [ "$mode" = native ] && [ -n "$loader32" ]; then
      win32="$loader32 win32"
    elif [ -n "$loader64" ] && runs_32bit_windows "$loader64"; then
      win32="$loader64 win64"
      why="64-bit Wine runs 32-bit Windows programs itself$([ "$mode" = native ] || echo " ($why)")"
    elif [ "$mode" = native ] && [ -f "$setup/wine32-unavailable" ]; then
      why="$why, but $(cat "$setup/wine32-unavailable")"
    fi ;;
  *) echo "WINDOWS_ARCH must be win32 or win64, not '$WINDOWS_ARCH'" >&2; exit 2 ;;
esac

case ${WINDOWS_ARCH:-}:$win32 in
  win32:*) archs=win32; what="the Windows suite runs on the 32-bit DLL only" ;;
  win64:*) archs=win64; what="the Windows suite runs on the 64-bit build only" ;;
  :) archs=win64; what="the 32-bit DLL is checked without running it; the Windows suite runs on a 64-bit build of the same sources" ;;
  *) archs="win32 win64"
     what="the Windows suite runs on the 32-bit DLL under $([ "${win32#* }" = win32 ] && echo 32 || echo 64)-bit Wine, and again on a 64-bit build of the same sources under 64-bit Wine" ;;
esac
echo "WINDOWS_ARCHS := $archs"
echo "WINDOWS_WHY := $why: $what."
[ -z "$win32" ] || echo "WINE_win32 := $win32"
[ -z "$loader64" ] || echo "WINE_win64 := $loader64 win64"
