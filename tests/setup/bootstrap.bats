#!/usr/bin/env bats
# Set-up (scripts/bootstrap.sh, with the real windows-arch.sh and wine-run.sh)
# where no machine here can be made to stand (the system test runs it on real
# ones): dpkg's lock held by another process, indexes that cannot be reached,
# a 32-bit Wine that cannot be installed, a user without root. apt-get, dpkg,
# dpkg-query, id, locale, sleep and the 32-bit compiler are stand-ins first
# on PATH; Wine is what apt-get puts in a stand-in file system
# (OMBRY_WINE_ROOT), whose 64-bit Wine runs no 32-bit Windows program. Nothing
# is installed, and no network is used.

stand_in() {  # name, then its script's lines
  local name=$1
  shift
  printf '%s\n' '#!/usr/bin/env bash' "$@" >"$BATS_TEST_TMPDIR/bin/$name"
  chmod +x "$BATS_TEST_TMPDIR/bin/$name"
}

setup() {
  project=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
  export FAKE=$BATS_TEST_TMPDIR OMBRY_WINE_ROOT=$BATS_TEST_TMPDIR/root OMBRY_32BIT=yes FAKE_UID=0
  unset WINDOWS_ARCH DEBIAN_FRONTEND  # as the user may have set them for make test
  tree=$FAKE/tree
  mkdir -p "$tree/scripts" "$tree/cmake" "$FAKE/bin"
  cp "$project/scripts/bootstrap.sh" "$project/scripts/windows-arch.sh" "$tree/scripts/"
  cp "$project/cmake/wine-run.sh" "$tree/cmake/"
  # Every package of every group is installed but those a test takes away.
  for group in dll wine win64 tests gui fonts lint coverage bench fuzz system; do
    "$project/scripts/bootstrap.sh" --packages "$group"
  done | tr ' ' '\n' >"$FAKE/installed"
  : >"$FAKE/archs"
  stand_in apt-get 'echo "apt-get $*" >>"$FAKE/calls"' \
    'for option in DPkg::Lock::Timeout=300 Acquire::Retries=3; do' \
    '  [[ " $* " == *" -o $option "* ]] || { echo "stand-in: no -o $option"; exit 99; }; done' \
    'if [[ " $* " == *" update "* ]]; then' \
    '  left=$(cat "$FAKE/update-fails" 2>/dev/null || echo 0)' \
    '  [ "$left" = always ] || [ "$left" -gt 0 ] || exit 0' \
    '  [ "$left" = always ] || echo $((left - 1)) >"$FAKE/update-fails"' \
    '  echo "E: Failed to fetch http://deb.debian.org/debian/dists/sid/InRelease"' \
    '  echo "  Could not resolve deb.debian.org"' \
    '  exit 100; fi' \
    '[[ " $* " == *" --no-remove "* ]] || { echo "stand-in: it may remove packages"; exit 99; }' \
    '[ "$DEBIAN_FRONTEND" = noninteractive ] || { echo "stand-in: it may ask"; exit 99; }' \
    '[ ! -f "$FAKE/lock" ] || cat "$FAKE/lock"' \
    'for p in ${*#*--no-remove }; do' \
    '  [[ $p != *:i386 ]] || grep -qx i386 "$FAKE/archs" ||' \
    '    { echo "E: Unable to locate $p"; exit 100; }' \
    '  grep -qx "$p" "$FAKE/broken" 2>/dev/null || continue' \
    '  [ ! -f "$FAKE/partial" ] || echo libc6:i386 >>"$FAKE/installed"' \
    '  echo "E: Unable to correct problems, you have held broken packages."; exit 100; done' \
    'printf "%s\n" ${*#*--no-remove } >>"$FAKE/installed"' \
    '[[ " $* " != *" wine32:i386 "* ]] || lay_wine usr/lib/wine/wine'
  stand_in lay_wine 'mkdir -p "$OMBRY_WINE_ROOT/${1%/*}"' \
    'printf "#!/bin/sh\n[ \"\${1%%.exe}\" = \"\$1\" ]\n" >"$OMBRY_WINE_ROOT/$1"' \
    'printf "#!/bin/sh\n" >"$OMBRY_WINE_ROOT/${1%/*}/wineserver"' \
    'chmod +x "$OMBRY_WINE_ROOT/$1" "$OMBRY_WINE_ROOT/${1%/*}/wineserver"'
  # (A held package's status is "hold ok installed", its db:Status-Status "installed".)
  stand_in dpkg-query 'grep -qx "${@: -1}" "$FAKE/installed" || exit 1' \
    'if [[ $2 != *db:Status-Status* ]] && grep -qx "${@: -1}" "$FAKE/held" 2>/dev/null' \
    'then echo "hold ok installed"; else echo installed; fi'
  stand_in dpkg 'echo "dpkg $*" >>"$FAKE/calls"' \
    'case $1 in' \
    '  --print-foreign-architectures) cat "$FAKE/archs" ;;' \
    '  --add-architecture) echo "$2" >>"$FAKE/archs" ;;' \
    '  --remove-architecture) ! grep -q ":$2$" "$FAKE/installed" || {' \
    '      echo "dpkg: error: cannot remove architecture $2 currently in use"; exit 2; }' \
    '    sed -i "/^$2$/d" "$FAKE/archs" ;;' \
    'esac'
  stand_in id 'echo "$FAKE_UID"'
  echo ja_JP.utf8 >"$FAKE/locales"
  stand_in locale 'cat "$FAKE/locales"'
  stand_in sleep 'echo "sleep $*" >>"$FAKE/calls"'
  stand_in i686-w64-mingw32-gcc-posix 'touch "${@: -2:1}"'
  PATH=$FAKE/bin:$PATH lay_wine usr/lib/wine/wine64
}

