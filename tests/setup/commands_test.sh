#!/usr/bin/env bash
# The Makefile's commands as a user meets them, in trees kept where people
# keep them: the project's Makefile, scripts/ and cmake/, copied into each,
# drive stand-ins: cmake and ctest, Wine in a stand-in file system
# (OMBRY_WINE_ROOT), set-up (its groups held to the real one's, and deciding
# where the Windows programs run as the real one ends) and the window test.
# Nothing is built (but in the row marked real) and nothing needs Wine.
#
#   row | tree | facts | command | exit | output
#
#   facts   native | none | detect (the real probes): how 32-bit programs run;
#           new, new64 (without 32-bit Wine): Wine in the new layout; single:
#           only a 64-bit ELF named wine on PATH; wow64:
#           its 64-bit Wine runs 32-bit Windows programs; other-user (`id`);
#           nobody-build, deep-nobody: build/, or an entry in it, is nobody's
#           (as root); no-probes, nothing-runs, noexec-tmpdir (as root): the
#           probes cannot be written, no program runs from build/, TMPDIR is
#           noexec; display; tmpdir; twice: a second command while the first
#           runs its program; again: one after the first ended; build-fails,
#           native-fails, program-fails; noted: 32-bit Wine could not be
#           installed before; prefix32: build/win32's prefix is a 32-bit one;
#           real: the real cmake builds the DLL
#   output  patterns for rows.sh's expect
#
# Whatever the row: nothing is made beside the tree; every Wine prefix lies in
# its build folder; a successful command took the tree's lock; after make
# test no Wine server is left running.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/rows.sh"
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/commands-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

bin=$work/bin
mkdir -p "$bin" "$work/other-user"
cat >"$bin/cmake" <<'EOF'
#!/bin/sh
echo "cmake $*" >>"$FAKE/calls"
[ "$1" != --build ] || [ -z "${FAKE_BUILD_FAILS:-}" ] || { echo "stand-in: the build fails"; exit 1; }
[ "$1" != --build ] || mkdir -p "build/$3/bin"
EOF
cat >"$bin/ctest" <<'EOF'
#!/bin/sh
echo "ctest $*" >>"$FAKE/calls"
[ "$2" != "${FAKE_CTEST_FAILS:-}" ] || { echo "stand-in: a test of $2 fails"; exit 8; }
EOF
printf '#!/bin/sh\nwhile [ "$1" != -o ]; do shift; done\ntouch "$2"\n' >"$bin/i686-w64-mingw32-gcc-posix"
printf '#!/bin/sh\ncase $1 in -u) echo 4242 ;; -un) echo bob ;; *) echo "uid=4242(bob)" ;; esac\n' \
  >"$work/other-user/id"
# A single Wine loader on PATH (built for new WoW64): a 64-bit ELF's header.
mkdir -p "$work/single"
printf '\177ELF\002\001\001' >"$work/single/wine"
# A shell that cannot run, as no program can from a folder mounted noexec.
mkdir -p "$work/nothing-runs"
printf '#!/nonexistent/interpreter\n' >"$work/nothing-runs/sh"
# A loader makes the prefix as Wine does, runs one program at a time in a tree,
# and the WoW64 probe where the row says so.
cat >"$work/loader" <<'EOF'
#!/bin/sh
# Debian 13's Wine aborts whenever TMPDIR is set.
[ -z "${TMPDIR+set}" ] || { echo "free(): invalid pointer"; exit 134; }
loader=${0#"$OMBRY_WINE_ROOT"}
echo "$WINEPREFIX" >>"$FAKE/prefixes"
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg"; then
  echo "stand-in: $WINEPREFIX is a prefix of another architecture than $WINEARCH"; exit 1
fi
case $1 in
  wineboot) mkdir -p "$WINEPREFIX" && echo "#arch=$WINEARCH" >"$WINEPREFIX/system.reg"; exit ;;
  *wow64-probe.exe) case $loader in *64*) [ -z "$FAKE_WOW64" ] || exit 42 ;; esac; exit 1 ;;
esac
mkdir "$FAKE/running" 2>/dev/null || { echo "stand-in: two programs at once in one tree"; exit 99; }
sleep "${FAKE_RUN_SECONDS:-0}"
rmdir "$FAKE/running"
echo "ran $loader $WINEARCH $*"
[ -z "${FAKE_PROGRAM_FAILS:-}" ] || { echo "stand-in: the program failed"; exit 3; }
EOF
# A server started with -p lingers, as Wine's does, with whatever it inherited.
cat >"$work/server" <<'EOF'
#!/bin/sh
[ -z "${TMPDIR+set}" ] || { echo "free(): invalid pointer"; exit 134; }
case $1 in
  -p*) [ -f "$WINEPREFIX.server" ] && kill -0 "$(cat "$WINEPREFIX.server")" 2>/dev/null ||
       { sleep 60 & echo $! >"$WINEPREFIX.server"; } ;;
  -k) kill "$(cat "$WINEPREFIX.server" 2>/dev/null)" 2>/dev/null; rm -f "$WINEPREFIX.server" ;;
