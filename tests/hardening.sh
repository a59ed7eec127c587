#!/usr/bin/env bash
# The hardening of a built program, read off the binary itself with readelf:
#
#   hardening.sh <program> fortify|no-fortify
#
# - PIE: an ELF of type DYN, marked PIE;
# - full RELRO: a GNU_RELRO segment, and every symbol bound at start (BIND_NOW in FLAGS, or
#   NOW in FLAGS_1);
# - the stack protector: __stack_chk_fail among the symbols it takes from the C library;
# - with fortify (a build with _FORTIFY_SOURCE): checked functions (__*_chk) among them too.
#
# Skipped (77) without readelf (Debian: binutils).
set -u
source "$(dirname "$0")/environment.sh"

program=${1:?usage: hardening.sh <program> fortify|no-fortify}
fortify=${2:?usage: hardening.sh <program> fortify|no-fortify}
if ! command -v readelf >/dev/null; then
  echo "readelf is not installed (Debian: binutils): hardening check skipped" >&2
  exit 77
fi
[ -r "$program" ] || { echo "no program at $program" >&2; exit 2; }

failed=0
# has <what> <text> <pattern>: the text matches the extended pattern, or the check fails.
has() {
  if grep -qE "$3" <<<"$2"; then
    echo "ok   $1"
  else
    echo "FAIL $1" >&2
    failed=1
  fi
}

header=$(readelf -hW "$program") || exit 2
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
symbols=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { print $8 }')

has "PIE: an ELF of type DYN" "$header" '^ *Type: +DYN '
has "PIE: FLAGS_1 says PIE" "$dynamic" '\(FLAGS_1\) .*Flags:.* PIE\b'
has "full RELRO: a GNU_RELRO segment" "$segments" '^ *GNU_RELRO '
has "full RELRO: BIND_NOW" "$dynamic" '\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*Flags:.* NOW\b'
has "stack protector: __stack_chk_fail" "$symbols" '^__stack_chk_fail(@|$)'
if [ "$fortify" = fortify ]; then
  has "_FORTIFY_SOURCE: checked functions ($(grep -cE '^__[a-z0-9_]+_chk(@|$)' <<<"$symbols"))" \
    "$symbols" '^__[a-z0-9_]+_chk(@|$)'
fi
if [ "$failed" = 0 ]; then
  echo "PASS: $program hardened"
fi
exit "$failed"
