# A terminal that a program before this one left in an odd state: in tmux a scroll region,
# origin mode, insert mode, the line-drawing set in G0 or shifted in; in xterm 8-bit controls,
# modifyOtherKeys, left and right margins, reverse video and focus reports (below). The program
# draws every screen as in a terminal fresh from its start, and in tmux the PS courier
# application lands byte for byte.
source "$(dirname "$0")/lib.sh"

# The rows: the state's name and the bytes that leave the terminal in it (printf's format).
declare -A LEFT=(
  [fresh]=''
  [scroll-region]='\033[5;10r'
  [origin-mode]='\033[5;20r\033[?6h'
  [insert-mode]='\033[4h'
  [g0-line-drawing]='\033(0'
  [shifted-out]='\033)0\016'
)
PROG=$(printf '%q' "$ZOKAPP")

# left_row <state>: the PS courier application in a terminal left in <state>; the screens at
# the menu, the first question and the closing text are noted for comparison with the fresh
# terminal's.
left_row() {
  local id=$1 w
  start "$id" -x "sh -c $(printf '%q' "printf '${LEFT[$id]}'; exec $PROG")" || return
  w=$(work_of "$id")
  to_menu "$id" || return
  shown_cells "$id" >"$E2E_TMP/$id.menu"
  to_courier_questions "$id" || return
  shown_cells "$id" >"$E2E_TMP/$id.question"
  general_answers "$id" && courier_answers "$id" && essay_answers "$id" || return
  wait_row "$id" 3 "Upload this file, <initials>-ZOKAP.CUR" || return
  wait_row "$id" 14 "Press Enter" || return
  # The prompt's dots run: on its row only the glyphs and backgrounds are compared.
  shown_cells "$id" | sed '14s#\([^|]\) [^/|]*/#\1 #g' >"$E2E_TMP/$id.closing"
  keys "$id" Enter
  wait_row "$id" 20 "Apply as ZoK Cracker" || return
  keys "$id" Up Up Enter
  wait_end "$id" 10 || return
  check_left_cleanly "$id" "$id"
  same_bytes "$id" "$PS_COURIER_FILE" "$w/PS-ZOKAP.CUR"
}

table left_row "${!LEFT[@]}"
for id in "${!LEFT[@]}"; do
  [ "$id" = fresh ] && continue
  for s in menu question closing; do
    [ -s "$E2E_TMP/fresh.$s" ] && [ -s "$E2E_TMP/$id.$s" ] || continue
    if ! cmp -s "$E2E_TMP/fresh.$s" "$E2E_TMP/$id.$s"; then
      fail "$id: the $s screen differs from a fresh terminal's"
      diff "$E2E_TMP/fresh.$s" "$E2E_TMP/$id.$s" | head -6 >&2
    else
      echo "     $id: the $s screen as in a fresh terminal"
    fi
  done
done

# ---- In xterm -------------------------------------------------------------------------------
# The states that tmux keeps to itself or does not have, each left in xterm (under Xvfb, each
# row on an X server of its own): 8-bit controls, with which xterm sends the probe's answer
# and the keys as C1 bytes; modifyOtherKeys, with which it sends Ctrl-W as "ESC [ 27;5;119 ~";
# left and right margins, within which the rows would wrap; reverse video; focus reports,
# which xterm sends as the focus comes and goes (it goes twice here, at the menu and in the
# answer). The program runs in the C locale, so that xterm is asked for its set and must be
# found UTF-8 in every row. Each row's menu must look as the fresh xterm's, pixel for pixel,
# and "ab cd", Ctrl-W, "x" typed into the first answer must give "ab x". The screenshots are
# kept in the build's tests/e2e/screenshots/ to be looked at. Beside them an xterm set up for
# East Asian text (-cjk_width), which draws the glyphs of ambiguous width (the boxes, blocks and
# shades) two cells wide: asked, it must be found so, and its menu drawn in glyphs of one cell,
# the look-alikes where no such glyph exists, every letter where a fresh xterm has it.
declare -A XLEFT=(
  [fresh]=''
  [8-bit-controls]='\033 G'
  [modify-other-keys]='\033[>4;2m'
  [margins]='\033[?69h\033[20;60s'
  [reverse-video]='\033[?5h'
  [focus-reports]='\033[?1004h'
  [cjk-width]=''
)
# The glyphs of the screens' character set that are of ambiguous East Asian width.
AMBIGUOUS='♥♣♠•○♂♀♪↕¶§↑↓→←∟↔▲▼üéàêèìæÆòùáíóúªº¿½¼¡▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▀αßΓπΣστΦΘΩδ∞φε∩≡±≥≤÷≈°·√ⁿ²■'
SHOTS=$(dirname "$ZOKAPP")/tests/e2e/screenshots
X_MISSING=''
for tool in Xvfb xterm xdotool import compare; do
  command -v "$tool" >/dev/null || X_MISSING="$X_MISSING $tool"
