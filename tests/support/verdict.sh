# shellcheck shell=bash
# Sourced by the scripts that hold a check to small fixtures of their own: the verdict on one
# case. A case that did not end as expected sets failed=1.

# verdict NAME pass|fail PATTERN STATUS OUTPUT: the check ran on case NAME, ended with STATUS and
# printed OUTPUT; it was to pass or fail, with output matching PATTERN. Says ok or FAIL.
verdict() {
  if { [ "$2" = pass ] && [ "$4" != 0 ]; } || { [ "$2" = fail ] && [ "$4" = 0 ]; } ||
    ! grep -q -- "$3" <<<"$5"; then
    echo "FAIL: $1: expected to $2 with \"$3\"; got (status $4):"
    echo "$5"
    # shellcheck disable=SC2034 # the sourcing script reads it
    failed=1
  else
    echo "ok: $1: $(head -1 <<<"$5")"
  fi
}
