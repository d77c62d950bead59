#!/usr/bin/env bash
# The Makefile's commands in trees kept where people keep them: a folder with
# a space, Japanese or an apostrophe in its name, a build folder of another
# user's, two commands at once, make -j. The Makefile and the scripts it runs
# are the project's own, copied into each tree; what they drive is a
# stand-in: cmake and ctest on PATH, Wine's loader and server (WINE_LOADER,
# WINESERVER, behind the real cmake/wine-run.sh), and the tree's set-up and
# window test. Nothing is built and nothing needs Wine.
#
#   row | tree | facts | command | exit | output
#
#   tree      the tree's folder, below a folder of its own for the row
#   facts     native | none (how 32-bit programs run: OMBRY_32BIT), other-user
#             (`id` names another user, uid 4242), no-probes (the probes of
#             detect-32bit.sh cannot be written), display (DISPLAY is set),
#             twice (the command started twice at once), build (build/ made
#             by this user before the command)
#   output    grep -E patterns for the output, ';'-separated; "!PATTERN" must
#             not match
#
# Whatever the row, nothing is made beside the tree, and every Wine prefix
# the loader or the window test is given lies in the tree's build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/rows.sh"
root=$here/../..
work=$(mktemp -d "${TMPDIR:-/tmp}/commands-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- Stand-ins -----------------------------------------------------------------
bin=$work/bin
mkdir -p "$bin"
# A build makes its folder's bin/, where the programs would be.
cat >"$bin/cmake" <<'EOF'
#!/bin/sh
echo "cmake $*" >>"$FAKE/calls"
[ "$1" != --build ] || [ -z "${FAKE_BUILD_FAILS:-}" ] || { echo "stand-in: the build fails"; exit 1; }
[ "$1" != --build ] || [ "$2" != --preset ] || mkdir -p "build/$3/bin"
EOF
printf '#!/bin/sh\necho "ctest $*" >>"$FAKE/calls"\n' >"$bin/ctest"
printf '#!/bin/sh\necho "wineserver $*" >>"$FAKE/calls"\n' >"$bin/wineserver"
other_user=$work/other-user
mkdir -p "$other_user"
cat >"$other_user/id" <<'EOF'
#!/bin/sh
case $1 in -u) echo 4242 ;; -un) echo bob ;; *) echo "uid=4242(bob)" ;; esac
EOF
chmod +x "$other_user/id"
# Wine's loader makes the prefix as Wine does, and runs one program at a time
# in a tree: a second one while another runs is a fault of the commands.
cat >"$bin/wine" <<'EOF'
#!/bin/sh
# Debian 13's Wine aborts whenever TMPDIR is set.
[ -z "${TMPDIR+set}" ] || { echo "free(): invalid pointer"; exit 134; }
echo "$WINEPREFIX" >>"$FAKE/prefixes"
if [ "$1" = wineboot ]; then
  mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg"
  exit 0
fi
mkdir "$FAKE/running" 2>/dev/null || { echo "stand-in: two programs at once in one tree"; exit 99; }
sleep "${FAKE_RUN_SECONDS:-0}"
rmdir "$FAKE/running"
echo "ran $*"
EOF
chmod +x "$bin"/*

# A tree: the project's Makefile, scripts and Wine wrapper; set-up and the
# window test stand-ins that record what they are given (the window test
# makes its prefix, as the real one does).
make_tree() {  # folder
  mkdir -p "$1/tests/gui"
  cp -R "$root/Makefile" "$root/scripts" "$root/cmake" "$1/"
  printf '#!/bin/sh\necho "bootstrap $*" >>"$FAKE/calls"\n' >"$1/scripts/bootstrap.sh"
  cat >"$1/tests/gui/gui_test.sh" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) mkdir -p "$2"; echo "$2" >>"$FAKE/prefixes"; shift 2 ;;
    *) shift ;;
  esac
done
EOF
  chmod +x "$1/scripts/bootstrap.sh" "$1/tests/gui/gui_test.sh"
}

# --- Rows ----------------------------------------------------------------------
rows=$(cat <<'EOF'
a space and Japanese in the path: the demo|ユーザー 作業/ombry|none|make demo|0|^ran build/windows-x64/bin/host-sim\.exe --data samples/data$;!No such file
a space and Japanese in the path: 32-bit mode told by probes in the tree|ユーザー 作業/ombry|detect|make demo|0|^ran build/windows(-x64)?/bin/host-sim\.exe --data samples/data$;!cannot
a space and Japanese in the path: the tests on both architectures|ユーザー 作業/ombry|native|make test|0|^32-bit programs run here: the Windows suite runs on the 32-bit DLL
an apostrophe in the path: the window|O'Brien の作業/ombry|none display|make window|0|^ran host-window\.exe --data .*/O'Brien の作業/ombry/samples/data$
an apostrophe in the path: the screenshots|O'Brien の作業/ombry|native|make screenshots|0|!rror
make -j4 passes its job server on|plain/ombry|native|make -j4 test|0|!jobserver;!warning
TMPDIR set, as some users have it: Wine runs all the same|plain/ombry|none tmpdir|make demo|0|^ran build/windows-x64/bin/host-sim\.exe;!invalid pointer
two commands at once: the second waits its turn|plain/ombry|none twice|make demo|0|^make: another command is running in this tree. this one waits for it to end$;^ran build/windows-x64/bin/host-sim\.exe
a build folder of another user's: said first, with what to do|plain/ombry|none other-user build|make demo|2|^Makefile:[0-9]+: \*\*\* build/ belongs to [^ ]+, and bob cannot use it: remove the build folder \(sudo rm -rf build\), or run the command as [^ ]+\.  [^ ]+\.$;!ran
a note that 32-bit Wine could not be installed, where 32-bit programs do not run|plain/ombry|none noted|make test|0|^32-bit programs do not run here: the 32-bit DLL is checked;!wine32
a build folder of another user's, the command run as root: said first|plain/ombry|none nobody-build|make demo|2|^Makefile:[0-9]+: \*\*\* build/ belongs to nobody, not to root: run the command as nobody, or remove the build folder first \(rm -rf build\)\.  [^ ]+\.$;!ran
a build that fails: the command fails|plain/ombry|none build-fails|make demo|2|^stand-in: the build fails$;!ran
a tree that cannot be told whether 32-bit programs run|plain/ombry|no-probes|make demo|2|^detect-32bit\.sh: cannot write its probe programs to /dev/null/probes$;^windows-arch\.sh: cannot tell whether 32-bit programs run here;!do not run here;!none of native;!not set;!ran
EOF
)