done

# x_screen <id>: xterm's screen as text, its 25 rows (xterm's print-immediate, bound to F12).
x_screen() {
  local d=$E2E_TMP/x-$1 f='' n
  rm -f "$d/print/"*
  DISPLAY=$(cat "$d/display") xdotool key F12
  for n in $(seq 100); do
    f=$(ls "$d/print/"* 2>/dev/null | head -1)
    [ -n "$f" ] && [ "$(wc -l <"$f")" -ge 25 ] && break
    pause 0.05
  done
  [ -n "$f" ] && cat "$f"
}

# x_wait_row <id> <n> <text>: waits until row n of xterm's screen holds the text.
x_wait_row() {
  local id=$1 n=$2 text=$3 deadline=$(($(now_us) + E2E_LIMIT * 1000000)) s
  while :; do
    s=$(x_screen "$id" | sed -n "${n}p")
    case $s in *"$text"*) return 0 ;; esac
    if [ "$(now_us)" -gt "$deadline" ]; then
      fail "$id: row $n of xterm never held \"$text\"; it holds \"$s\""
      x_screen "$id" | cat -n >&2
      return 1
    fi
    pause 0.2
  done
}

# x_keys <id> <key>...: presses xdotool's named keys in the row's xterm.
x_keys() {
  local id=$1
  shift
  DISPLAY=$(cat "$E2E_TMP/x-$id/display") xdotool key --delay 60 "$@"
}

# x_shot <id> <name>: a screenshot of the row's xterm, kept as left-state-<id>-<name>.png. The
# window is drawn anew from xterm's own cells first (F11: redraw()), and shot until two shots
# in a row agree: how xterm drew the screen as it came depends on how the frames fell into its
# reads (a glyph that reaches past its cell is cut by a neighbour drawn after it), the same
# cells drawn at once do not.
x_shot() {
  local d=$E2E_TMP/x-$1 shot=$SHOTS/left-state-$1-$2.png n
  DISPLAY=$(cat "$d/display") xdotool key F11
  rm -f "$d/shot.png"
  for n in $(seq 20); do
    pause 0.1
    DISPLAY=$(cat "$d/display") import -window root -crop "$(cat "$d/size")+0+0" "$d/again.png"
    [ -e "$d/shot.png" ] && [ "$(compare -metric AE "$d/shot.png" "$d/again.png" null: 2>&1)" = 0 ] &&
      break
    mv "$d/again.png" "$d/shot.png"
  done
  mv "$d/shot.png" "$shot"
}

# x_focus_goes <id>: the focus goes to the root window and comes back, twice.
x_focus_goes() {
  local d=$E2E_TMP/x-$1 root
  root=$(DISPLAY=$(cat "$d/display") xdotool search --maxdepth 0 '' 2>/dev/null | head -1)
  for _ in 1 2; do
    DISPLAY=$(cat "$d/display") xdotool windowfocus --sync "$root" 2>/dev/null
    pause 0.1
    DISPLAY=$(cat "$d/display") xdotool windowfocus --sync "$(cat "$d/window")" 2>/dev/null
    pause 0.1
  done
}

