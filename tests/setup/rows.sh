# What the set-up tests share: a row's output held to its patterns, and how
# the row went. Sourced; the caller keeps the row's findings in `problems`.
#
#   check_output OUTPUT PATTERNS   PATTERNS ';'-separated grep -E patterns;
#                                  "!PATTERN" must not match; "~PATTERN" is a
#                                  grep -P pattern over the whole output (\n
#                                  for a line end); "-" alone: no output at all
#   report NAME OUTPUT [FILE]      ok, or FAIL with the problems, the output
#                                  and FILE (the calls the stand-ins saw);
#                                  counts the failures in `failures`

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
  failures=$((failures + 1))
  echo "FAIL $1"
  printf '       %s\n' "${problems[@]}"
  echo "     output:"
  sed 's/^/       | /' <<<"$2"
  if [ -n "${3:-}" ]; then
    echo "     calls:"
    sed 's/^/       | /' "$3" 2>/dev/null || true
  fi
}
