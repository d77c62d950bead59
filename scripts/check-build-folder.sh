#!/bin/sh
# Whether this user can use the build folder, which every command writes and
# where Wine refuses another user's prefix (root's make demo in a user's
# clone): else the command would fail later, in words that hide the cause.
# Prints why and what to do, on one line, and exits 1.
set -eu
cd "$(dirname "$0")/.."
me=$(id -un)
if [ ! -e build ]; then
  [ -w . ] || { echo "build/ cannot be made in $(pwd): the folder is not writable by $me"; exit 1; }
  exit 0
fi
# The first entry of another user's, or a folder that this user cannot write.
foreign=$(find build \( ! -user "$(id -u)" -o \( -type d ! -writable \) \) -print -quit \
  2>/dev/null) || foreign=${foreign:-build}
[ -n "$foreign" ] || exit 0
owner=$(stat -c %U "$foreign")
[ ! -d "$foreign" ] || foreign=$foreign/
if [ "$owner" = "$me" ]; then
  echo "$foreign is not writable by $me: make it writable (chmod -R u+w build)" \
    "or remove it (rm -rf build)"
elif [ "$me" = root ]; then
  echo "$foreign belongs to $owner, not to root: run the command as $owner," \
    "or remove the build folder first (rm -rf build)"
else
  echo "$foreign belongs to $owner, and $me cannot use it: remove the build folder" \
    "(sudo rm -rf build), or run the command as $owner"
fi
exit 1