esac
EOF
for layout in old:usr/lib/wine/wine:usr/lib/wine/wine64 new:usr/lib/i386-linux-gnu/wine/wine:usr/lib/x86_64-linux-gnu/wine/wine \
              new64::usr/lib/x86_64-linux-gnu/wine/wine; do
  IFS=: read -r name loader32 loader64 <<<"$layout"
  for loader in $loader32 $loader64; do
    mkdir -p "$work/$name/$(dirname "$loader")"
    cp "$work/loader" "$work/$name/$loader"
    cp "$work/server" "$work/$name/$(dirname "$loader")/wineserver"
  done
done
chmod -R +x "$work/single" "$bin" "$work/other-user" "$work/nothing-runs" "$work/old" "$work/new" "$work/new64"

make_tree() {  # folder
  mkdir -p "$1/tests/gui"
  if [[ " $facts " == *" real "* ]]; then
    (cd "$root" && cp -R CMakeLists.txt CMakePresets.json LICENSE bench cmake dist fuzz src tools tests "$1/")
  fi
  cp -R "$root/Makefile" "$root/scripts" "$root/cmake" "$1/"
  mv "$1/scripts/bootstrap.sh" "$1/scripts/real-bootstrap.sh"
  cat >"$1/scripts/bootstrap.sh" <<'EOF'
#!/bin/sh
echo "bootstrap $*" >>"$FAKE/calls"
for group; do "$(dirname "$0")/real-bootstrap.sh" --packages "$group" >/dev/null || exit 2; done
case " $* " in *" wine"*) mkdir -p build/setup && "$(dirname "$0")/windows-arch.sh" >build/setup/windows.mk ;; esac
EOF
  printf '#!/bin/sh\nwhile [ $# -gt 0 ]; do [ "$1" != --prefix ] || { mkdir -p "$2"; echo "$2" >>"$FAKE/prefixes"; }; shift; done\n' \
    >"$1/tests/gui/gui_test.sh"
  chmod +x "$1/scripts/bootstrap.sh" "$1/tests/gui/gui_test.sh"
}

