#!/usr/bin/env bash
# lint.sh BUILD_DIR (the 32-bit build, configured): clang-tidy (.clang-tidy) and
# cppcheck over the sources of src/ and tools/ as the build compiles them
# (BUILD_DIR/compile_commands.json), no finding allowed; a finding wrong for
# the code is suppressed at its line, saying why. clang is told what the cross
# compiler knows by itself: its target and libstdc++'s folders; and it reads
# the Shift_JIS literals (-fexec-charset=CP932) as UTF-8.
set -uo pipefail
build=$1
cd "$(dirname "$0")/.."
cxx=$(i686-w64-mingw32-g++-posix -print-file-name=include)/c++
status=0
run-clang-tidy -quiet -p "$build" -extra-arg=--target=i686-w64-mingw32 -extra-arg=-isystem"$cxx" \
  -extra-arg=-isystem"$cxx/i686-w64-mingw32" -extra-arg=-fexec-charset=UTF-8 "$PWD/(src|tools)/" \
  >"$build/clang-tidy.log" 2>&1 || status=1
# Its findings, without its lines of progress (each file's command, and its count of
# warnings in system headers) or colours (clang-tidy 14's are always on).
sed -E 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" |
  grep -vE '^(clang-tidy|[0-9]+ warnings? generated)'
[ "$status" -eq 0 ] || echo "lint.sh: clang-tidy has findings (above)"
cppcheck --quiet --project="$build/compile_commands.json" --file-filter='src/*' \
  --file-filter='tools/*' --std=c++20 --platform=win32A --inline-suppr \
  --enable=warning,style,performance,portability --suppress=missingIncludeSystem \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
  --error-exitcode=1 || { echo "lint.sh: cppcheck has findings (above)"; status=1; }
[ "$status" -ne 0 ] || echo "lint.sh: clang-tidy and cppcheck: no findings"
exit "$status"
