# The screens drawn for a terminal that erases in the current background (tmux) and for one
# that erases in its default colours (GNU screen, run inside tmux): at the opening's end, the
# menu and the first question both show the same glyphs in the same colours (a blank's
# foreground aside, which does not show).
source "$(dirname "$0")/lib.sh"

if ! type -P screen >/dev/null; then
  echo "GNU screen is not installed: end-to-end test skipped" >&2
  exit 77
fi

# The program inside GNU screen, its sockets in the test's directory; screen is told the tmux
# pane takes 256 colours. Its one setting: when the pane goes, screen ends with the program
# instead of detaching and keeping it.
mkdir -m 700 "$E2E_TMP/screen-sockets"
echo "autodetach off" >"$E2E_TMP/screenrc"
cat >"$E2E_TMP/in-screen.sh" <<EOF
#!/bin/sh
export SCREENDIR=$E2E_TMP/screen-sockets SCREENRC=$E2E_TMP/screenrc
exec env TERM=screen-256color screen -q $ZOKAPP
EOF
chmod +x "$E2E_TMP/in-screen.sh"

start tmux
ZOKAPP=$E2E_TMP/in-screen.sh start screen

# same_screen <what>: both terminals show the same cells, within 2 s: the two programs run
# side by side, and an animation (the prompt's running dots) may be a frame apart in them at
# the moment the two are read.
same_screen() {
  local a b deadline=$(($(now_us) + 2000000))
  while :; do
    a=$(shown_cells tmux)
    b=$(shown_cells screen)
    [ "$a" = "$b" ] && return 0
    [ "$(now_us)" -gt "$deadline" ] && break
    sleep 0.05
  done
  fail "$1: GNU screen shows otherwise than tmux" screen
  diff <(echo "$a" | tr '|' '\n') <(echo "$b" | tr '|' '\n') | head -20 >&2
}

for id in tmux screen; do wait_row "$id" 12 "...Press Enter..." || finish; done
same_screen "the opening's end"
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
