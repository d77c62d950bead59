#!/usr/bin/env bash
# The set-up's decisions, against stand-ins for apt-get, dpkg, dpkg-query, id,
# locale, locale-gen, localedef and sleep put first on PATH: no package is
# installed and no network is used. Each row runs a copy of scripts/
# bootstrap.sh in a tree of its own on a stand-in machine, once for each
# update it names.
#
#   row | uid | windows | groups | machine | update | broken | exit | output | marker
#
#   windows   the Wine architectures the machine could run (--windows); "-":
#             no --windows at all
#   machine   what it has at first: "all" (every package the groups want),
#             "-PKG" (but that one), "held:PKG" (that one installed and on
#             hold), "i386" (the architecture added, its index fetched),
#             "recent" (the indexes updated within the hour), "no-locale",
#             "ja" (the user's LANG is ja_JP.UTF-8), "lock:N" (another
#             process holds apt's lock for the next N calls; "never"),
#             "noted" (an earlier run's wine32-unavailable note), "env"
#             (variables named as the script's own in the environment),
#             "unnamed-lock" (apt cannot tell who holds its lock), "partial"
#             (a failing install of 32-bit Wine leaves libc6:i386 behind),
#             "silent-locale-gen" (locale-gen makes nothing, yet exits 0),
#             "failing-locale-gen" (locale-gen makes nothing and fails),
#             "unbuilt" (the tree has no build folder yet),
#             "apt3" (Debian 13's apt, whose solver adds indented lines of
#             its own after its errors)
#   update    how each run's `apt-get update` goes, ','-separated, one run
#             each: ok | mid-sync (the i386 index fails every time) | once
#             (it fails once) | unreachable (a source out of reach every
#             time: only a warning, unless --error-on=any) | unsigned (a
#             source apt does not trust, every time); the other columns judge
#             the last run
#   broken    packages apt cannot install (wine32:i386 for unmet dependencies,
#             cmake: apt dies without an error line, fonts-wine: its
#             download fails, any other: not found)
#   output    grep -E patterns for the output, ';'-separated; "!PATTERN" must
#             not match; "~PATTERN" is a grep -P pattern over the whole
#             output (\n for a line end); "-" alone means no output at all;
#             "calls=N=PATTERN": N of the stand-ins' calls match PATTERN
#   marker    pattern for build/setup/wine32-unavailable; "none" when absent
#
# Whatever the row, an update that failed leaves no "updated" stamp, one that
# ended well does, and i386 stays added only where something of i386 came
# and goes only where set-up added it. As root, build/setup/apt.log holds
# the output of every apt-get of the last run and of no earlier one; without
# root, it is left as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/rows.sh"
root=$here/../..
work=$(mktemp -d "${TMPDIR:-/tmp}/bootstrap-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

all="cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
     locales wine64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
     mingw-w64-x86-64-dev googletest clang libclang-rt-dev python3-pefile xvfb xdotool imagemagick
     fonts-ipafont-gothic fonts-wine wine32:i386"
index=http://deb.debian.org/debian-security/dists/bookworm-security/main/binary-i386/Packages.xz
unreachable=http://127.0.0.1:9/unreachable/dists/stable/InRelease

# --- Stand-ins -----------------------------------------------------------------
# apt-get knows :i386 packages only after i386 was added and an update then
# fetched that architecture's index; an update empties the lists folder of
# what it did not fetch, as apt's does. As strict as apt where set-up relies
# on it: an option it does not know is an error; it speaks Japanese under a
# Japanese locale (LC_ALL, then LC_MESSAGES, then LANG); an unreachable
# source is a warning, exit 0, unless --error-on=any; while another process
# holds its lock it fails at once.
bin=$work/bin
mkdir -p "$bin"
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE/calls"
echo "$FAKE_RUN" >>"$FAKE/apt-runs"
echo "stand-in apt-get, run $FAKE_RUN"
case ${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}} in ja*) ja=1 ;; *) ja="" ;; esac
say() { if [ -n "$ja" ]; then echo "$2"; else echo "$1"; fi; }  # English, Japanese
command=""
packages=()
error_on_any=""
no_remove=""
while [ $# -gt 0 ]; do
  case $1 in
    -q | -y | --no-install-recommends) ;;
    --no-remove) no_remove=1 ;;
    --error-on=any) error_on_any=1 ;;
    -o) shift ;;
    -*) say "E: Command line option $1 is not understood in combination with the other options" \
            "E: コマンドラインオプション $1 は他のオプションと組み合わせて使えません"
        exit 100 ;;
    *) if [ -z "$command" ]; then command=$1; else packages+=("$1"); fi ;;
  esac
  shift
