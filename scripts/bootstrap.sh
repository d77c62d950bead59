#!/usr/bin/env bash
# Sets up the packages of one command's groups (below; --packages GROUP prints
# them) on a Debian 12, 13 or unstable machine with only git and make; for a
# command that runs Windows programs, then decides where they run
# (scripts/windows-arch.sh), in build/setup/windows.mk. As root it installs
# what is missing; without root it prints what to run as root, and goes on
# only where nothing but 32-bit Wine is missing.
#
# Wine: the 64-bit Wine always comes; where it runs 32-bit Windows programs
# itself (new WoW64), it runs the 32-bit build too. Elsewhere, where 32-bit
# programs run natively, 32-bit Wine (wine32:i386) comes, with the i386
# architecture; where it cannot, set-up goes on with the 64-bit build, keeps
# why in build/setup/wine32-unavailable, and takes i386 away again if it added
# it and dpkg lets it. The Japanese locale (Wine's code page 932) is enabled in
# /etc/locale.gen, for locale-gen and the locales package's upgrades.
#
# apt is judged by its exit status; its output goes to build/setup/apt.log,
# and its last lines are shown when it fails and while it runs long (it waits
# up to five minutes for dpkg's lock, saying who holds it). A failing update
# is tried again a few times, then set-up goes on with the indexes as they
# are; only one that succeeded is stamped and reused for an hour. apt never
# removes a package for it. Its test points it at a stand-in machine's files:
# BOOTSTRAP_APT_LISTS (/var/lib/apt/lists), BOOTSTRAP_LOCALE_GEN (/etc/locale.gen).
set -euo pipefail

packages_of() {
  case $1 in
    # CMake, the i686 toolchain, the PE reader of the DLL's check (the build reads its list)
    dll) echo cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
              mingw-w64-i686-dev python3-pefile ;;
    # 64-bit Wine and its code page's locale, for the first build (wine) or both
    wine) echo locales wine64 ;;
    wine-each) echo "$(packages_of wine) $(packages_of win64)" ;;
    win64) echo g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev ;;
    tests) echo cmake googletest clang libclang-rt-dev ;;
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
lists=${BOOTSTRAP_APT_LISTS:-/var/lib/apt/lists}
locale_gen=${BOOTSTRAP_LOCALE_GEN:-/etc/locale.gen}
locale_line="ja_JP.UTF-8 UTF-8"
# Among the package lists, which the next update by anyone empties.
stamp=$lists/ombry-bootstrap-updated
note=$state/wine32-unavailable
log=$state/apt.log
tries=5 pause=15    # updates of the package indexes
show_every=${BOOTSTRAP_SHOW_EVERY:-15}   # seconds between apt's lines shown

wine="" wanted=() fallback=()
for group; do
  wanted+=($(packages_of "$group"))
  [[ $group != wine* ]] || wine=$group
done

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
wants_wine32() {  # where 32-bit programs run natively (a failed --32bit: not)
  [ "${WINDOWS_ARCH:-}" != win64 ] && ! installed wine32:i386 && [ "$("$here/windows-arch.sh" --32bit)" = native ]
}
finish() { [ -z "$wine" ] || mv "$state/windows.mk.new" "$state/windows.mk"; exit 0; }

