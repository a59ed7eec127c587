# The screens drawn for a terminal that erases in the current background (tmux) and for one
# that erases in its default colours (GNU screen, run inside tmux): at the opening's end, the
# menu and the first question both show the same glyphs in the same colours (a blank's
# foreground aside, which does not show).
source "$(dirname "$0")/lib.sh"

if ! type -P screen >/dev/null; then
  echo "GNU screen is not installed: end-to-end test skipped" >&2
  exit 77
fi

# The program inside GNU screen, with no screenrc, its sockets in the test's directory; screen
# is told the tmux pane takes 256 colours.
mkdir -m 700 "$E2E_TMP/screen-sockets"
cat >"$E2E_TMP/in-screen.sh" <<EOF
#!/bin/sh
export SCREENDIR=$E2E_TMP/screen-sockets SCREENRC=/dev/null
exec env TERM=screen-256color screen -q $ZOKAPP
EOF
chmod +x "$E2E_TMP/in-screen.sh"

start tmux
ZOKAPP=$E2E_TMP/in-screen.sh start screen

# same_screen <what> [<sed script>]: both terminals show the same cells, each read through the
# sed script when one is given.
same_screen() {
  local a b
  a=$(shown_cells tmux | sed "${2:-}")
  b=$(shown_cells screen | sed "${2:-}")
  if [ "$a" != "$b" ]; then
    fail "$1: GNU screen shows otherwise than tmux" screen
    diff <(echo "$a" | tr '|' '\n') <(echo "$b" | tr '|' '\n') | head -20 >&2
  fi
}

for id in tmux screen; do wait_row "$id" 12 "...Press Enter..." || finish; done
# The prompt's dots on row 12 run through their colours in each instance on its own clock: at
# the opening's end their glyphs are compared, not their colours.
same_screen "the opening's end" '12s#\. [0-9]*/[0-9]*|#. (running)|#g'
for id in tmux screen; do keys "$id" Enter; done
for id in tmux screen; do wait_colours "$id" 20 29 48 14/1 || finish; done
same_screen "the menu"
for id in tmux screen; do keys "$id" Down Enter; done
for id in tmux screen; do wait_row "$id" 0 "So you wanna be a courier" || finish; done
for id in tmux screen; do keys "$id" Enter; done
for id in tmux screen; do wait_row "$id" 0 "questions *COMPLETELY*." || finish; done
for id in tmux screen; do keys "$id" Enter; done
for id in tmux screen; do wait_row "$id" 0 "Please Enter the handle you currently go by:" || finish; done
for id in tmux screen; do typetext "$id" "Quiet Fox"; done
for id in tmux screen; do wait_row "$id" 0 "Quiet Fox" || finish; done
same_screen "the first question, answered in part"
for id in tmux screen; do keys "$id" Escape; done
wait_end tmux
finish
