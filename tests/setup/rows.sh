# What the set-up tests share: a row's output held to its patterns, and how
# the row went. Sourced; the caller keeps the row's findings in `problems`.
#
#   check_output OUTPUT PATTERNS   PATTERNS ';'-separated grep -E patterns;
#                                  "!PATTERN" must not match; "~PATTERN" is a
#                                  grep -P pattern over the whole output (\n
#                                  for a line end); "-" alone: no output at all
#   report NAME OUTPUT [FILE]      ok, or FAIL with the problems, the output
#                                  and FILE (the calls the stand-ins saw),
#                                  and a failing status
#   run_rows FUNCTION ROWS         FUNCTION N LINE for each line of ROWS, one
#                                  per processor at a time, each in a folder
#                                  of its own; then their reports in order and
#                                  how many passed; fails unless all did

check_output() {
  local out=$1 pattern patterns
  IFS=';' read -ra patterns <<<"$2"
  for pattern in "${patterns[@]}"; do
    if [ "$pattern" = - ]; then
      [ -z "$out" ] || problems+=("output where none was expected")
    elif [[ $pattern == ~* ]]; then
      grep -qPz -- "${pattern#\~}" <<<"$out" || problems+=("no output matching '${pattern#\~}'")
    elif [[ $pattern == !* ]]; then
      ! grep -qE -- "${pattern#!}" <<<"$out" || problems+=("output matching '${pattern#!}'")
    else
      grep -qE -- "$pattern" <<<"$out" || problems+=("no output matching '$pattern'")
    fi
  done
}

report() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $1"
    return 0
  fi
  echo "FAIL $1"
  printf '       %s\n' "${problems[@]}"
  echo "     output:"
  sed 's/^/       | /' <<<"$2"
  if [ -n "${3:-}" ]; then
    echo "     calls:"
    sed 's/^/       | /' "$3" 2>/dev/null || true
  fi
  return 1
}

# A row that ends without a report (a stand-in or the test itself went
# wrong) counts as failed.
run_rows() {
  local each=$1 line n=0 i passed
  local at_once
  at_once=$(nproc 2>/dev/null || echo 2)
  mkdir -p "$work/reports"
  while IFS= read -r line; do
    n=$((n + 1))
    "$each" "$n" "$line" >"$work/reports/$n" 2>&1 &
    while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  done <<<"$2"
  wait || true
  for i in $(seq "$n"); do cat "$work/reports/$i"; done
  passed=$(cat "$work/reports"/* | grep -c '^ok ' || true)
  echo "$passed of $n rows passed"
  [ "$passed" -eq "$n" ]
}