# --- Without root: the plan printed -----------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -eq 0 ] && [ -z "$make_locale" ]; then
    [ -z "$wine" ] || decide || ! wants_wine32 || {
      echo "wine32:i386 is not installed, and installing it needs root" >"$note"
      decide || true  # the 64-bit build, and why
    }
    mapfile -t fallback < <([ -z "$wine" ] || grep -q '^WINDOWS_ARCHS := win32' "$state/windows.mk.new" ||
                            missing_of $(packages_of win64))
    [ ${#fallback[@]} -gt 0 ] || finish
  fi
  packages=("${missing[@]}" "${fallback[@]}")
  needed=("${packages[@]}")
  [ -z "$make_locale" ] || needed+=("the locale ja_JP.UTF-8")
  say "this command needs what is not installed: ${needed[*]}"
  say "as root, run:"
  [ ${#packages[@]} -eq 0 ] || echo "    apt-get update && apt-get install --no-install-recommends ${packages[*]}"
  [ -z "$make_locale" ] || echo "    echo '$locale_line' >>$locale_gen && locale-gen"
  if [ -n "$wine" ] && wants_wine32; then
    say "where 64-bit Wine does not run 32-bit Windows programs itself, 32-bit Wine runs the 32-bit DLL:"
    echo "    dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends wine32:i386"
  fi
  exit 1
fi

# --- As root: the plan carried out ------------------------------------------------
export DEBIAN_FRONTEND=noninteractive
: >"$log"
# apt-get in the foreground (an interrupt reaches it), its output in the log;
# now and then its newest line is shown, where apt says what it waits for.
apt_get() {
  local status=0
  apt-get -q -o DPkg::Lock::Timeout=300 -o Acquire::Retries=3 "$@" 2>&1 | tee "$log.last" | {
    next=$((SECONDS + show_every))
    while IFS= read -r line; do
      [ "$SECONDS" -lt "$next" ] || { say "apt-get $1, still running: $line"; next=$((SECONDS + show_every)); }
    done
  } || status=${PIPESTATUS[0]}
  cat "$log.last" >>"$log"
  return "$status"
}
apt_said() { tail -n "${1:-5}" "$log.last" | sed 's/^/    /'; }  # [lines]
added_i386=""
install() {  # packages...
  [ $# -gt 0 ] || return 0
  say "installing $* (apt's output: $log)"
  apt_get install -y --no-install-recommends --no-remove "$@" && return 0
  say "cannot install $*; apt said:"
  apt_said
  say "to do it by hand, as root: apt-get update && apt-get install --no-install-recommends $*"
  exit 1
}
update() {  # once an hour, and after i386 was added
  [ -n "$added_i386" ] || [ -z "$(find "$stamp" -mmin -60 2>/dev/null)" ] || return 0
  say "updating the package indexes (apt's output: $log)"
  local try
  for try in $(seq "$tries"); do
    apt_get update --error-on=any && { touch "$stamp"; return 0; }
    [ "$try" -eq "$tries" ] || { say "apt-get update failed, trying again in $pause s; apt said:"; apt_said 2; sleep "$pause"; }
  done
  say "the package indexes could not all be updated; going on with them as they are; apt said:"
  apt_said
}

[ ${#missing[@]} -eq 0 ] || { update; install "${missing[@]}"; }
if [ -n "$make_locale" ]; then
  say "making the locale ja_JP.UTF-8 (Wine's code page 932)"
  grep -qxF "$locale_line" "$locale_gen" 2>/dev/null || echo "$locale_line" >>"$locale_gen"
  locale-gen >>"$log" 2>&1 || { say "locale-gen failed; its output is in $log"; exit 1; }
  has_ja_locale || { say "locale-gen did not make ja_JP.UTF-8; its output is in $log"; exit 1; }
fi
[ -n "$wine" ] || finish
rm -f "$note"
decide && finish
if wants_wine32; then
  dpkg --print-foreign-architectures | grep -qx i386 || { dpkg --add-architecture i386; added_i386=1; }
  update
  say "installing 32-bit Wine (wine32:i386; apt's output: $log)"
  status=0
  apt_get install -y --no-install-recommends --no-remove wine32:i386 || status=$?
  if [ "$status" -eq 0 ]; then
    decide && finish
  else
    echo "wine32:i386 cannot be installed (apt-get exited $status, see $log)" >"$note"
    say "32-bit Wine cannot be installed, so Windows programs run on the 64-bit build; apt said:"
    apt_said
    if [ -n "$added_i386" ] && dpkg --remove-architecture i386 >>"$log" 2>&1; then
      say "i386, added for 32-bit Wine alone, is taken away again"
    elif [ -n "$added_i386" ]; then
      say "i386 stays added (dpkg keeps it while i386 packages are installed); to take it away: dpkg --remove-architecture i386"
    fi
    decide || true
  fi
fi
# Where the 32-bit build runs under no Wine, the 64-bit build stands in.
install $(missing_of $(packages_of win64))
finish
