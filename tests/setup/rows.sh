# What the set-up tests share. Sourced; a row keeps its findings in `problems`.
#
#   expect OUTPUT PATTERNS   ';'-separated grep -E patterns; "!P" must not
#                            match; "~P" is grep -P over the whole output;
#                            "-" alone: no output at all
#   report NAME OUTPUT [FILE]  ok, or FAIL with the problems, the output and
#                            FILE (what the stand-ins saw), and fails
#   run_rows FUNCTION ROWS   FUNCTION N LINE for each line, as many at once as
#                            there are processors; fails unless each reported ok

expect() {
  local pattern patterns
  IFS=';' read -ra patterns <<<"$2"
  for pattern in "${patterns[@]}"; do
    case $pattern in
      -) [ -z "$1" ] || problems+=("output where none was expected") ;;
      \~*) grep -qPz -- "${pattern#\~}" <<<"$1" || problems+=("no output matching '${pattern#\~}'") ;;
      !*) ! grep -qE -- "${pattern#!}" <<<"$1" || problems+=("output matching '${pattern#!}'") ;;
      *) grep -qE -- "$pattern" <<<"$1" || problems+=("no output matching '$pattern'") ;;
    esac
  done
}

report() {
  [ ${#problems[@]} -ne 0 ] || { echo "ok   $1"; return 0; }
  printf '%s\n' "FAIL $1" "${problems[@]/#/       }" "     output:" "       | ${2//$'\n'/$'\n'       | }"
  [ -z "${3:-}" ] || { echo "     the stand-ins saw:"; sed 's/^/       | /' "$3" 2>/dev/null; }
  return 1
}

run_rows() {
  local n=0 line
  mkdir -p "$work/reports"
  while IFS= read -r line; do
    n=$((n + 1))
    "$1" "$n" "$line" >"$work/reports/$n" 2>&1 &
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  done <<<"$2"
  wait || true
  for line in $(seq "$n"); do cat "$work/reports/$line"; done
  local passed; passed=$(cat "$work/reports"/* | grep -c '^ok ' || true)
  echo "$passed of $n rows passed"
  [ "$passed" -eq "$n" ]
}
