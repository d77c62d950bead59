#!/bin/sh
# Runs one step of a make command while no other runs in this tree: commands
# share the build folder (configures, builds, logs, Wine prefixes), so one
# started meanwhile says so at once and waits for the other to end.
#
#   in-turn.sh COMMAND [ARGUMENT...]
#
# The lock (build/.lock) is held by this script alone: neither the command
# nor what it starts (a Wine server that outlives it) keeps it.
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
