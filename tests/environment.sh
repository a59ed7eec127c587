# shellcheck shell=bash
# The environment every test script runs in, whatever the shell, the CI runner or cron that
# started the suite had (tests/main.cpp sets the same for the GoogleTest programs): the UTF-8
# locale in LC_ALL (named, never left to "C"), an xterm-like terminal, no colour
# announcement, neither GNU screen nor tmux around. Sourced by tests/e2e/lib.sh and
# tests/memcheck.sh; a test that wants another environment sets it for its own child.
while IFS= read -r zok_name; do
  unset "$zok_name"
done < <(compgen -e | grep '^LC_')
unset zok_name LANG LANGUAGE COLORTERM STY WINDOW TMUX TMUX_PANE COLUMNS LINES
export LC_ALL=C.UTF-8
export TERM=xterm-256color