done
# An update wants the lock of the package lists, an install dpkg's frontend
# lock; each names its holder.
if [ -n "${FAKE_LOCK:-}" ]; then
  n=$(($(cat "$FAKE/locked-calls" 2>/dev/null || echo 0) + 1)); echo $n >"$FAKE/locked-calls"
  if [ "$FAKE_LOCK" = never ] || [ "$n" -le "$FAKE_LOCK" ]; then
    [ "$n" -le 1000 ] || { echo "stand-in: called 1000 times while its lock is held"; exit 99; }
    if [[ " $FAKE_MACHINE " == *" unnamed-lock "* ]]; then
      say "E: Could not get lock /var/lib/dpkg/lock-frontend - open (11: Resource temporarily unavailable)" \
          "E: ロック /var/lib/dpkg/lock-frontend を取得できません - open (11: リソースが一時的に利用できません)"
    elif [ "$command" = update ]; then
      say "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4343 (apt-get)" \
          "E: ロック /var/lib/apt/lists/lock を取得できません。プロセス 4343 (apt-get) が保持しています"
      say "E: Unable to lock directory /var/lib/apt/lists/" "E: ディレクトリ /var/lib/apt/lists/ をロックできません"
    else
      say "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" \
          "E: ロック /var/lib/dpkg/lock-frontend を取得できません。プロセス 4242 (unattended-upgr) が保持しています"
      say "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" \
          "E: dpkg フロントエンドロック (/var/lib/dpkg/lock-frontend) を取得できません。他のプロセスが使用していませんか?"
    fi
    exit 100
  fi
