#!/usr/bin/env bash
# The tests give the same result whatever environment the suite is started in: a shell with
# no locale (env -i, cron, a CI runner), the C locale, UTF-8, a Latin-1 locale, and one with
# every variable the program reads set wrong (an 8-bit LC_CTYPE under LC_ALL=C, COLORTERM, GNU
# screen's STY, tmux's TMUX, a dumb TERM, a tiny COLUMNS and LINES).
#
#   environment_check.sh <port_tests> <tests/environment.sh>
#
# For each of those environments: the terminal tests (a GoogleTest program whose programs take
# their character set and terminal from what they inherit) pass, and a script that sources
# tests/environment.sh sees the tests' own environment and nothing of the caller's.
set -u
gtest=$1
environment=$2
failed=0

rows=(
  ""
  "LANG=C"
  "LANG=C.UTF-8"
  "LANG=en_US.ISO-8859-1 LC_ALL=en_US.ISO-8859-1"
  "LC_ALL=C LC_CTYPE=ru_RU.KOI8-R LC_MESSAGES=ja_JP.EUC-JP LANGUAGE=ru COLORTERM=truecolor
   STY=4242.pts-0.host WINDOW=0 TMUX=/nonexistent/tmux,1,0 TMUX_PANE=%1 TERM=dumb COLUMNS=20
   LINES=5"
)

# What a script of the tests must see, one variable a line, sorted.
want=$'LC_ALL=C.UTF-8\nTERM=xterm-256color'

for row in "${rows[@]}"; do
  # The row on one line, for the report.
  label=$(tr -s ' \n' ' ' <<<"${row:-no locale at all}")
  label=${label% }
  row_failed=0
  # shellcheck disable=SC2086 # the row's assignments, split at blanks
  if ! out=$(env -i PATH=/usr/bin:/bin HOME=/nonexistent $row "$gtest" \
    --gtest_filter='Terminal.*' --gtest_brief=1 2>&1); then
    echo "FAIL: the terminal tests fail under [$label]:"
    echo "$out" | tail -20
    row_failed=1
  fi
  # shellcheck disable=SC2086,SC2016 # the row split; $1 is the inner shell's
  seen=$(env -i PATH=/usr/bin:/bin HOME=/nonexistent $row bash -c \
    '. "$1" && env' _ "$environment" |
    grep -E '^(LANG|LANGUAGE|LC_[A-Z_]*|TERM|COLORTERM|STY|WINDOW|TMUX|TMUX_PANE|COLUMNS|LINES)=' |
    sort)
  if [ "$seen" != "$want" ]; then
    echo "FAIL: under [$label] a test script sees:"
    echo "$seen"
    row_failed=1
  fi
  if [ "$row_failed" = 1 ]; then failed=1; else echo "PASS: [$label]"; fi
done
exit "$failed"