without() { sed -i "/^$1\$/d" "$FAKE/installed"; }
bootstrap() { PATH=$FAKE/bin:$PATH run "$tree/scripts/bootstrap.sh" "$@"; }
calls() { grep -c -- "$1" "$FAKE/calls" || true; }
decided() { grep -q -- "$1" "$tree/build/setup/windows.mk"; }

@test "dpkg's lock held by another process: apt waits for it, saying so" {
  without cmake
  echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend." \
       "It is held by process 4242 (unattended-upgr)... 5s" >"$FAKE/lock"
  bootstrap dll
  [ "$status" -eq 0 ]
  [[ $output == *"It is held by process 4242 (unattended-upgr)"* ]]
}

@test "an index that cannot be reached: the update is tried again, then set-up goes on" {
  without cmake
  echo always >"$FAKE/update-fails"
  bootstrap dll
  [ "$status" -eq 0 ]
  [ "$(calls 'apt-get .*update')" -eq 5 ]
  [ "$(calls '^sleep 15$')" -eq 4 ]
  [[ $output == *"Could not resolve"*"could not all be updated; going on with them as they are"* ]]
  grep -qx cmake "$FAKE/installed"
}

@test "an update that fails once is tried again, and set-up goes on" {
  without cmake
  echo 1 >"$FAKE/update-fails"
  bootstrap dll
  [ "$status" -eq 0 ]
  [ "$(calls 'apt-get .*update')" -eq 2 ]
  [ "$(calls '^sleep 15$')" -eq 1 ]
  [[ $output != *"going on"* ]]
}

@test "a package that cannot be installed: set-up stops, after apt's words" {
  without cmake
  echo cmake >"$FAKE/broken"
  bootstrap dll
  [ "$status" -eq 1 ]
  [[ $output == *"held broken packages."*"bootstrap: cannot install cmake (apt said why, above)" ]]
}

@test "32-bit Wine that cannot be installed: the 64-bit build, i386 taken away, and why" {
  for p in wine32:i386 $("$project/scripts/bootstrap.sh" --packages win64); do without "$p"; done
  echo wine32:i386 >"$FAKE/broken"
  bootstrap dll wine
  [ "$status" -eq 0 ]
  [[ $output == *"32-bit Wine cannot be installed"* ]]
  [[ $output == *"i386, added for 32-bit Wine alone, is taken away again"* ]]
  [ ! -s "$FAKE/archs" ]
  grep -qx g++-mingw-w64-x86-64-posix "$FAKE/installed"
  decided '^WINDOWS_ARCHS := win64$'
  decided '^WINDOWS_WHY := 32-bit programs run here, but wine32:i386 cannot be installed (apt-get'
}

@test "32-bit Wine half installed: i386 stays, and set-up says how to take it away" {
  echo wine32:i386 >"$FAKE/broken"
  touch "$FAKE/partial"
  bootstrap dll wine
  [ "$status" -eq 0 ]
  [[ $output == *"i386 stays added"*"to take it away: dpkg --remove-architecture i386"* ]]
  decided '^WINDOWS_ARCHS := win64$'
}