failures=0 skipped=0
n=0
while IFS='|' read -r name where facts command want_exit outputs; do
  n=$((n + 1))
  base=$work/row-$n
  tree=$base/$where
  fake=$base.fake
  mkdir -p "$fake"
  make_tree "$tree"
  # A make of its own, whatever make runs this test.
  env=(-u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$bin:$PATH" FAKE="$fake" WINE_LOADER="$bin/wine"
       WINESERVER="$bin/wineserver")
  times=1
  for fact in $facts; do
    case $fact in
      native | none) env+=(OMBRY_32BIT="$fact") ;;
      other-user) env+=(PATH="$other_user:$bin:$PATH") ;;
      detect) env+=(OMBRY_32BIT=) ;;
      tmpdir) env+=(TMPDIR="$fake") ;;
      no-probes) env+=(OMBRY_32BIT= OMBRY_PROBE_DIR=/dev/null/probes) ;;
      display) env+=(DISPLAY=:99) ;;
      twice) times=2; env+=(FAKE_RUN_SECONDS=2) ;;
      build) mkdir -p "$tree/build" ;;
      build-fails) env+=(FAKE_BUILD_FAILS=1) ;;
      nobody-build)
        # Only root can give a folder to another user.
        if [ "$(id -u)" -ne 0 ]; then echo "skip $name: not run as root"; skipped=$((skipped + 1)); continue 2; fi
        mkdir -p "$tree/build" && chown nobody "$tree/build" ;;
      noted) mkdir -p "$tree/build/setup"; echo "wine32:i386 was not installed" >"$tree/build/setup/wine32-unavailable" ;;
    esac
  done
  # A second command starts while the first runs its program.
  for i in $(seq "$times"); do
    if [ "$i" -gt 1 ]; then
      for _ in $(seq 100); do [ -d "$fake/running" ] && break; sleep 0.1; done
    fi
    (cd "$tree"; status=0; env "${env[@]}" $command >"$fake/out-$i" 2>&1 || status=$?; echo $status >"$fake/status-$i") &
  done
  wait
  out=$(cat "$fake"/out-*)
  problems=()
  for i in $(seq "$times"); do
    status=$(cat "$fake/status-$i")
    [ "$status" = "$want_exit" ] || problems+=("exit $status, expected $want_exit")
  done
  check_output "$out" "$outputs"
  if [[ " $facts " == *" detect "* ]]; then
    [ -d "$tree/build/setup" ] || problems+=("the probes of 32-bit mode were not written in the tree's build folder")
    ! ls "$tree/build/setup" | grep -q detect-32bit || problems+=("the probes of 32-bit mode were left behind")
    # The 32-bit loader, where it is installed, tells what the probes must find.
    if [ -x /lib/ld-linux.so.2 ]; then
      if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then arch_dir=windows; else arch_dir=windows-x64; fi
      grep -q "^ran build/$arch_dir/bin/" <<<"$out" ||
        problems+=("the demo did not run in build/$arch_dir, as /lib/ld-linux.so.2 tells it must")
    fi
  fi
  # One command at a time, by a lock in the tree's own build folder.
  [ "$want_exit" != 0 ] || [ -e "$tree/build/.lock" ] || problems+=("no lock in the tree's build folder")
  # Nothing beside the tree, at any level of its path below the row's folder.
  folder=$base
  IFS=/ read -ra parts <<<"$where"
  for part in "${parts[@]}"; do
    beside=$(ls -A "$folder")
    [ "$beside" = "$part" ] || problems+=("beside the tree in $folder: $(tr '\n' ' ' <<<"$beside")")
    folder=$folder/$part
  done
  while IFS= read -r prefix; do
    [[ $prefix == "$tree/build/"* ]] || problems+=("a Wine prefix outside the build folder: '$prefix'")
  done < <(cat "$fake/prefixes" 2>/dev/null || true)
  report "$name" "$out" "$fake/calls" || failures=$((failures + 1))
done <<<"$rows"

echo "$((n - failures - skipped)) of $n rows passed, $skipped skipped"
[ "$failures" -eq 0 ]
