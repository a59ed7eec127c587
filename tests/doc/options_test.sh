# shellcheck shell=bash
# options.sh on copies of the manual page and the README with one fault each: an option's
# item, its value's name, its place in the SYNOPSIS or its row in the README taken away, or an
# option the program lacks added, must fail and name it; the documents as they stand, and a
# README without a table of options, pass.
#
#   options_test.sh PROGRAM MANUAL README
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/verdict.sh
. "$here/../support/verdict.sh"
program=$1 manual=$2 readme=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# expect NAME pass|fail PATTERN MANUAL_SED README_SED: options.sh on the documents changed by the
# two sed scripts ends so, its output matching PATTERN.
expect() {
  local out rc
  sed -e "$4" "$manual" >"$work/$1.1"
  sed -e "$5" "$readme" >"$work/$1.md"
  out=$(bash "$here/options.sh" "$program" "$work/$1.1" "$work/$1.md" 2>&1)
  rc=$?
  verdict "$1" "$2" "$3" "$rc" "$out"
}

expect as_they_stand pass "^ok: " "" ""
expect item_gone fail "OPTIONS has no item for --idle" \
  '/^\.TP/{N;s/\n\.BI \\-\\-idle .*/\n.B \\-\\-idel/;}' ""
expect value_gone fail "item of --door32 does not name its value FILE" \
  's/^\.BI \\-\\-door32 .*/.B \\-\\-door32/' ""
expect synopsis_gone fail "SYNOPSIS lacks --utf8" \
  '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/s/ | \\-\\-utf8//' ""
expect stray_item fail "the program lacks is documented: --colour" \
  's/^\.SH KEYS/.TP\n.B \\-\\-colour\nsay more.\n&/' ""
# shellcheck disable=SC2016 # the backquotes of Markdown
expect readme_row_gone fail "\.md: the table of options lacks --door32 FILE" "" \
  '/^| `--door32 FILE`/d'
# shellcheck disable=SC2016
expect readme_value_gone fail "\.md: the table of options lacks --idle MINUTES" "" \
  's/^| `--idle MINUTES`/| `--idle`/'
expect readme_no_table pass "has no table of options" "" 's/^## Options$/## Choices/'

[ "$failed" = 0 ] && echo "all cases as expected"
exit "$failed"
