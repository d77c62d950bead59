#!/bin/sh
# Runs one Windows program under Wine the way the tests need it: code page 932,
# a private prefix in the build folder, no prompts, no debug chatter.
#
#   wine-run.sh --arch win32|win64 --prefix DIR [--alone] PROGRAM.exe [ARGS...]
#   wine-run.sh --arch win32|win64 --prefix DIR --init | --stop
#
# --arch takes the Wine that set-up chose for that build (build/setup/
# windows.mk); --wine "LOADER WINEARCH" names one. --init sets the prefix up
# and starts a server that outlives each program (CTest's fixture, before the
# suite); --stop ends the prefix's server and all its programs (after it);
# --alone stops them after the program (a command's one program: nothing is
# left running). Wine's servers are started detached from our streams: one
# that inherits a pipe someone waits on (CTest, a CI log) keeps it open, and
# the waiter hangs.
set -eu
decision=$(dirname "$0")/../build/setup/windows.mk
wine="" init="" stop="" alone=""
while [ $# -gt 0 ]; do
  case $1 in
    --arch) wine=$(sed -n "s/^WINE_$2 := //p" "$decision" 2>/dev/null) || true
            [ -n "$wine" ] || {
              echo "wine-run.sh: no Wine for $2 in $decision; make test chooses one" >&2; exit 2; }
            shift 2 ;;
    --wine) wine=$2; shift 2 ;;
    --prefix) WINEPREFIX=$(realpath -m "$2"); shift 2 ;;  # Wine takes an absolute one only
    --init) init=1; shift ;;
    --stop) stop=1; shift ;;
    --alone) alone=1; shift ;;
    *) break ;;
  esac
done
loader=${wine% *}
server=$(dirname "$loader")/wineserver
export WINEPREFIX WINEARCH="${wine#* }" WINESERVER="$server" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=ja_JP.UTF-8
# Debian 13's Wine aborts ("free(): invalid pointer") whenever TMPDIR is set,
# even to /tmp; without it, Wine keeps its server's folder in /tmp.
unset TMPDIR
if [ -n "$stop" ]; then
  [ ! -x "$server" ] || "$server" -k 2>/dev/null || true
  exit 0
fi
[ -x "$loader" ] || {
  echo "wine-run.sh: no Wine loader '$loader'; scripts/bootstrap.sh installs Wine" >&2; exit 127; }
# Wine wants a private runtime folder of the user's, and says so on every
# start where there is none (a root shell, a chroot, CI): one beside the prefix.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR="$WINEPREFIX.runtime"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
  # One program at a time sets the prefix up; nothing started here keeps the
  # lock's descriptor (9). A prefix of the other architecture (the build's
  # Wine changed) is made again.
  flock 9
  if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg"
  then
    "$server" -k 2>/dev/null 9>&- || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # (A 64-bit Wine without 32-bit support fails its prefix's 32-bit half at once.)
    setsid "$loader" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    # Menus and title bars, which new WoW64 prefixes draw in Tahoma, take its
    # Japanese from IPA Gothic, as a Japanese Windows takes it from MS UI Gothic.
    links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    setsid "$loader" reg add "$links" /v Tahoma /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic' /f \
      </dev/null >/dev/null 2>&1 9>&- || true
    setsid "$server" -w </dev/null >/dev/null 2>&1 9>&- || true
  fi
  # For the suite, one server alive between its programs (five minutes after
  # the last, should its end never come); a no-op when one is running.
  [ -z "$init" ] || setsid "$server" -p300 </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$WINEPREFIX.lock"
[ -z "$init" ] || exit 0

# The program writes to a file, copied out afterwards: Wine's service processes
# (explorer, services), started from the first program that needs them,
# inherit its output, and a reader of a pipe would wait until they end; and on
# a terminal Wine would redraw the output with escape sequences.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
"$loader" "$@" >"$out" 2>&1 || status=$?
cat "$out"
[ -z "$alone" ] || "$server" -k 2>/dev/null || true
exit "$status"
