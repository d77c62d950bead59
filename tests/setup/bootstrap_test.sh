#!/usr/bin/env bash
# Set-up (scripts/bootstrap.sh, with the real windows-arch.sh and wine-run.sh)
# on stand-in machines: apt-get, dpkg, dpkg-query, id, locale, locale-gen and
# the 32-bit compiler are stand-ins first on PATH, and Wine is what apt-get
# puts in a stand-in file system (OMBRY_WINE_ROOT), in Debian's old layout or
# its new one. Nothing is installed and no network is used.
#
#   row | uid | groups | machine | exit | output | decision | note
#
#   machine   at first: all (every package), -PKG (but that), held:PKG,
#             i386 (added), recent (indexes updated within the hour),
#             no-locale, ja (LANG), lock (dpkg's, for a while), update-fails:N
#             (the next N updates; always), broken:PKG (not installable),
#             partial (a failing 32-bit Wine leaves libc6:i386), silent- or
#             failing-locale-gen, unbuilt (no build folder), native or none
#             (32-bit programs), new (Wine's new layout), wow64 (its 64-bit
#             Wine runs 32-bit Windows programs), noted (32-bit Wine could not
#             be installed before), win64 (WINDOWS_ARCH), env (variables of
#             the script's names)
#   output    patterns for rows.sh's expect; calls=N=PATTERN: N calls match
#   decision  a pattern for build/setup/windows.mk; note, for wine32-unavailable;
#             "none": no such file
#
# Whatever the row: apt-get gets apt's options for its lock and retries and
# the user's language; only an update that ended well is stamped; i386 stays
# only where something of i386 came; as root, apt.log holds this run's apt
# output, and without root it is left as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/rows.sh"
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/bootstrap-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
all="wine32:i386 $(for group in dll wine win64 tests gui fonts lint coverage bench fuzz; do
  "$root/scripts/bootstrap.sh" --packages "$group"; done)"

bin=$work/bin
mkdir -p "$bin"
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $* (LANG=${LANG:-} LC_ALL=${LC_ALL:-})" >>"$FAKE/calls"
echo "stand-in apt-get"
options=" $* "
for option in "-o DPkg::Lock::Timeout=300" "-o Acquire::Retries=3"; do
  [[ $options == *" $option "* ]] || { echo "stand-in: apt-get without $option"; exit 99; }
