#!/usr/bin/env bash
# Sets up the packages of one command's groups (packages_of below; --packages
# GROUP prints them) on a Debian 12, 13 or unstable machine with only git and
# make; for a command that runs Windows programs, then decides where they run
# (scripts/windows-arch.sh), in build/setup/windows.mk. As root it installs
# what is missing; without root it prints what to run as root, and goes on
# only where nothing but 32-bit Wine is missing.
#
# Wine: the 64-bit Wine always comes; where it runs 32-bit Windows programs
# itself (new WoW64), it runs the 32-bit build too. Elsewhere, where 32-bit
# programs run, 32-bit Wine (wine32:i386) comes, with the i386 architecture;
# where it cannot, set-up goes on with the 64-bit build, keeps why in
# build/setup/wine32-unavailable, and takes i386 away again if it added it
# and dpkg lets it. The Japanese locale (Wine's code page 932) is enabled in
# /etc/locale.gen, beside what is enabled there, for locale-gen and the
# locales package's upgrades.
#
# apt speaks for itself, in the user's language, and is judged by its exit
# status; it waits up to five minutes for dpkg's lock, and never removes a
# package for us. A failing update of the indexes is tried again a few times
# (apt's option for the lock does not cover the one of the lists, which
# another update may hold), then set-up goes on with the indexes as they are.
set -euo pipefail

packages_of() {
  case $1 in
    # CMake, the i686 toolchain, the PE reader of the DLL's check (the build reads its list)
    dll) echo cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix \
              binutils-mingw-w64-i686 mingw-w64-i686-dev python3-pefile ;;
    # 64-bit Wine and its code page's locale, for the first build (wine) or both
    wine) echo locales wine64 ;;
    wine-each) echo "$(packages_of wine) $(packages_of win64)" ;;
    win64) echo g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
                binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev ;;
    tests) echo cmake googletest clang libclang-rt-dev bats ;;
    gui) echo xvfb xdotool imagemagick fonts-ipafont-gothic fonts-wine ;;
    fonts) echo fonts-ipafont-gothic fonts-wine ;;
    lint) echo clang-tidy cppcheck ;;
    coverage) echo gcovr gcc g++ ;;
    bench) echo cmake make clang libbenchmark-dev ;;
    fuzz) echo cmake make clang libclang-rt-dev ;;
    system) echo debootstrap ;;
    *) echo "bootstrap: unknown group '$1'" >&2; return 2 ;;
  esac
}
[ "${1:-}" != --packages ] || { packages_of "$2"; exit; }

here=$(cd "$(dirname "$0")" && pwd)
state=$(dirname "$here")/build/setup
note=$state/wine32-unavailable
locale_line="ja_JP.UTF-8 UTF-8"

wine="" wanted=() fallback=()
for group; do
  wanted+=($(packages_of "$group"))
  [[ $group != wine* ]] || wine=$group
done