fi
case $command in
  update)
    n=$(($(cat "$FAKE/updates" 2>/dev/null || echo 0) + 1)); echo $n >"$FAKE/updates"
    rm -f "$FAKE/lists"/*
    echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"
    echo "Reading package lists..."
    if [ "$FAKE_UPDATE" = mid-sync ] || { [ "$FAKE_UPDATE" = once ] && [ "$n" -eq "$(cat "$FAKE/first-update")" ]; }; then
      echo "Err:6 $FAKE_INDEX"
      say "E: Failed to fetch $FAKE_INDEX  File has unexpected size (374820 != 376004). Mirror sync in progress?" \
          "E: $FAKE_INDEX の取得に失敗しました  ファイルサイズが想定外です (374820 != 376004)。ミラー同期中ですか?"
      say "E: Some index files failed to download. They have been ignored, or old ones used instead." \
          "E: いくつかのインデックスファイルのダウンロードに失敗しました。これらは無視されるか、古いものが代わりに使われます。"
      exit 100
    fi
    if [ "$FAKE_UPDATE" = unsigned ]; then
      echo "Err:2 http://deb.example.org/debian bookworm Release"
      say "E: The repository 'http://deb.example.org/debian bookworm Release' is not signed." \
          "E: リポジトリ 'http://deb.example.org/debian bookworm Release' は署名されていません。"
      exit 100
    fi
    ! grep -qx i386 "$FAKE/archs" 2>/dev/null || touch "$FAKE/i386-known"
    if [ "$FAKE_UPDATE" = unreachable ]; then
      level=W; [ -z "$error_on_any" ] || level=E
      echo "Err:1 http://127.0.0.1:9/unreachable stable InRelease"
      say "$level: Failed to fetch $FAKE_UNREACHABLE  Could not connect to 127.0.0.1:9 (127.0.0.1). - connect (111: Connection refused)" \
          "$level: $FAKE_UNREACHABLE の取得に失敗しました  127.0.0.1:9 (127.0.0.1) へ接続できませんでした。 - connect (111: 接続を拒否されました)"
      say "$level: Some index files failed to download. They have been ignored, or old ones used instead." \
          "$level: いくつかのインデックスファイルのダウンロードに失敗しました。これらは無視されるか、古いものが代わりに使われます。"
      [ -z "$error_on_any" ] || exit 100
    fi ;;
  install)
    [ -n "$no_remove" ] || { echo "stand-in: an install that may remove packages"; exit 99; }
    [ "${DEBIAN_FRONTEND:-}" = noninteractive ] || { echo "stand-in: an install that may stop to ask"; exit 99; }
    printf '%s\n' "Reading package lists..." "Building dependency tree..." "Reading state information..."
    for p in "${packages[@]}"; do
      if [[ $p == *:i386 ]] && [ ! -f "$FAKE/i386-known" ]; then
        say "E: Unable to locate package $p" "E: パッケージ $p が見つかりません"; exit 100
      fi
      case " $FAKE_BROKEN " in
        *" $p "*) case $p in
                    wine32:i386) [[ " $FAKE_MACHINE " != *" partial "* ]] || echo libc6:i386 >>"$FAKE/installed"
                                 say "Some packages could not be installed. This may mean that you have" \
                                     "インストールすることができないパッケージがありました。おそらく、あり得"
                                 say "The following information may help to resolve the situation:" \
                                     "以下の情報がこの問題を解決するために役立つかもしれません:"
                                 echo
                                 say "The following packages have unmet dependencies:" "以下のパッケージには満たせない依存関係があります:"
                                 say " libc6:i386 : Depends: libgcc-s1:i386 but it is not going to be installed" \
                                     " libc6:i386 : 依存: libgcc-s1:i386 しかし、インストールされようとしていません"
                                 say "E: Unable to correct problems, you have held broken packages." \
                                     "E: 問題を解決することができません。壊れた変更禁止パッケージがあります。"
                                 if [[ " $FAKE_MACHINE " == *" apt3 "* ]]; then
                                   echo "E: The following information from --solver 3.0 may provide additional context:"
                                   printf '   %s\n' "Unable to satisfy dependencies. Reached two conflicting decisions:" \
                                     "1. libc6:i386=2.41-12 is selected for install" "2. libc6:i386 Depends libgcc-s1:i386"
                                 fi ;;
                    # apt that dies without a word of its own
                    cmake) echo "Segmentation fault"; exit 139 ;;
                    # a package the mirror no longer has: apt had chosen it
                    fonts-wine) say "The following NEW packages will be installed:" "以下のパッケージが新たにインストールされます:"
                                echo "  $p"
                                say "E: Failed to fetch http://deb.debian.org/debian/pool/main/w/wine/${p}_8.0_all.deb  404  Not Found" \
                                    "E: http://deb.debian.org/debian/pool/main/w/wine/${p}_8.0_all.deb の取得に失敗しました  404  Not Found"
                                say "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" \
                                    "E: いくつかのアーカイブを取得できません。apt-get update を実行するか --fix-missing オプションを付けて試してみてください。" ;;
                    *) say "E: Unable to locate package $p" "E: パッケージ $p が見つかりません" ;;
                  esac
                  exit 100 ;;
      esac
    done
    printf '%s\n' "${packages[@]}" >>"$FAKE/installed" ;;
  *) say "E: Invalid operation $command" "E: 不正な操作 $command"; exit 100 ;;
esac
EOF
# dpkg's status of a held package is "hold ok installed".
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
    if grep -q ":$2\$" "$FAKE/installed" 2>/dev/null; then
      echo "dpkg: error: cannot remove architecture '$2' currently in use by the database" >&2; exit 2
    fi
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
# localedef makes the locale, but outside locale.gen: the next upgrade of the
# locales package loses it.
printf '#!/bin/sh\necho "localedef $*" >>"$FAKE/calls"\necho ja_JP.utf8 >>"$FAKE/locales"\n' >"$bin/localedef"
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$bin/id"
printf '#!/bin/sh\ncat "$FAKE/locales"\n' >"$bin/locale"
printf '#!/bin/sh\necho "sleep $1" >>"$FAKE/calls"\n' >"$bin/sleep"
chmod +x "$bin"/*

# --- Rows ----------------------------------------------------------------------
both="win32 win64"
test_groups="dll tests gui wine-each"
rows=$(cat <<EOF
nothing missing|0|$both|$test_groups|all|ok||0|-|none
an index mid-sync, tried again, then done without|0|$both|$test_groups||mid-sync||0|calls=2=^sleep 10$;trying again in 10 s;could not be updated; going on with the others;$index;installing .*wine64|\(E: Unable to locate package wine32:i386\)
an index that recovers|0|$both|dll wine||once||0|trying again;installing 32-bit Wine;!could not be updated|none
a failed update is tried again within the hour|0|$both|dll wine-each||mid-sync,ok||0|updating the package indexes;installing 32-bit Wine|none
a tree never built: its log goes into a new build/setup|0|$both|dll|all -cmake unbuilt|ok||0|installing cmake|none
an update within the hour is reused|0|$both|dll|recent|ok||0|installing cmake;!updating|none
i386 added and its index fetched before 32-bit Wine|0|$both|dll wine|recent|ok||0|updating the package indexes;installing 32-bit Wine|none
32-bit Wine not installable: the 64-bit suite alone|0|$both|$test_groups||ok|wine32:i386|0|32-bit Wine cannot be installed;Depends: libgcc-s1:i386;held broken packages|^wine32:i386 cannot be installed \(libc6:i386 : Depends: libgcc-s1:i386 but it is not going to be installed; E: Unable to correct problems, you have held broken packages.\)\$
32-bit Wine not installable: the demo takes 64-bit Wine|0|$both|dll wine||ok|wine32:i386|0|32-bit Wine cannot be installed;installing wine64 g\+\+-mingw-w64-x86-64-posix|cannot be installed
the toolchain not installable|0|$both|$test_groups||ok|g++-mingw-w64-i686-posix|1|cannot install cmake make g\+\+-mingw-w64-i686-posix;E: Unable to locate package g\+\+-mingw-w64-i686-posix;by hand, as root: apt-get update && apt-get install --no-install-recommends cmake|none
the locale missing: enabled in locale.gen, then made|0|$both|dll wine|all no-locale|ok||0|making the locale ja_JP.UTF-8|none
a package on hold is installed|1000|$both|dll wine|all held:cmake|ok||0|-|none
not root, the locale missing|1000|$both|dll wine|all no-locale|ok||1|the locale ja_JP.UTF-8;^    echo 'ja_JP.UTF-8 UTF-8' >>[^ ]*locale.gen && locale-gen\$;!apt-get|none
not root, 32-bit Wine can run: the plan, 32-bit Wine a command of its own|1000|$both|dll wine||ok||1|^bootstrap: this command needs what is not installed: cmake make .* wine32:i386$;~as root, run:\n    dpkg --add-architecture i386\n    apt-get update\n    apt-get install --no-install-recommends cmake make [^:\n]*locales\n    apt-get install --no-install-recommends wine32:i386\n;^bootstrap: where wine32:i386 cannot be installed, the command runs its Windows programs on the 64-bit build instead, which needs:\$;^    apt-get install --no-install-recommends wine64 g\+\+-mingw-w64-x86-64-posix [^:]*\$;dpkg --remove-architecture i386|none
not root, no 32-bit mode: the 64-bit toolchain|1000|win64|dll wine||ok||1|^    apt-get install --no-install-recommends cmake make .* wine64 g\+\+-mingw-w64-x86-64-posix;!i386|none
not root, only 32-bit Wine missing|1000|$both|$test_groups|all -wine32:i386|ok||0|-|needs root
not root, both Wines missing: nothing goes on|1000|$both|dll wine|all i386 -wine32:i386 -wine64|ok||1|~as root, run:\n    apt-get update\n    apt-get install --no-install-recommends wine32:i386\n;^    apt-get install --no-install-recommends wine64\$;!can go again|none
not root, cmake missing: 64-bit Wine, installed, would stand in for 32-bit Wine|1000|$both|dll wine|all -wine32:i386 -cmake|ok||1|^bootstrap: where wine32:i386 cannot be installed, the command runs its Windows programs on the 64-bit build instead\$;!apt-get install --no-install-recommends wine64|none
--windows win32, 32-bit Wine not installable: it stops, and i386 goes again|0|win32|dll wine||ok|wine32:i386|1|cannot install wine32:i386;held broken packages;by hand, as root: dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends wine32:i386;i386, added for 32-bit Wine alone, is taken away again|none
apt in Japanese: an unreachable source is tried again and named|0|$both|dll wine|ja|unreachable||0|trying again in 10 s;could not be updated; going on with the others;^    http://127\.0\.0\.1:9/unreachable/dists/stable/InRelease  Could not connect;installing 32-bit Wine|none
apt in Japanese: why 32-bit Wine cannot be installed, in apt's words|0|$both|$test_groups|ja|ok|wine32:i386|0|32-bit Wine cannot be installed|^wine32:i386 cannot be installed \(libc6:i386 : Depends: libgcc-s1:i386 but it is not going to be installed; E: Unable to correct problems, you have held broken packages.\)\$
apt's lock held for a while: set-up waits, saying so once, then updates and installs|0|$both|dll|lock:3|ok||0|~updating the package indexes [^\n]*\nbootstrap: apt's lock is held by process 4343 \(apt-get\)\x3b waiting for it \(at most 300 s in all\)\nbootstrap: installing cmake ;calls=3=^sleep 5$;calls=4=^apt-get update;installing cmake;!still held|none
apt's lock held while it installs: dpkg's lock, waited for|0|$both|dll|recent lock:2|ok||0|^bootstrap: apt's lock is held by process 4242 \(unattended-upgr\); waiting for it;calls=2=^sleep 5$;calls=3=^apt-get install;!updating|none
apt's lock never freed: set-up stops with apt's words|0|$both|dll|lock:never|ok||1|calls=60=^sleep 5$;^bootstrap: apt's lock is still held by process 4343 \(apt-get\) after 300 s$;^bootstrap: cannot update the package indexes while another process holds apt's lock;^    E: Could not get lock /var/lib/apt/lists/lock;by hand, as root: apt-get update$;!installing|none
Debian 13's apt: why 32-bit Wine cannot be installed, without its solver's lines|0|$both|dll wine|all -wine32:i386 apt3|ok|wine32:i386|0|^    E: Unable to correct problems;!Reached two conflicting|held broken packages.; E: The following information from --solver 3.0 may provide additional context:\)$
apt's lock held by a process apt does not name|0|$both|dll|recent lock:2 unnamed-lock|ok||0|^bootstrap: apt's lock is held by another process; waiting for it;installing cmake|none
an index apt does not trust: named in apt's words, then on without it|0|$both|dll|all -cmake|unsigned||0|calls=2=^sleep 10$;could not be updated; going on with the others;^    E: The repository 'http://deb.example.org/debian bookworm Release' is not signed\.$;installing cmake|none
neither Wine installable: i386 taken away once, then set-up stops|0|$both|dll wine||ok|wine32:i386 wine64|1|calls=1=^dpkg --remove-architecture i386$;cannot install wine64 |cannot be installed
32-bit Wine half installed: i386 stays, and set-up says how to take it away|0|$both|dll wine|partial|ok|wine32:i386|0|^bootstrap: i386 stays added .*; to take it away: dpkg --remove-architecture i386$|cannot be installed
locale-gen that makes no ja_JP.UTF-8: set-up stops|0|$both|dll wine|all no-locale silent-locale-gen|ok||1|^bootstrap: locale-gen did not make ja_JP.UTF-8|none
locale-gen that fails: set-up stops, naming its log|0|$both|dll wine|all no-locale failing-locale-gen|ok||1|^bootstrap: locale-gen failed. its output is in [^ ]*apt.log$|none
i386 added before, 32-bit Wine not installable: i386 stays, 64-bit Wine comes|0|$both|dll wine|i386|ok|wine32:i386|0|calls=1=^apt-get install -y -q --no-install-recommends --no-remove wine64 ;32-bit Wine cannot be installed;!i386, added for 32-bit Wine alone|cannot be installed
apt that dies without an error line of its own: its last line|0|$both|dll|recent|ok|cmake|1|^bootstrap: cannot install cmake make .*; apt said:$;~apt said:\n    Segmentation fault\n|none
a download that fails: apt's errors, not its list of packages|0|$both|dll gui|recent|ok|fonts-wine|1|~apt said:\n    E: Failed to fetch [^\n]*fonts-wine_8\.0_all\.deb  404  Not Found\n    E: Unable to fetch some archives[^\n]*\nbootstrap: to do it by hand|none
no group at all: nothing to do|0|$both||all|ok||0|-|none
no --windows: the groups without Wine|0|-|dll lint|all|ok||0|installing clang-tidy cppcheck;!wine|none
variables of the script's names in the environment change nothing|0|$both|dll wine-each|all -wine32:i386 env|ok|wine32:i386|0|32-bit Wine cannot be installed;!no-such-package;!clang-tidy|cannot be installed
32-bit Wine there since a run that could not install it: the old note goes|0|$both|dll wine|all noted|ok||0|-|none
EOF
)

# One row, on a stand-in machine of its own.
bootstrap_row() {
  local n=$1 name uid windows groups machine updates broken want_exit outputs marker
  IFS='|' read -r name uid windows groups machine updates broken want_exit outputs marker <<<"$2"
  fake=$work/machine-$n
  tree=$fake/tree
  mkdir -p "$fake/lists" "$tree/scripts"
  cp "$root/scripts/bootstrap.sh" "$root/scripts/windows-arch.sh" "$tree/scripts/"
  local environment=() windows_option=(--windows "$windows")
  [ "$windows" != - ] || windows_option=()
  lang=C.UTF-8
  lock=""
  printf '%s\n' C.utf8 ja_JP.utf8 >"$fake/locales"
  printf '%s\n' "# en_US.UTF-8 UTF-8" "# ja_JP.UTF-8 UTF-8" >"$fake/locale.gen"
  for fact in $machine; do
    case $fact in
      all) printf '%s\n' $all >"$fake/installed" ;;
      -*) sed -i "/^${fact#-}\$/d" "$fake/installed" ;;
      held:*) echo "${fact#held:}" >>"$fake/held" ;;
      i386) echo i386 >"$fake/archs"; touch "$fake/i386-known" ;;
      recent) touch "$fake/lists/ombry-bootstrap-updated" ;;
      no-locale) echo C.utf8 >"$fake/locales" ;;
      ja) lang=ja_JP.UTF-8 ;;
      lock:*) lock=${fact#lock:} ;;
      noted) mkdir -p "$tree/build/setup"; echo "wine32:i386 was not installed" >"$tree/build/setup/wine32-unavailable" ;;
      env) environment=(archs=win32 groups=lint hard=no-such-package fallback=no-such-package
                        wine64_packages=no-such-package) ;;
    esac
  done
  touch "$fake/apt-runs"
  if [[ " $machine " != *" unbuilt "* ]]; then
    mkdir -p "$tree/build/setup"
    echo "the log of an earlier run as root" >"$tree/build/setup/apt.log"
  fi
  IFS=',' read -ra runs <<<"$updates"
  local run=0
  for update in "${runs[@]}"; do
    run=$((run + 1))
    status=0
    # "once": the first update of this run fails.
    echo $(($(cat "$fake/updates" 2>/dev/null || echo 0) + 1)) >"$fake/first-update"
    out=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u DEBIAN_FRONTEND LANG="$lang" PATH="$bin:$PATH" FAKE="$fake" FAKE_UID="$uid" \
              FAKE_UPDATE="$update" FAKE_BROKEN="$broken" FAKE_INDEX="$index" FAKE_UNREACHABLE="$unreachable" \
              FAKE_LOCK="$lock" FAKE_MACHINE="$machine" FAKE_RUN="$run" BOOTSTRAP_APT_LISTS="$fake/lists" \
              BOOTSTRAP_LOCALE_GEN="$fake/locale.gen" \
              "${environment[@]}" \
              "$tree/scripts/bootstrap.sh" "${windows_option[@]}" $groups 2>&1) || status=$?
  done
  problems=()
  [ "$status" = "$want_exit" ] || problems+=("exit $status, expected $want_exit")
  local pattern others=() count
  IFS=';' read -ra patterns <<<"$outputs"
  for pattern in "${patterns[@]}"; do
    if [[ $pattern =~ ^calls=([0-9]+)=(.*)$ ]]; then
      count=$(grep -cE -- "${BASH_REMATCH[2]}" "$fake/calls" 2>/dev/null || true)
      [ "$count" = "${BASH_REMATCH[1]}" ] ||
        problems+=("$count calls match '${BASH_REMATCH[2]}', expected ${BASH_REMATCH[1]}")
    else
      others+=("$pattern")
    fi
  done
  check_output "$out" "$(IFS=';'; echo "${others[*]}")"
  note=$tree/build/setup/wine32-unavailable
  if [ "$marker" = none ]; then
    [ ! -f "$note" ] || problems+=("a wine32-unavailable note: $(cat "$note")")
  else
    grep -qE -- "$marker" "$note" 2>/dev/null || problems+=("the wine32-unavailable note does not match '$marker'")
  fi
  local log=$tree/build/setup/apt.log calls_run logged earlier
  if [ "$uid" = 0 ]; then
    calls_run=$(grep -cx "$run" "$fake/apt-runs" 2>/dev/null || true)
    logged=$(grep -cx "stand-in apt-get, run $run" "$log" 2>/dev/null || true)
    earlier=$(grep -c "^stand-in apt-get, run\|^the log of an earlier run" "$log" 2>/dev/null || true)
    [ "$logged" = "$calls_run" ] || problems+=("apt.log holds the output of $logged of the last run's $calls_run apt-get calls")
    [ "$earlier" = "$logged" ] || problems+=("apt.log holds output of an earlier run")
  elif [[ " $machine " != *" unbuilt "* ]] && [ "$(cat "$log")" != "the log of an earlier run as root" ]; then
    problems+=("without root, apt.log was changed")
  fi
  if [[ $update =~ ^(mid-sync|unreachable|unsigned)$ ]] && [ -f "$fake/lists/ombry-bootstrap-updated" ]; then
    problems+=("the indexes failed to update, yet the update is stamped as recent")
  fi
  if [[ $update =~ ^(ok|once)$ ]] && [ -f "$fake/updates" ] && [ ! -f "$fake/lists/ombry-bootstrap-updated" ]; then
    problems+=("every index updated in the end, yet the update is not stamped as recent")
  fi
  if [[ " $machine " != *" i386 "* ]] && grep -qx i386 "$fake/archs" 2>/dev/null &&
     ! grep -q ':i386$' "$fake/installed" 2>/dev/null; then
    problems+=("i386 is left added, with nothing of i386 installed")
  fi
  if [[ " $machine " == *" i386 "* ]] && ! grep -qx i386 "$fake/archs" 2>/dev/null; then
    problems+=("i386, added before set-up ran, was taken away")
  fi
  if [[ " $machine " == *" no-locale "* ]] && [ "$want_exit" = 0 ]; then
    # Made from locale.gen, where an upgrade of the locales package finds it.
    grep -qx 'ja_JP.UTF-8 UTF-8' "$fake/locale.gen" || problems+=("ja_JP.UTF-8 is not enabled in locale.gen")
    grep -qx ja_JP.utf8 "$fake/locales" || problems+=("the locale ja_JP.UTF-8 was not made")
  fi
  if [ "$want_exit" = 0 ] && [ -n "$broken" ] && [ "$uid" = 0 ]; then
    # What the suite then runs, and what its first line says.
    explain=$(OMBRY_32BIT=native "$tree/scripts/windows-arch.sh" --explain)
    archs=$(OMBRY_32BIT=native "$tree/scripts/windows-arch.sh")
    [ "$archs" = win64 ] || problems+=("windows-arch.sh chose '$archs', expected win64")
    grep -qE "^32-bit programs run here, but wine32:i386 cannot be installed \(.*E: .*\): the 32-bit DLL is checked" \
      <<<"$explain" || problems+=("windows-arch.sh says: $explain")
  fi
  report "$name" "$out" "$fake/calls"
}

run_rows bootstrap_row "$rows"