rows=$(cat <<'EOF'
a space and Japanese in the path: the demo|ユーザー 作業/ombry|none|make demo|0|^ran /usr/lib/wine/wine64 win64 build/win64/bin/host-sim\.exe --data samples/data$;!No such file
a space and Japanese in the path: 32-bit mode told by probes in the tree|ユーザー 作業/ombry|detect|make demo|0|^ran /usr/lib/wine/wine6?4? win(32|64) build/win(32|64)/bin/host-sim\.exe --data samples/data$;!cannot
a space and Japanese in the path: the tests under 32-bit Wine, and the 64-bit build's|ユーザー 作業/ombry|native|make test|0|~^32-bit programs run here: the Windows suite runs on the 32-bit DLL under 32-bit Wine, and again on a 64-bit build;The win32 build: its Windows suite;The win64 build: its Windows suite
an apostrophe in the path: the window|O'Brien の作業/ombry|none display|make window|0|^ran /usr/lib/wine/wine64 win64 host-window\.exe --data .*/O'Brien の作業/ombry/samples/data$
an apostrophe in the path: the screenshots|it's mine/ombry|native|make screenshots|0|!rror
an ampersand in the path: the demo|R&D/ombry|native|make demo|0|^ran /usr/lib/wine/wine win32 build/win32/bin/host-sim\.exe
a dollar sign and a backquote in the path: the tests|$HOME `x`/ombry|none|make test|0|The win64 build: its Windows suite;!No such file
a quote, an ampersand and a dollar sign in the path: the release, built for real|R&D/Tom's $work/ombry|none real|make dist|0|^make-dist: the files are dated 2026-12-10 13:58:24 UTC, by SOURCE_DATE_EPOCH$;OmbryTovanal-[0-9.]+\.zip$
make -j4 passes its job server on|plain/ombry|native|make -j4 test|0|!jobserver;!warning
TMPDIR set, as some users have it: Wine runs, and stops, all the same|plain/ombry|none tmpdir|make test|0|The win64 build;!invalid pointer
two commands at once: the second waits its turn|plain/ombry|none twice|make demo|0|^make: another command is running in this tree. this one waits for it to end$;^ran .*host-sim\.exe
a command after one whose Wine server lingers: it does not wait|plain/ombry|none again|make demo|0|!waits;^ran .*host-sim\.exe
a build folder of another user's: said first, with what to do|plain/ombry|none other-user|make demo|2|~^Makefile:[0-9]+: \*\*\* build/ belongs to [^ ]+, and bob cannot use it: remove the build folder \(sudo rm -rf build\), or run the command as [^ ]+\.  Stop\.\n;!ran
an entry deep in the build folder of another user's: named first, with its owner|plain/ombry|none deep-nobody|make demo|2|~^Makefile:[0-9]+: \*\*\* build/win64/wineprefix/ belongs to nobody, not to root: run the command as nobody;!ran
a build folder of another user's, the command run as root: said first|plain/ombry|none nobody-build|make demo|2|~^Makefile:[0-9]+: \*\*\* build/ belongs to nobody, not to root: run the command as nobody, or remove the build folder first \(rm -rf build\)\.  Stop\.\n;!ran
a build that fails: the command fails|plain/ombry|none build-fails|make demo|2|^stand-in: the build fails$;!ran
a native test that fails: make test fails, though the Windows suites pass|plain/ombry|native native-fails|make test|2|^stand-in: a test of native fails$;The win64 build: its Windows suite
a Windows program that fails: its output shown, and the command fails|plain/ombry|none program-fails|make demo|2|^stand-in: the program failed$
a release that fails: the command fails|plain/ombry|none|make dist|2|^make-dist: copying the DLL failed
probes in the tree, whatever TMPDIR says (a folder mounted noexec)|plain/ombry|detect noexec-tmpdir|make demo|0|^ran /usr/lib/wine/wine6?4? win(32|64) build/win(32|64)/bin/host-sim\.exe;!not known
a build folder from which no program runs: not known, and the 64-bit build|plain/ombry|detect nothing-runs|make demo|0|^no program runs from the build folder, so whether 32-bit programs run is not known: ;^ran /usr/lib/wine/wine64 win64 build/win64/bin/host-sim\.exe
a tree that cannot be told whether 32-bit programs run|plain/ombry|no-probes|make demo|2|^windows-arch\.sh: cannot write its probe programs to /dev/null/probes$;^windows-arch\.sh: cannot tell whether 32-bit programs run here;!do not run here;!not set;!ran
32-bit Wine not installable, where 32-bit programs do not run: the reason is that|plain/ombry|none noted|make test|0|^32-bit programs do not run here: the 32-bit DLL is checked;!wine32
Wine's new layout, its 64-bit Wine running 32-bit programs: the 32-bit DLL under it|plain/ombry|native new64 wow64|make test|0|^64-bit Wine runs 32-bit Windows programs itself: the Windows suite runs on the 32-bit DLL under 64-bit Wine, and again on a 64-bit build
Wine's new layout, where 32-bit Linux programs do not run: the 32-bit DLL all the same|plain/ombry|none new64 wow64|make demo|0|^ran /usr/lib/x86_64-linux-gnu/wine/wine win64 build/win32/bin/host-sim\.exe
Wine's new layout, its 64-bit Wine running no 32-bit programs: the 64-bit build|plain/ombry|none new64|make demo|0|^32-bit programs do not run here: ;^ran /usr/lib/x86_64-linux-gnu/wine/wine win64 build/win64/bin/host-sim\.exe
a Windows program run before set-up chose a Wine: said, and not run|plain/ombry|none|cmake/wine-run.sh --arch win32 --prefix build/win32/wineprefix host-sim.exe|2|^wine-run\.sh: no Wine for win32 in .*windows\.mk; make test chooses one$;!ran
a single Wine loader on PATH: the 64-bit Wine|plain/ombry|none single|scripts/windows-arch.sh|0|^WINE_win64 := .*/single/wine win64$;!WINE_win32
a prefix that 32-bit Wine made, then a WoW64 Wine: the prefix made again|plain/ombry|native new64 wow64 prefix32|make demo|0|^ran /usr/lib/x86_64-linux-gnu/wine/wine win64 build/win32/bin/host-sim\.exe
Wine's new layout, 32-bit Wine installed: the 32-bit DLL under it|plain/ombry|native new|make demo|0|^ran /usr/lib/i386-linux-gnu/wine/wine win32 build/win32/bin/host-sim\.exe
EOF
)

