#!/bin/sh
# in-turn.sh COMMAND [ARGUMENT...]: one step of a make command, while no
# other runs in this tree (they share the build folder); one started meanwhile
# says so and waits. The lock (build/.lock) is this script's alone: neither the
# command nor what it starts (a Wine server that outlives it) keeps it.
set -eu
build=$(cd "$(dirname "$0")/.." && pwd)/build
mkdir -p "$build"
exec 8>>"$build/.lock"
if ! flock -n 8; then
  echo "make: another command is running in this tree; this one waits for it to end"
  flock 8
fi
status=0
"$@" 8>&- || status=$?
exit "$status"
