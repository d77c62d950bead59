#!/bin/sh
# in-turn.sh COMMAND [ARGUMENT...]: one step of a make command, while no
# other runs in this tree (they share the build folder); one started meanwhile
# says so and waits. flock holds the lock (build/.lock) itself (-o): neither
# the command nor what it starts (a Wine server that outlives it) keeps it.
# (A command that exits 200 itself would be started again.)
set -u
lock=$(cd "$(dirname "$0")/.." && pwd)/build/.lock
mkdir -p "${lock%/*}"
flock -n -o -E 200 "$lock" "$@"
status=$?
[ "$status" -eq 200 ] || exit "$status"
echo "make: another command is running in this tree; this one waits for it to end"
exec flock -o "$lock" "$@"