@test "without root, packages missing: the plan, 32-bit Wine a command of its own" {
  FAKE_UID=1000
  without cmake
  bootstrap dll wine
  [ "$status" -eq 1 ]
  [ ! -f "$FAKE/calls" ]
  [[ $output == *"needs what is not installed: cmake"* ]]
  [[ $output == *"    apt-get update && apt-get install --no-install-recommends cmake"* ]]
  [[ $output == *"    dpkg --add-architecture i386 && apt-get update && apt-get install"* ]]
}

@test "without root, only 32-bit Wine missing: on with the 64-bit build, saying why" {
  FAKE_UID=1000
  bootstrap dll tests gui wine-each
  [ "$status" -eq 0 ]
  decided '^WINDOWS_WHY := 32-bit programs run here, but wine32:i386 is not installed, and inst'
}

@test "without root, 32-bit Wine and the 64-bit toolchain missing: the toolchain is needed" {
  FAKE_UID=1000
  without g++-mingw-w64-x86-64-posix
  bootstrap dll wine
  [ "$status" -eq 1 ]
  [[ $output == *"apt-get install --no-install-recommends g++-mingw-w64-x86-64-posix"* ]]
}

@test "without root, no 32-bit programs and the locale missing: the plan, without 32-bit Wine" {
  FAKE_UID=1000 OMBRY_32BIT=no
  echo C.utf8 >"$FAKE/locales"
  bootstrap dll wine
  [ "$status" -eq 1 ]
  [[ $output == *"needs what is not installed: the locale ja_JP.UTF-8"* ]]
  [[ $output == *"    echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen"* ]]
  [[ $output != *i386* ]]
  [[ $output != *"apt-get install"* ]]
}

@test "WINDOWS_ARCH=win64: no 32-bit Wine is installed" {
  WINDOWS_ARCH=win64 bootstrap dll wine
  [ "$status" -eq 0 ]
  [ ! -f "$FAKE/calls" ]
  decided '^WINDOWS_ARCHS := win64$'
}

@test "32-bit Wine that could not be installed before is tried again, and the note goes" {
  mkdir -p "$tree/build/setup"
  echo "wine32:i386 cannot be installed (earlier)" >"$tree/build/setup/wine32-unavailable"
  bootstrap dll wine
  [ "$status" -eq 0 ]
  decided '^WINE_win32 := .*/usr/lib/wine/wine win32$'
  [ ! -f "$tree/build/setup/wine32-unavailable" ]
}

@test "32-bit Wine not installable, the 64-bit toolchain there: nothing more to install" {
  echo wine32:i386 >"$FAKE/broken"
  bootstrap dll wine
  [ "$status" -eq 0 ]
  [ "$(calls 'apt-get .*install')" -eq 1 ]
}

@test "i386 added by the user before, 32-bit Wine not installable: i386 stays" {
  echo i386 >"$FAKE/archs"
  echo wine32:i386 >"$FAKE/broken"
  bootstrap dll wine
  [ "$status" -eq 0 ]
  [ "$(calls 'dpkg --remove-architecture')" -eq 0 ]
  grep -qx i386 "$FAKE/archs"
}

@test "neither 32-bit Wine nor the 64-bit toolchain installable: i386 taken away, set-up stops" {
  without g++-mingw-w64-x86-64-posix
  printf '%s\n' wine32:i386 g++-mingw-w64-x86-64-posix >"$FAKE/broken"
  bootstrap dll wine
  [ "$status" -eq 1 ]
  [ ! -s "$FAKE/archs" ]
  [[ $output == *"cannot install g++-mingw-w64-x86-64-posix"* ]]
}

@test "without root, a command that runs no Windows program: no Wine, and nothing decided" {
  FAKE_UID=1000
  bootstrap dll lint
  [ "$status" -eq 0 ]
  [ ! -f "$tree/build/setup/windows.mk" ]
}

@test "without root, a package on hold counts as installed" {
  FAKE_UID=1000
  echo cmake >"$FAKE/held"
  bootstrap dll
  [ "$status" -eq 0 ]
  [ -z "$output" ]
}

@test "neither 32-bit programs nor this Wine run 32-bit Windows programs: the 64-bit build" {
  OMBRY_32BIT=no
  bootstrap dll wine
  [ "$status" -eq 0 ]
  [ ! -f "$FAKE/calls" ]
  decided '^WINDOWS_WHY := 32-bit programs do not run here: the 32-bit DLL is checked without'
  decided '^WINDOWS_ARCHS := win64$'
}