commands_row() {
  local n=$1 name where facts command want_exit outputs
  IFS='|' read -r name where facts command want_exit outputs <<<"$2"
  local base=$work/row-$n fake=$work/row-$n.fake layout=old
  local tree=$base/$where
  mkdir -p "$fake" "$base"
  make_tree "$tree"
  # A make of its own, whatever make runs this test.
  local env=(-u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u WINDOWS_ARCH PATH="$bin:$PATH" FAKE="$fake" FAKE_WOW64=
             SOURCE_DATE_EPOCH=1796911105) times=1 after=0 fact
  for fact in $facts; do
    case $fact in
      native | none) env+=(OMBRY_32BIT="$fact") ;;
      detect) env+=(OMBRY_32BIT=) ;;
      new | new64) layout=$fact ;;
      single) layout=none; env+=(PATH="$work/single:$bin:$PATH" OMBRY_WOW64=no) ;;
      wow64) env+=(FAKE_WOW64=1) ;;
      other-user) mkdir -p "$tree/build"; env+=(PATH="$work/other-user:$bin:$PATH") ;;
      nothing-runs) env+=(PATH="$work/nothing-runs:$bin:$PATH") ;;
      noexec-tmpdir)
        [ "$(id -u)" -eq 0 ] && mkdir -p "$fake/noexec" && mount -t tmpfs -o noexec,size=1m none "$fake/noexec" ||
          { echo "ok   $name (skipped: no noexec folder can be mounted)"; return; }
        env+=(TMPDIR="$fake/noexec") ;;
      no-probes) env+=(OMBRY_32BIT= OMBRY_PROBE_DIR=/dev/null/probes) ;;
      display) env+=(DISPLAY=:99) ;;
      tmpdir) env+=(TMPDIR="$fake") ;;
      twice) times=2; env+=(FAKE_RUN_SECONDS=2) ;;
      again) times=2; after=1 ;;
      build-fails) env+=(FAKE_BUILD_FAILS=1) ;;
      native-fails) env+=(FAKE_CTEST_FAILS=native) ;;
      program-fails) env+=(FAKE_PROGRAM_FAILS=1) ;;
      noted) mkdir -p "$tree/build/setup"; echo "wine32:i386 cannot be installed" >"$tree/build/setup/wine32-unavailable" ;;
      real) env+=(PATH="$PATH") ;;
      prefix32) mkdir -p "$tree/build/win32/wineprefix"; echo "#arch=win32" >"$tree/build/win32/wineprefix/system.reg" ;;
      nobody-build | deep-nobody)
        # Only root can give a folder to another user.
        [ "$(id -u)" -eq 0 ] || { echo "ok   $name (skipped: not run as root)"; return; }
        mkdir -p "$tree/build/win64/wineprefix"
        if [ "$fact" = nobody-build ]; then chown -R nobody "$tree/build"; else chown nobody "$tree/build/win64/wineprefix"; fi ;;
    esac
  done
  env+=(OMBRY_WINE_ROOT="$work/$layout")
  local i status out limit=30
  [[ " $facts " != *" real "* ]] || limit=600
  for i in $(seq "$times"); do
    [ "$i" = 1 ] || [ "$after" = 0 ] || wait
    [ "$i" = 1 ] || [ "$after" = 1 ] || for _ in $(seq 100); do [ -d "$fake/running" ] && break; sleep 0.1; done
    (cd "$tree"; status=0; timeout "$limit" env "${env[@]}" $command >"$fake/out-$i" 2>&1 || status=$?; echo $status >"$fake/status-$i") &
  done
  wait
  out=$(cat "$fake"/out-*)
  problems=()
  for i in $(seq "$times"); do
    status=$(cat "$fake/status-$i")
    [ "$status" = "$want_exit" ] || problems+=("exit $status, expected $want_exit")
  done
  expect "$out" "$outputs"
  if [ "$facts" = detect ] && [ -x /lib/ld-linux.so.2 ]; then
    # The 32-bit loader, where it is installed, tells what the probes must find.
    arch=win64
    ! /lib/ld-linux.so.2 --version >/dev/null 2>&1 || arch=win32
    grep -q "^ran .* build/$arch/bin/" <<<"$out" || problems+=("not run in build/$arch, as /lib/ld-linux.so.2 tells")
    ! ls "$tree/build/setup" | grep -q detect-32bit || problems+=("the probes of 32-bit mode were left behind")
  fi
  [ "$want_exit" != 0 ] || [[ $command != make* ]] || [ -e "$tree/build/.lock" ] || problems+=("no lock in the tree's build folder")
  # Nothing beside the tree, at any level of its path below the row's folder.
  local folder=$base part beside
  IFS=/ read -ra parts <<<"$where"
  for part in "${parts[@]}"; do
    beside=$(ls -A "$folder")
    [ "$beside" = "$part" ] || problems+=("beside the tree in $folder: $(tr '\n' ' ' <<<"$beside")")
    folder=$folder/$part
  done
  local outside
  outside=$(grep -vF "$tree/build/" "$fake/prefixes" 2>/dev/null || true)
  [ -z "$outside" ] || problems+=("a Wine prefix outside the build folder: $outside")
  local server
  for server in $(find "$tree/build" -name '*.server' -exec cat {} + 2>/dev/null); do
    if kill "$server" 2>/dev/null && [[ $command == *test ]]; then
      problems+=("a Wine server left running after make test")
    fi
  done
  ! mountpoint -q "$fake/noexec" || umount "$fake/noexec"
  report "$name" "$out" "$fake/calls"
}

run_rows commands_row "$rows"