# Installed, as dpkg says (a held package too: its want is "hold").
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
missing_of() { local p; for p; do installed "$p" || echo "$p"; done | awk '!seen[$0]++'; }
has_ja_locale() { locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'; }
say() { echo "bootstrap: $*"; }
mapfile -t missing < <(missing_of "${wanted[@]}")
make_locale=""
[ -z "$wine" ] || has_ja_locale || make_locale=1
mkdir -p "$state"

decide() {  # where the Windows programs run, by what is installed
  "$here/windows-arch.sh" >"$state/windows.mk.new" || exit
  grep -q '^WINDOWS_ARCHS := win32' "$state/windows.mk.new"
}
wants_wine32() {
  [ "${WINDOWS_ARCH:-}" != win64 ] && ! installed wine32:i386 &&
    [ "$("$here/windows-arch.sh" --32bit)" = yes ]
}
finish() { [ -z "$wine" ] || mv "$state/windows.mk.new" "$state/windows.mk"; exit 0; }

# --- Without root: the plan printed -------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -eq 0 ] && [ -z "$make_locale" ]; then
    [ -z "$wine" ] || decide || ! wants_wine32 || {
      echo "wine32:i386 is not installed, and installing it needs root" >"$note"
      decide || true  # the 64-bit build, and why
    }
    [ -z "$wine" ] || grep -q '^WINDOWS_ARCHS := win32' "$state/windows.mk.new" ||
      mapfile -t fallback < <(missing_of $(packages_of win64))
    [ ${#fallback[@]} -gt 0 ] || finish
  fi
  packages=("${missing[@]}" "${fallback[@]}")
  needed=("${packages[@]}")
  [ -z "$make_locale" ] || needed+=("the locale ja_JP.UTF-8")
  say "this command needs what is not installed: ${needed[*]}"
  say "as root, run:"
  [ ${#packages[@]} -eq 0 ] ||
    echo "    apt-get update && apt-get install --no-install-recommends ${packages[*]}"
  [ -z "$make_locale" ] || echo "    echo '$locale_line' >>/etc/locale.gen && locale-gen"
  if [ -n "$wine" ] && wants_wine32; then
    say "where 64-bit Wine does not run 32-bit Windows programs itself, 32-bit Wine runs" \
        "the 32-bit DLL:"
    echo "    dpkg --add-architecture i386 && apt-get update &&" \
         "apt-get install --no-install-recommends wine32:i386"
  fi
  exit 1
fi

# --- As root: the plan carried out --------------------------------------------
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -q -o DPkg::Lock::Timeout=300 -o Acquire::Retries=3 "$@"; }
apt_install() { apt_get install -y --no-install-recommends --no-remove "$@"; }
install() {  # packages...
  [ $# -gt 0 ] || return 0
  say "installing $*"
  apt_install "$@" && return 0
  say "cannot install $* (apt said why, above)"
  exit 1
}
update() {
  say "updating the package indexes"
  local try
  for try in 1 2 3 4 5; do
    apt_get update --error-on=any && return 0
    [ "$try" -eq 5 ] || { say "apt-get update failed; trying again in 15 s"; sleep 15; }
  done
  say "the package indexes could not all be updated; going on with them as they are"
}

[ ${#missing[@]} -eq 0 ] || { update; install "${missing[@]}"; }
if [ -n "$make_locale" ]; then
  say "making the locale ja_JP.UTF-8 (Wine's code page 932)"
  grep -qxF "$locale_line" /etc/locale.gen 2>/dev/null || echo "$locale_line" >>/etc/locale.gen
  locale-gen || { say "locale-gen failed"; exit 1; }
  has_ja_locale || { say "locale-gen did not make ja_JP.UTF-8"; exit 1; }
fi
[ -n "$wine" ] || finish
rm -f "$note"
decide && finish
if wants_wine32; then
  added_i386=""
  dpkg --print-foreign-architectures | grep -qx i386 ||
    { dpkg --add-architecture i386; added_i386=1; }
  update
  say "installing 32-bit Wine (wine32:i386)"
  status=0
  apt_install wine32:i386 || status=$?
  [ "$status" -ne 0 ] || { decide && finish; }
  if [ "$status" -ne 0 ]; then
    echo "wine32:i386 cannot be installed (apt-get exited $status)" >"$note"
    say "32-bit Wine cannot be installed (apt said why, above), so Windows programs run on" \
        "the 64-bit build"
    if [ -n "$added_i386" ] && dpkg --remove-architecture i386; then
      say "i386, added for 32-bit Wine alone, is taken away again"
    elif [ -n "$added_i386" ]; then
      say "i386 stays added (dpkg keeps it while i386 packages are installed);" \
          "to take it away: dpkg --remove-architecture i386"
    fi
    decide || true
  fi
fi
# Where the 32-bit build runs under no Wine, the 64-bit build stands in.
install $(missing_of $(packages_of win64))
finish
