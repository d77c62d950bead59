#!/bin/sh
# Decides where this machine runs the Windows programs: which builds' suites
# run (win32, the 32-bit DLL itself; win64, a 64-bit build of the same
# sources), under which Wine, and why. Set-up (bootstrap.sh) asks once per
# command and keeps the answer in build/setup/windows.mk for the Makefile and
# cmake/wine-run.sh: WINDOWS_ARCHS (the builds whose suites run, the first one
# running demo, bench, window, screenshots and coverage), WINDOWS_WHY (the
# first line of make test), and WINE_win32, WINE_win64 (each build's Wine
# loader and the architecture of its prefixes). With --32bit it prints
# whether 32-bit Linux programs run here: yes or no.
#
# The 32-bit build runs under 32-bit Wine where 32-bit Linux programs run and
# that Wine is installed; or else under a 64-bit Wine that runs 32-bit Windows
# programs itself (new WoW64, in a 64-bit prefix), as a small 32-bit Windows
# program run under it tells; elsewhere only the 64-bit build runs.
# WINDOWS_ARCH=win32|win64 forces one. OMBRY_32BIT=yes|no tells instead of
# trying; OMBRY_WINE_ROOT is a stand-in file system root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
setup=$(dirname "$here")/build/setup
root=${OMBRY_WINE_ROOT:-}

# The Wine loader (32 or 64-bit) where Debian's packages put it: the old
# layout (/usr/lib/wine/wine, wine64), or the one from 10.0~repack-12 on
# (/usr/lib/<multiarch>/wine/wine). Its server is beside it.
wine_loader() {
  if [ "$1" = 32 ]; then
    set -- "$root/usr/lib/wine/wine" "$root/usr/lib/i386-linux-gnu/wine/wine"
  else
    set -- "$root/usr/lib/wine/wine64" "$root/usr/lib/x86_64-linux-gnu/wine/wine"
  fi
  for loader; do [ ! -x "$loader" ] || { echo "$loader"; return; }; done
}

exits_42() { "$@" >/dev/null 2>&1 && return 1; [ $? -eq 42 ]; }

# The kernel's configuration is no guide (a hypervisor may refuse what it
# allows): a tiny static 32-bit program that exits with 42 is run, from the
# build folder, where the project's programs run anyway (TMPDIR may be noexec).
runs_32bit() {
  if [ -n "${OMBRY_32BIT:-}" ]; then echo "$OMBRY_32BIT"; return; fi
  mkdir -p "$setup"
  probe=$(mktemp "$setup/probe-32bit.XXXXXX")
  # ELF header: EXEC, 386, entry 0x08048054, one program header
  {
    printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
    printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
    printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'
    # PT_LOAD of the whole file at 0x08048000, r-x
    printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
    printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000'
    printf '\273\052\000\000\000\270\001\000\000\000\315\200'  # mov ebx, 42; mov eax, 1; int 0x80
  } >"$probe"
  chmod +x "$probe"
  if exits_42 "$probe"; then echo yes; else echo no; fi
  rm -f "$probe"
}

runs_32bit_windows() {  # loader: runs a program of the 32-bit toolchain, in a prefix of its own
  mkdir -p "$setup"
  if [ ! -f "$setup/wow64-probe.exe" ]; then
    printf 'int main(void) { return 42; }\n' >"$setup/wow64-probe.c"
    i686-w64-mingw32-gcc-posix -O2 -o "$setup/wow64-probe.exe" "$setup/wow64-probe.c" \
      >/dev/null 2>&1 || return 1
  fi
  exits_42 timeout 300 "$here/../cmake/wine-run.sh" --wine "$1 win64" \
    --prefix "$setup/wineprefix-wow64" --alone "$setup/wow64-probe.exe"
}

[ "${1:-}" != --32bit ] || { runs_32bit; exit; }

loader32=$(wine_loader 32)
loader64=$(wine_loader 64)
win32=""
case ${WINDOWS_ARCH:-} in
  win32 | win64)
    why="WINDOWS_ARCH=$WINDOWS_ARCH"
    if [ -n "$loader32" ]; then win32="$loader32 win32"; else win32="$loader64 win64"; fi ;;
  "")
    # A probe that cannot run is an error of its own, never taken for an answer.
    runs=$(runs_32bit) || {
      echo "windows-arch.sh: cannot tell whether 32-bit programs run here (above)" >&2
      exit 2
    }
    why="32-bit programs $([ "$runs" = yes ] && echo run || echo "do not run") here"
    if [ "$runs" = yes ] && [ -n "$loader32" ]; then
      win32="$loader32 win32"
    elif [ -n "$loader64" ] && runs_32bit_windows "$loader64"; then
      win32="$loader64 win64"
      why="64-bit Wine runs 32-bit Windows programs itself$([ "$runs" = yes ] || echo " ($why)")"
    elif [ "$runs" = yes ] && [ -f "$setup/wine32-unavailable" ]; then
      why="$why, but $(cat "$setup/wine32-unavailable")"
    fi ;;
  *) echo "WINDOWS_ARCH must be win32 or win64, not '$WINDOWS_ARCH'" >&2; exit 2 ;;
esac

case ${WINDOWS_ARCH:-}:$win32 in
  win32:*) archs=win32; what="the Windows suite runs on the 32-bit DLL only" ;;
  win64:*) archs=win64; what="the Windows suite runs on the 64-bit build only" ;;
  :) archs=win64
     what="the 32-bit DLL is checked without running it; the Windows suite runs on a 64-bit"
     what="$what build of the same sources" ;;
  *) archs="win32 win64"
     bits=$([ "${win32#* }" = win32 ] && echo 32 || echo 64)
     what="the Windows suite runs on the 32-bit DLL under $bits-bit Wine, and again on a 64-bit"
     what="$what build of the same sources under 64-bit Wine" ;;
esac
echo "WINDOWS_ARCHS := $archs"
echo "WINDOWS_WHY := $why: $what."
[ -z "$win32" ] || echo "WINE_win32 := $win32"
[ -z "$loader64" ] || echo "WINE_win64 := $loader64 win64"