done
case $options in
  *" update "*)
    [[ $options == *" --error-on=any "* ]] || { echo "stand-in: an update that takes a failure for a warning"; exit 99; }
    left=$(cat "$FAKE/update-fails" 2>/dev/null || echo 0)
    if [ "$left" = always ] || [ "$left" -gt 0 ]; then
      [ "$left" = always ] || echo $((left - 1)) >"$FAKE/update-fails"
      echo "E: Failed to fetch http://deb.debian.org/debian/dists/sid/main/binary-i386/Packages.xz  File has unexpected size (374820 != 376004). Mirror sync in progress?"
      exit 100
    fi
    rm -f "$FAKE/lists"/*
    ! grep -qx i386 "$FAKE/archs" 2>/dev/null || touch "$FAKE/i386-known" ;;
  *" install "*)
    [[ $options == *" --no-remove "* ]] || { echo "stand-in: an install that may remove packages"; exit 99; }
    [ "${DEBIAN_FRONTEND:-}" = noninteractive ] || { echo "stand-in: an install that may stop to ask"; exit 99; }
    if [ -n "${FAKE_LOCK:-}" ]; then
      for _ in 1 2 3; do  # once a second, as apt says it
        echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)..."
        /bin/sleep 1
      done
    fi
    for p in ${options#*--no-remove }; do
      if [[ $p == *:i386 ]] && [ ! -f "$FAKE/i386-known" ]; then echo "E: Unable to locate package $p"; exit 100; fi
      if [[ " $FAKE_BROKEN " == *" $p "* ]]; then
        [[ " $FAKE_MACHINE " != *" partial "* ]] || echo libc6:i386 >>"$FAKE/installed"
        printf '%s\n' "The following packages have unmet dependencies:" \
          " libc6:i386 : Depends: libgcc-s1:i386 but it is not going to be installed" \
          "E: Unable to correct problems, you have held broken packages."
        exit 100
      fi
    done
    for p in ${options#*--no-remove }; do install-package "$p"; done ;;
esac
EOF
# A package installed; Wine's loader and server where the layout puts them.
cat >"$bin/install-package" <<'EOF'
#!/bin/sh
echo "$1" >>"$FAKE/installed"
case $1:$FAKE_LAYOUT in
  wine32:i386:old) loader=usr/lib/wine/wine ;;
  wine32:i386:new) loader=usr/lib/i386-linux-gnu/wine/wine ;;
  wine64:old) loader=usr/lib/wine/wine64 ;;
  wine64:new) loader=usr/lib/x86_64-linux-gnu/wine/wine ;;
  *) exit 0 ;;
esac
mkdir -p "$OMBRY_WINE_ROOT/${loader%/*}"
cp "$FAKE_LOADER" "$OMBRY_WINE_ROOT/$loader"
printf '#!/bin/sh\n' >"$OMBRY_WINE_ROOT/${loader%/*}/wineserver"
chmod +x "$OMBRY_WINE_ROOT/$loader" "$OMBRY_WINE_ROOT/${loader%/*}/wineserver"
EOF
# A 64-bit loader runs the WoW64 probe where the row says so.
cat >"$work/loader" <<'EOF'
#!/bin/sh
case $0:$1 in
  *64*:*.exe | */x86_64-linux-gnu/*:*.exe) [ -z "$FAKE_WOW64" ] || exit 42 ;;
esac
exit 1
EOF
# dpkg-query: the status of a held package is "hold ok installed", its
# Status-Status "installed".
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done  # the last argument
grep -qx "$pkg" "$FAKE/installed" 2>/dev/null || exit 1
case $2 in
  *db:Status-Status*) echo installed ;;
  *) if grep -qx "$pkg" "$FAKE/held" 2>/dev/null; then echo "hold ok installed"; else echo "install ok installed"; fi ;;
esac
EOF
# dpkg takes an architecture away only while nothing of it is installed.
cat >"$bin/dpkg" <<'EOF'
#!/bin/sh
case $1 in
  --print-foreign-architectures) cat "$FAKE/archs" 2>/dev/null ;;
  --add-architecture) echo "dpkg $*" >>"$FAKE/calls"; echo "$2" >>"$FAKE/archs" ;;
  --remove-architecture)
    echo "dpkg $*" >>"$FAKE/calls"
    if grep -q ":$2\$" "$FAKE/installed" 2>/dev/null; then echo "dpkg: error: architecture '$2' is in use" >&2; exit 2; fi
    sed -i "/^$2\$/d" "$FAKE/archs" ;;
esac
EOF
cat >"$bin/locale-gen" <<'EOF'
#!/bin/sh
echo "locale-gen" >>"$FAKE/calls"
case " $FAKE_MACHINE " in
  *" silent-locale-gen "*) exit 0 ;;
  *" failing-locale-gen "*) echo "locale-gen: cannot write /usr/lib/locale/locale-archive" >&2; exit 1 ;;
esac
! grep -qx 'ja_JP.UTF-8 UTF-8' "$BOOTSTRAP_LOCALE_GEN" || echo ja_JP.utf8 >>"$FAKE/locales"
EOF
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$bin/id"
printf '#!/bin/sh\ncat "$FAKE/locales"\n' >"$bin/locale"
printf '#!/bin/sh\necho "sleep $1" >>"$FAKE/calls"\n' >"$bin/sleep"
printf '#!/bin/sh\nwhile [ "$1" != -o ]; do shift; done\ntouch "$2"\n' >"$bin/i686-w64-mingw32-gcc-posix"
chmod +x "$bin"/* "$work/loader"

test_groups="dll tests gui wine-each"
rows=$(cat <<EOF
nothing missing|0|$test_groups|all native|0|-|WINE_win32 := .*/usr/lib/wine/wine win32|none
Debian 12 as it comes: 32-bit Wine, with i386 added and updated first|0|$test_groups|native|0|~installing cmake [^\n]*wine64[^\n]*\n(.*\n)*bootstrap: installing 32-bit Wine;calls=1=^dpkg --add-architecture i386;calls=2=^apt-get .*update|WINE_win32 := .*/usr/lib/wine/wine win32|none
Debian unstable as it comes: its 64-bit Wine runs the 32-bit DLL, and no i386 is added|0|$test_groups|native new wow64|0|!32-bit Wine;calls=0=dpkg --add-architecture|WINDOWS_WHY := 64-bit Wine runs 32-bit Windows programs itself: .*;WINE_win32 := .*/usr/lib/x86_64-linux-gnu/wine/wine win64|none
no 32-bit programs, a WoW64 Wine: the 32-bit DLL all the same|0|dll wine|none new wow64|0|!i386;!x86-64|WINDOWS_ARCHS := win32 win64;\(32-bit programs do not run here\)|none
no 32-bit programs, an older Wine: the 64-bit build for the demo|0|dll wine|none|0|installing g\+\+-mingw-w64-x86-64-posix;!i386|WINDOWS_ARCHS := win64\$|none
32-bit Wine not installable: the 64-bit build, i386 taken away, and why|0|dll wine|native broken:wine32:i386|0|32-bit Wine cannot be installed;^    E: Unable to correct problems;i386, added for 32-bit Wine alone, is taken away again;installing g\+\+-mingw-w64-x86-64-posix|WINDOWS_WHY := 32-bit programs run here, but wine32:i386 cannot be installed \(apt-get exited 100, see .*apt\.log\)|^wine32:i386 cannot be installed \(apt-get exited 100, see .*apt\.log\)\$
32-bit Wine half installed: i386 stays, and set-up says how to take it away|0|dll wine|native partial broken:wine32:i386|0|^bootstrap: i386 stays added .*; to take it away: dpkg --remove-architecture i386\$|WINDOWS_ARCHS := win64|cannot be installed
i386 added before, 32-bit Wine not installable: i386 stays|0|dll wine|native i386 broken:wine32:i386|0|calls=0=^dpkg --remove|WINDOWS_ARCHS := win64|cannot be installed
32-bit Wine that could not be installed before: tried again, and the note goes|0|dll wine|all -wine32:i386 native noted|0|installing 32-bit Wine|WINE_win32 := .*/usr/lib/wine/wine win32|none
WINDOWS_ARCH=win64: no 32-bit Wine|0|dll wine|native win64|0|!32-bit Wine|WINDOWS_ARCHS := win64\$|none
the toolchain not installable: set-up stops with apt's words and what to run|0|$test_groups|native broken:g++-mingw-w64-i686-posix|1|cannot install cmake make g\+\+-mingw-w64-i686-posix;^    E: Unable to correct problems;by hand, as root: apt-get update && apt-get install --no-install-recommends cmake|none|none
an update that fails once: tried again, then stamped|0|dll|all -cmake update-fails:1|0|^bootstrap: updating the package indexes;~trying again in 15 s. apt said:\n.*\n    E: Failed to fetch ;calls=1=^sleep 15\$;calls=2=^apt-get .*update;installing cmake|none|none
an update that always fails: on with the indexes as they are, apt's words shown|0|dll|all -cmake update-fails:always|0|calls=4=^sleep 15\$;~could not all be updated. going on with them as they are. apt said:\n.*\n    E: Failed to fetch ;^    E: Failed to fetch .*Mirror sync in progress\?\$;installing cmake|none|none
an update within the hour is reused|0|dll|all -cmake recent|0|installing cmake;!updating;!still running|none|none
lint alone where 32-bit Wine is missing: no Wine, no decision|0|dll lint|all -wine32:i386 -clang-tidy native recent|0|calls=1=^apt-get;!Wine|none|none
Debian 12 as it comes, for the demo: 32-bit Wine, and no 64-bit toolchain|0|dll wine|native|0|installing 32-bit Wine;!installing g\+\+-mingw-w64-x86-64|WINE_win32 := .*/usr/lib/wine/wine win32|none
32-bit Wine not installable, the 64-bit toolchain there: nothing more to install|0|dll wine|all -wine32:i386 native broken:wine32:i386|0|calls=1=^apt-get .*install|WINDOWS_ARCHS := win64|cannot be installed
neither 32-bit Wine nor the 64-bit toolchain installable: i386 taken away once, then set-up stops|0|dll wine|native broken:wine32:i386 broken:g++-mingw-w64-x86-64-posix|1|calls=1=^dpkg --remove-architecture i386\$;cannot install g\+\+-mingw-w64-x86-64-posix|none|cannot be installed
dpkg's lock held: apt waits, and set-up shows what apt says|0|dll|all -cmake recent lock|0|^bootstrap: apt-get install, still running: Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend\. It is held by process 4242 \(unattended-upgr\)|none|none
apt in the user's language|0|dll|all -cmake recent ja|0|calls=1=^apt-get .*\(LANG=ja_JP\.UTF-8 LC_ALL=\)\$|none|none
the locale missing: enabled in locale.gen, then made|0|dll wine|all native no-locale|0|making the locale ja_JP.UTF-8|WINE_win32|none
locale-gen that makes no ja_JP.UTF-8: set-up stops|0|dll wine|all native no-locale silent-locale-gen|1|^bootstrap: locale-gen did not make ja_JP.UTF-8|none|none
locale-gen that fails: set-up stops, naming its log|0|dll wine|all native no-locale failing-locale-gen|1|^bootstrap: locale-gen failed. its output is in [^ ]*apt.log\$|none|none
a tree never built: its log goes into a new build/setup|0|dll|all -cmake unbuilt recent|0|installing cmake|none|none
a package on hold counts as installed|1000|dll wine|all native held:cmake|0|-|WINE_win32|none
no group at all: nothing to do|0||all|0|-|none|none
variables of the script's names in the environment change nothing|0|dll wine-each|all native env|0|-|WINE_win32 := .*/usr/lib/wine/wine win32|none
not root, packages missing: the plan, 32-bit Wine a command of its own|1000|dll wine|native|1|^bootstrap: this command needs what is not installed: cmake make .*wine64;~as root, run:\n    apt-get update && apt-get install --no-install-recommends cmake ;^    dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends wine32:i386\$|none|none
not root, no 32-bit programs: no 32-bit Wine in the plan|1000|dll wine|none|1|apt-get install --no-install-recommends cmake;!i386|none|none
not root, only 32-bit Wine missing: on with the 64-bit build, saying why|1000|$test_groups|all -wine32:i386 native|0|-|WINDOWS_WHY := 32-bit programs run here, but wine32:i386 is not installed, and installing it needs root|needs root
not root, 32-bit Wine and the locale missing: the locale is needed all the same|1000|$test_groups|all -wine32:i386 native no-locale|1|^bootstrap: this command needs what is not installed: the locale ja_JP.UTF-8\$;^bootstrap: where 64-bit Wine does not run 32-bit Windows programs itself;^    echo 'ja_JP.UTF-8 UTF-8' >>[^ ]*locale.gen && locale-gen\$|none|none
not root, a WoW64 Wine and no 32-bit Wine: on, with nothing to say|1000|$test_groups|all -wine32:i386 native new wow64|0|-|WINE_win32 := .*/usr/lib/x86_64-linux-gnu/wine/wine win64|none
not root, no 64-bit toolchain where the 32-bit build runs: the demo needs none|1000|dll wine|all -g++-mingw-w64-x86-64-posix native|0|-|WINDOWS_ARCHS := win32 win64|none
not root, 32-bit Wine and the 64-bit toolchain missing: the demo needs the toolchain|1000|dll wine|all -wine32:i386 -g++-mingw-w64-x86-64-posix native|1|apt-get install --no-install-recommends g\+\+-mingw-w64-x86-64-posix|none|needs root
EOF
)

