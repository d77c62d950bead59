#!/usr/bin/env bats
# The Makefile's commands where a failure or another command meets them: the
# project's Makefile, scripts/ and cmake/ in a tree of their own, whose set-up
# only decides that both builds run, and whose cmake and ctest are stand-ins
# that fail where a test says. The system test runs them for real.

setup() {
  project=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
  tree=$BATS_TEST_TMPDIR/tree
  mkdir -p "$tree/bin"
  cp -R "$project/Makefile" "$project/scripts" "$project/cmake" "$tree/"
  cat >"$tree/scripts/bootstrap.sh" <<'EOF'
#!/bin/sh
mkdir -p build/setup
printf '%s\n' "WINDOWS_ARCHS := win32 win64" "WINDOWS_WHY := both builds run here." \
  "WINE_win32 := /nonexistent/wine win32" "WINE_win64 := /nonexistent/wine64 win64" \
  >build/setup/windows.mk
EOF
  cat >"$tree/bin/cmake" <<'EOF'
#!/bin/sh
[ "$1" = --build ] || exit 0
[ -n "${FAKE_BUILD_FAILS:-}" ] || exit 0
echo "stand-in: the build of $3 fails ($FAKE_BUILD_FAILS)"
exit 1
EOF
  cat >"$tree/bin/ctest" <<'EOF'
#!/bin/sh
echo "ctest $*"
[ "$2" != "${FAKE_CTEST_FAILS:-}" ] || { echo "stand-in: a test of $2 fails"; exit 8; }
EOF
  chmod +x "$tree/scripts/bootstrap.sh" "$tree/bin/cmake" "$tree/bin/ctest"
  cd "$tree"
}

command() { PATH=$tree/bin:$PATH MAKEFLAGS= MAKELEVEL= run "$@"; }

@test "a suite that fails fails make test, and the suites after it still run" {
  FAKE_CTEST_FAILS=native command make test
  [ "$status" -ne 0 ]
  [[ $output == *"stand-in: a test of native fails"* ]]
  [[ $output == *"ctest --preset win32"*"ctest --preset win64 -LE gui"* ]]
}

@test "a build that fails a second time shows its own log, and only its own" {
  FAKE_BUILD_FAILS=first command make demo
  [ "$status" -ne 0 ]
  [[ $output == *"stand-in: the build of win32 fails (first)"* ]]
  FAKE_BUILD_FAILS=second command make demo
  [ "$status" -ne 0 ]
  [[ $output == *"(second)"* ]]
  [[ $output != *"(first)"* ]]
}

@test "two commands at once: the second says so and waits for the first to end" {
  scripts/in-turn.sh sleep 2 &
  sleep 0.5
  run scripts/in-turn.sh echo second
  wait
  [ "$status" -eq 0 ]
  [ "${lines[0]}" = "make: another command is running in this tree; this one waits for it to end" ]
  [ "${lines[1]}" = second ]
}

@test "what a command leaves running (a Wine server) keeps no later command waiting" {
  scripts/in-turn.sh sh -c 'sleep 30 >/dev/null 2>&1 & echo $! >left'
  run timeout 10 scripts/in-turn.sh echo next
  kill "$(cat left)"
  [ "$output" = next ]
}

@test "a build folder of another user's (root's command in a user's clone): all stop first" {
  [ "$(id -u)" -eq 0 ] || skip "only root can give a folder to another user"
  mkdir -p build/win32/wineprefix
  chown nobody build/win32/wineprefix
  command make demo
  [ "$status" -eq 2 ]
  [[ ${lines[0]} == *"build/win32/wineprefix/ belongs to nobody, not to root: run the command"* ]]
}
