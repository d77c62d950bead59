#!/usr/bin/env bash
# The README's commands on bare Debian machines, run as a newcomer runs them.
#
#   tests/system/system_test.sh [bookworm] [sid]     as root; both machines by default
#
# Each machine is a minimal Debian made by debootstrap with only git and make,
# whose /etc/locale.gen already enables another locale (a setting set-up must
# keep). HEAD is cloned into folders with spaces, Japanese, '$', '&' and a
# quote in their names, and there:
#   - as root, `make demo`, then `make test`;
#   - as an ordinary user, in that user's own clone, `make -j2 demo` and `make dist`;
#   - Debian 12, where 32-bit Wine runs the 32-bit DLL: `WINDOWS_ARCH=win64 make test`,
#     the suites of a machine where only the 64-bit build runs;
#   - Debian unstable, where the 64-bit Wine runs it itself (new WoW64) and no
#     i386 is added: `WINDOWS_ARCH=win32 make demo`, `make demo` on a prefix that
#     32-bit Wine made (an upgrade's), `OMBRY_32BIT=no make demo` (as
#     where 32-bit Linux programs do not run), and the demo with LC_ALL=C.UTF-8
#     and TMPDIR set, as many CI images and some users have them.
# After each command: its exit status, what it printed (the Wine that runs the
# 32-bit DLL, each suite's count of tests, the demo's To and Cc for a sample
# message), and no process of it left in the machine.
#
# The bare images (made again after a week) and apt's downloads are kept in
# OMBRY_SYSTEM_CACHE (/var/cache/ombry-system-test), and so are each step's
# full output (logs/) and the machines while they run; nothing else on this
# machine is changed, and nothing is left mounted or running, whatever ends it.
set -euo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
cache=${OMBRY_SYSTEM_CACHE:-/var/cache/ombry-system-test}
[ $# -gt 0 ] || set -- bookworm sid
say() { echo "system-test: $*"; }
fail() { say "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "it makes Debian machines (debootstrap, chroot, mount): run it as root"
git -C "$tree" rev-parse -q --verify HEAD >/dev/null || fail "HEAD is cloned: $tree has no commit"
mkdir -p "$cache/logs"
exec 9>"$cache/lock"
flock -n 9 || { say "another system test is running here; this one waits for it"; flock 9; }

# The registry this machine uses, for the machines too.
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(sed -n 's/^URIs: *\(.*\/debian\)\/*$/\1/p' "$sources" 2>/dev/null | head -n1)
security=$(sed -n 's/^URIs: *\(.*\/debian-security\)\/*$/\1/p' "$sources" 2>/dev/null | head -n1)
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}

root=""  # the machine's files
in_machine() {  # processes whose root is the machine's
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" != "$root" ] || echo "${process#/proc/}"
  done
}
take_down() {  # the machine: its processes ended, its mounts undone, its files removed
  [ -n "$root" ] || return 0
  local pids mount
  pids=$(in_machine)
  [ -z "$pids" ] || { kill -9 $pids 2>/dev/null; sleep 1; }
  for mount in var/cache/apt/archives dev proc; do
    ! mountpoint -q "$root/$mount" || umount "$root/$mount" || umount -l "$root/$mount"
  done
  if findmnt -rno TARGET | grep -qF "$root/"; then
    say "$root still has mounts; it is left there" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  root=""
}
trap 'status=$?; take_down; exit $status' EXIT
trap 'exit 130' INT TERM HUP

image() {  # suite: a bare machine's files, as a tar archive in the cache
  local suite=$1 tar=$cache/$1.tar log=$cache/logs/$1-debootstrap.log
  [ -z "$(find "$tar" -mtime -7 2>/dev/null)" ] || return 0
  say "[$suite] making a bare Debian $suite with debootstrap (a few minutes)"
  root=$cache/$suite.image
  rm -rf --one-file-system "$root"
  debootstrap --variant=minbase --include=git,make,ca-certificates "$suite" "$root" "$mirror" \
    >"$log" 2>&1 || fail "debootstrap failed: $log"
  if [ "$suite" = sid ]; then
    # Unstable has neither updates nor a security suite; a mirror may serve a
    # Release file older than the week it says it is valid for.
    printf 'Types: deb\nURIs: %s\nSuites: sid\nComponents: main\n' "$mirror"
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99check-valid-until"
  else
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n\n' \
      "$mirror" "$suite" "$suite"
    printf 'Types: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$suite"
  fi >"$root/etc/apt/sources.list.d/debian.sources"
  rm -f "$root/etc/apt/sources.list"
  tar -cf "$tar.part" -C "$root" . && mv "$tar.part" "$tar"
  take_down
}

bring_up() {  # suite
  root=$cache/machine-$1
  take_down  # what an earlier run left, were it killed
  root=$cache/machine-$1
  mkdir -p "$root" "$cache/apt-$1"
  tar -xf "$cache/$1.tar" -C "$root"
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind "$cache/apt-$1" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # A machine of someone's: another locale enabled before set-up.
  printf '%s\n' "# Locales to generate" "fr_FR.UTF-8 UTF-8" >"$root/etc/locale.gen"
  chroot "$root" useradd --create-home --shell /bin/bash newcomer
  git -C "$tree" bundle create -q "$root/tmp/ombry.bundle" HEAD 2>/dev/null
  chmod 644 "$root/tmp/ombry.bundle"
}

step=0
run() {  # suite user folder expected-exit command...: one command in the machine, checked
  local suite=$1 user=$2 folder=$3 want=$4 status=0 log home=/home/$2 left
  shift 4
  step=$((step + 1))
  log=$cache/logs/$suite-$step.log
  [ "$user" != root ] || home=/root
  say "[$suite] step $step, as $user in '$folder': $*"
  # Waited for in the background, so that an interrupt ends the test at once
  # (take_down then ends what runs in the machine).
  chroot --userspec="$user:$user" "$root" env -i HOME="$home" USER="$user" FOLDER="$folder" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd "$FOLDER" && "$@"' _ "$@" >"$log" 2>&1 </dev/null &
  wait $! || status=$?
  output=$(cat "$log")
  [ "$status" -eq "$want" ] || {
    tail -n 40 "$log" | sed 's/^/    | /'
    fail "[$suite] step $step exited $status, not $want (all it printed: $log)"
  }
  left=$(in_machine)
  [ -z "$left" ] ||
    fail "[$suite] step $step left processes running: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
}
expect() {  # a whole line that the last step printed
  grep -qxF -- "$1" <<<"$output" ||
    fail "[$suite] step $step printed no line '$1' ($cache/logs/$suite-$step.log)"
}
expect_counts() {  # each suite's count of tests, in order
  local counts
  counts=$(sed -n 's/^[0-9]*% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' <<<"$output")
  [ "$(echo $counts)" = "$*" ] ||
    fail "[$suite] step $step: the suites ran $(echo $counts) tests, where $* were expected"
}
expect_demo() {  # the demo's new message for a sample, as samples/expected.tsv gives it
  local to cc
  IFS=$'\t' read -r _ _ _ to cc < <(grep -P '^Inbox\t02-' "$tree/samples/expected.tsv")
  expect "    => new message  To: $to"
  expect "                    Cc: $cc"
}

# The first line of each machine's make test, and its suites' counts of tests
# (native, the 32-bit build's, the 64-bit build's).
both="the Windows suite runs on the 32-bit DLL under %s-bit Wine, and again on a 64-bit build"
both="$both of the same sources under 64-bit Wine."
declare -A why=([bookworm]="32-bit programs run here: $(printf "$both" 32)"
                [sid]="64-bit Wine runs 32-bit Windows programs itself: $(printf "$both" 64)")
counts="4 31 27" counts_64_only="4 18 30"
started=$SECONDS
for suite; do
  [ -n "${why[$suite]:-}" ] || fail "no machine '$suite': bookworm or sid"
  step=0
  image "$suite"
  bring_up "$suite"
  mine="/srv/ソース 置き場/\$HOME の作業"
  run "$suite" root / 0 mkdir -p "$mine"
  run "$suite" root "$mine" 0 git clone -q /tmp/ombry.bundle ombry
  mine+=/ombry
  run "$suite" root "$mine" 0 make demo
  expect_demo
  run "$suite" root "$mine" 0 make test
  expect "${why[$suite]}"
  expect_counts $counts
  theirs="/home/newcomer/it's mine & yours"
  run "$suite" newcomer /home/newcomer 0 mkdir -p "$theirs"
  run "$suite" newcomer "$theirs" 0 git clone -q /tmp/ombry.bundle ombry
  theirs+=/ombry
  run "$suite" newcomer "$theirs" 0 make -j2 demo
  expect_demo
  ! grep -q jobserver <<<"$output" || fail "[$suite] make -j2: $(grep jobserver <<<"$output")"
  run "$suite" newcomer "$theirs" 0 make dist
  grep -q "^/home/newcomer/.*/build/dist/OmbryTovanal-[0-9.]*\.zip$" <<<"$output" ||
    fail "[$suite] make dist named no ZIP"
  if [ "$suite" = bookworm ]; then
    run "$suite" root "$mine" 0 env WINDOWS_ARCH=win64 make test
    expect "WINDOWS_ARCH=win64: the Windows suite runs on the 64-bit build only."
    expect_counts $counts_64_only
  else
    # As where 32-bit Linux programs do not run (some virtual machines): this
    # Wine, without any 32-bit Linux part, runs the 32-bit DLL all the same.
    run "$suite" root "$mine" 0 env OMBRY_32BIT=no make demo
    expect_demo
    ! grep -q 'do not run here' <<<"$output" || fail "[$suite] $(grep 'do not run' <<<"$output")"
    run "$suite" root "$mine" 0 env WINDOWS_ARCH=win32 make demo
    expect_demo
    # The prefix as 32-bit Wine left it before an upgrade to this Wine: made again.
    run "$suite" root "$mine/build/win32/wineprefix" 0 sed -i \
      's/^#arch=win64$/#arch=win32/w /dev/stdout' system.reg
    expect "#arch=win32"
    run "$suite" root "$mine" 0 make demo
    expect_demo
    run "$suite" root "$mine" 0 env LC_ALL=C.UTF-8 TMPDIR=/tmp make demo
    expect_demo
    run "$suite" root / 0 dpkg --print-foreign-architectures
    [ -z "$output" ] || fail "[$suite] set-up added the architectures $output"
  fi
  run "$suite" root / 0 sh -c 'grep -x "fr_FR.UTF-8 UTF-8" /etc/locale.gen && locale -a'
  expect fr_FR.utf8
  expect ja_JP.utf8
  take_down
  say "[$suite] passed"
done
say "passed on $* in $(((SECONDS - started) / 60)) min (cache: $cache)"