bootstrap_row() {
  local n=$1 name uid groups machine want_exit outputs decision marker broken=""
  IFS='|' read -r name uid groups machine want_exit outputs decision marker <<<"$2"
  local fake=$work/machine-$n tree=$work/machine-$n/tree
  mkdir -p "$fake/lists" "$fake/root" "$tree/scripts" "$tree/cmake"
  cp "$root/scripts/bootstrap.sh" "$root/scripts/windows-arch.sh" "$tree/scripts/"
  cp "$root/cmake/wine-run.sh" "$tree/cmake/"
  local layout=old fact
  [[ " $machine " != *" new "* ]] || layout=new
  local env=(LANG=C.UTF-8 FAKE_WOW64= FAKE_LAYOUT=$layout FAKE_LOCK= OMBRY_32BIT=none)
  printf '%s\n' C.utf8 ja_JP.utf8 >"$fake/locales"
  printf '%s\n' "# ja_JP.UTF-8 UTF-8" >"$fake/locale.gen"
  for fact in $machine; do
    case $fact in
      all) for p in $all; do
             FAKE="$fake" OMBRY_WINE_ROOT="$fake/root" FAKE_LAYOUT=$layout FAKE_LOADER="$work/loader" "$bin/install-package" "$p"
           done
           echo i386 >"$fake/archs" ;;
      -*) sed -i "/^${fact#-}\$/d" "$fake/installed"
          [ "$fact" != -wine32:i386 ] || rm -f "$fake/root/usr/lib/wine/wine" "$fake/root/usr/lib/i386-linux-gnu/wine/wine" ;;
      broken:*) broken+=" ${fact#broken:}" ;;
      held:*) echo "${fact#held:}" >>"$fake/held" ;;
      i386) echo i386 >"$fake/archs"; touch "$fake/i386-known" ;;
      recent) touch "$fake/lists/ombry-bootstrap-updated" ;;
      no-locale) echo C.utf8 >"$fake/locales" ;;
      ja) env+=(LANG=ja_JP.UTF-8) ;;
      lock) env+=(FAKE_LOCK=1 BOOTSTRAP_SHOW_EVERY=1) ;;
      update-fails:*) echo "${fact#*:}" >"$fake/update-fails" ;;
      native | none) env+=(OMBRY_32BIT="$fact") ;;
      new) ;;
      wow64) env+=(FAKE_WOW64=1) ;;
      noted) mkdir -p "$tree/build/setup"; echo "wine32:i386 cannot be installed (earlier)" >"$tree/build/setup/wine32-unavailable" ;;
      win64) env+=(WINDOWS_ARCH=win64) ;;
      env) env+=(wine=wine-each wanted=no-such-package missing=no-such-package fallback=no-such-package) ;;
    esac
  done
  if [[ " $machine " != *" unbuilt "* ]]; then
    mkdir -p "$tree/build/setup"
    echo "the log of an earlier run as root" >"$tree/build/setup/apt.log"
  fi
  local status=0 out
  out=$(env -u LC_ALL -u LANGUAGE -u DEBIAN_FRONTEND -u WINDOWS_ARCH PATH="$bin:$PATH" FAKE="$fake" FAKE_UID="$uid" \
            FAKE_BROKEN="$broken" FAKE_MACHINE="$machine" FAKE_LOADER="$work/loader" \
            OMBRY_WINE_ROOT="$fake/root" BOOTSTRAP_APT_LISTS="$fake/lists" BOOTSTRAP_LOCALE_GEN="$fake/locale.gen" \
            "${env[@]}" "$tree/scripts/bootstrap.sh" $groups 2>&1) || status=$?
  problems=()
  [ "$status" = "$want_exit" ] || problems+=("exit $status, expected $want_exit")
  local pattern others=() count
  IFS=';' read -ra patterns <<<"$outputs"
  for pattern in "${patterns[@]}"; do
    if [[ $pattern =~ ^calls=([0-9]+)=(.*)$ ]]; then
      count=$(grep -cE -- "${BASH_REMATCH[2]}" "$fake/calls" 2>/dev/null || true)
      [ "$count" = "${BASH_REMATCH[1]}" ] || problems+=("$count calls match '${BASH_REMATCH[2]}', not ${BASH_REMATCH[1]}")
    else
      others+=("$pattern")
    fi
  done
  expect "$out" "$(IFS=';'; echo "${others[*]}")"
  local check file
  for check in "windows.mk|$decision" "wine32-unavailable|$marker"; do
    file=$tree/build/setup/${check%%|*}
    if [ "${check#*|}" = none ]; then
      [ ! -f "$file" ] || problems+=("${check%%|*} where none was expected: $(cat "$file")")
    else
      expect "$(cat "$file" 2>/dev/null)" "${check#*|}"
    fi
  done
  local log=$tree/build/setup/apt.log
  if [ "$uid" = 0 ]; then
    [ "$(grep -c '^stand-in apt-get' "$log")" = "$(cat "$fake/calls" 2>/dev/null | grep -c '^apt-get')" ] ||
      problems+=("apt.log does not hold the output of each of this run's apt-get calls")
    ! grep -q "an earlier run" "$log" || problems+=("apt.log holds an earlier run's output")
  elif [[ " $machine " != *" unbuilt "* ]] && [ "$(cat "$log")" != "the log of an earlier run as root" ]; then
    problems+=("without root, apt.log was changed")
  fi
  if grep -q '^apt-get .*update' "$fake/calls" 2>/dev/null; then
    [ "$(cat "$fake/update-fails" 2>/dev/null)" = always ] && local want=no || local want=yes
    [ -f "$fake/lists/ombry-bootstrap-updated" ] && local stamped=yes || local stamped=no
    [ $stamped = $want ] || problems+=("the update stamped: $stamped, where it must be $want")
  fi
  if grep -q '^dpkg --add-architecture i386' "$fake/calls" 2>/dev/null && grep -qx i386 "$fake/archs" &&
     ! grep -q ':i386$' "$fake/installed"; then
    problems+=("i386 is left added, with nothing of i386 installed")
  fi
  if [[ " $machine " == *" no-locale "* ]] && [ "$want_exit" = 0 ]; then
    grep -qx 'ja_JP.UTF-8 UTF-8' "$fake/locale.gen" || problems+=("ja_JP.UTF-8 is not enabled in locale.gen")
  fi
  report "$name" "$out" "$fake/calls"
}

run_rows bootstrap_row "$rows"