x_row() {
  local id=$1 d=$E2E_TMP/x-$1 n wid=''
  mkdir -p "$d/work" "$d/print"
  # The X server on a display it chooses itself, which it writes once it listens; kept as it is
  # when its last client goes (-noreset), so that the search for xterm's window before xterm has
  # connected cannot make it start over under xterm's connection.
  Xvfb -displayfd 3 -screen 0 800x520x24 -nolisten tcp -noreset 3>"$d/display.n" 2>"$d/xvfb.log" &
  for n in $(seq 100); do [ -s "$d/display.n" ] && break; pause 0.1; done
  [ -s "$d/display.n" ] || { fail "$id: Xvfb did not start: $(cat "$d/xvfb.log")"; return; }
  echo ":$(head -1 "$d/display.n")" >"$d/display"
  printf '#!/bin/sh\nprintf %q\ncd %q || exit 99\nLC_ALL=C %q\necho $? >%q\nexec sleep 300\n' \
    "${XLEFT[$id]}" "$d/work" "$ZOKAPP" "$d/status" >"$d/run.sh"
  local wide=()
  [ "$id" = cjk-width ] && wide=(-cjk_width)
  DISPLAY=$(cat "$d/display") LC_ALL=C.UTF-8 xterm -u8 "${wide[@]}" -fa 'DejaVu Sans Mono' -fs 11 \
    -geometry 80x25+0+0 -title "e2e-$id" \
    -xrm 'XTerm*VT100.translations: #override <Key>F12: print-immediate()\n<Key>F11: redraw()' \
    -xrm "XTerm*printFileImmediate: $d/print/screen" -xrm 'XTerm*printOptsImmediate: 1' \
    -e sh "$d/run.sh" 2>"$d/xterm.log" &
  # The window once it is mapped (its geometry is its real size only then); a machine under load
  # may take some seconds to start xterm.
  for n in $(seq 300); do
    wid=$(DISPLAY=$(cat "$d/display") xdotool search --onlyvisible --name "^e2e-$id\$" 2>/dev/null |
      head -1)
    [ -n "$wid" ] && break
    pause 0.1
  done
  [ -n "$wid" ] || { fail "$id: no xterm window: $(cat "$d/xterm.log")"; return; }
  echo "$wid" >"$d/window"
  DISPLAY=$(cat "$d/display") xdotool windowfocus --sync "$wid"
  DISPLAY=$(cat "$d/display") xdotool getwindowgeometry "$wid" |
    sed -n 's/^ *Geometry: //p' >"$d/size"
  x_wait_row "$id" 12 "...Press Enter..." || return
  x_keys "$id" Return
  x_wait_row "$id" 20 "Apply as ZoK Cracker" || return
  [ "$id" = focus-reports ] && x_focus_goes "$id"
  pause 0.5 # (the highlight's flash after a focus report that became a key would show)
  x_screen "$id" >"$d/menu.txt"
  x_shot "$id" menu
  x_keys "$id" Down Return
  x_wait_row "$id" 13 "what it takes to be a ZoK courier" || return
  x_wait_row "$id" 15 "Press Enter" || return
  x_keys "$id" Return
  x_wait_row "$id" 9 "-ZoK Senior Staff" || return
  x_wait_row "$id" 15 "Press Enter" || return
  x_keys "$id" Return
  x_wait_row "$id" 8 "Please Enter the handle you currently go by:" || return
  x_keys "$id" a b space c d ctrl+w x
  [ "$id" = focus-reports ] && x_focus_goes "$id"
  x_wait_row "$id" 10 "ab x" || return
  pause 0.3
  local answer
  answer=$(x_screen "$id" | sed -n '10p' | sed 's/ *$//')
  [ "$answer" = "ab x" ] || fail "$id: the answer row holds \"$answer\", not \"ab x\""
  x_shot "$id" answer
  x_keys "$id" Escape
  for n in $(seq 100); do [ -s "$d/status" ] && break; pause 0.1; done
  [ "$(cat "$d/status" 2>/dev/null)" = 1 ] ||
    fail "$id: exit status $(cat "$d/status" 2>/dev/null), not 1"
}

if [ -n "$X_MISSING" ]; then
  echo "     not tried: the states left in xterm (missing:$X_MISSING)"
else
  mkdir -p "$SHOTS"
  table x_row "${!XLEFT[@]}"
  for id in "${!XLEFT[@]}"; do
    [ "$id" = fresh ] && continue
    f=$E2E_TMP/x-fresh/menu.txt
    [ -s "$f" ] && [ -s "$E2E_TMP/x-$id/menu.txt" ] || continue
    if [ "$id" = cjk-width ]; then
      wide=$(LC_ALL=C.UTF-8 grep -c "[$AMBIGUOUS]" "$E2E_TMP/x-$id/menu.txt")
      [ "$wide" = 0 ] || fail "xterm $id: $wide rows of the menu hold glyphs it draws two cells wide"
      # Each row's letters and digits in the columns where a fresh xterm shows them.
      if cmp -s <(LC_ALL=C.UTF-8 sed 's/[^A-Za-z0-9]/ /g; s/ *$//' "$f") \
        <(LC_ALL=C.UTF-8 sed 's/[^A-Za-z0-9]/ /g; s/ *$//' "$E2E_TMP/x-$id/menu.txt"); then
        echo "     xterm $id: the menu in glyphs of one cell, its letters where a fresh xterm's are"
      else
        fail "xterm $id: the menu's letters stand elsewhere than in a fresh xterm"
        diff "$f" "$E2E_TMP/x-$id/menu.txt" | head -6 >&2
      fi
      continue
    fi
    cmp -s "$f" "$E2E_TMP/x-$id/menu.txt" ||
      fail "xterm $id: the menu's text differs from a fresh xterm's"
    pixels=$(compare -metric AE "$SHOTS/left-state-fresh-menu.png" \
      "$SHOTS/left-state-$id-menu.png" null: 2>&1)
    if [ "$pixels" = 0 ]; then
      echo "     xterm $id: the menu as in a fresh xterm, pixel for pixel"
    else
      fail "xterm $id: the menu differs from a fresh xterm's in $pixels pixels (see $SHOTS)"
    fi
  done
fi
finish
