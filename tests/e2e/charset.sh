# The terminal's character set from the command line, the locale and the terminal's answer: an
# unknown option is refused before the terminal is touched; in the C locale, which names no
# character set, the program asks the terminal: tmux, which decodes UTF-8, gets the glyphs, and
# GNU screen run in the C locale, which does not, the ASCII look-alikes; --utf8 gives the
# glyphs with no question; the question takes nothing of what stood on the screen (tmux's
# history keeps it as with --utf8). The glyphs of the PC's control codes, typed in tmux and in GNU
# screen -U (a UTF-8 window and a Latin-1 one), are characters, never keys.
source "$(dirname "$0")/lib.sh"

# in_locale <name> <locale>: a script that runs the program in that locale, whatever the
# test's own.
in_locale() {
  printf '#!/bin/sh\nLC_ALL=%s exec %q "$@"\n' "$2" "$ZOKAPP" >"$E2E_TMP/$1.sh"
  chmod +x "$E2E_TMP/$1.sh"
  echo "$E2E_TMP/$1.sh"
}
C_LOCALE=$(in_locale c-locale C)
UTF8_LOCALE=$(in_locale utf8-locale C.UTF-8)

IN_SCREEN=$(in_screen c C)
IN_SCREEN_UTF8=$(in_screen utf8 C.UTF-8 utf8)
IN_SCREEN_LATIN1=$(in_screen latin1 en_US.ISO-8859-1 iso8859-1)

REFUSAL="zokapp: unknown option '--bogus'
$("$ZOKAPP" --help)"

# Without a terminal: the refusal on standard error, nothing else, status 2.
detached_row() {
  local d=$E2E_TMP/$1 s
  mkdir -p "$d/work"
  cd "$d/work" || return
  timeout -s KILL 10 "$ZOKAPP" --bogus </dev/null >"$d/out" 2>"$d/err"
  s=$?
  [ "$s" = 2 ] || fail "$1: exit status $s, not 2"
  [ ! -s "$d/out" ] || fail "$1: wrote $(wc -c <"$d/out") bytes to standard output"
  [ "$(cat "$d/err")" = "$REFUSAL" ] || fail "$1: standard error holds \"$(cat "$d/err")\""
}

# In a terminal: the same, and the terminal as it was.
terminal_row() {
  local id=$1 d=$E2E_TMP/$1
  start "$id" -r "--bogus 2>$d/err" || return
  wait_end "$id" 10 || return
  [ "$(status_of "$id")" = 2 ] || fail "$id: exit status $(status_of "$id"), not 2"
  cmp -s "$d/stty.before" "$d/stty.after" || fail "$id: the terminal's modes changed"
  [ "$(screen "$id" | grep -v '^$')" = 'E2E-PROMPT$' ] ||
    fail "$id: the program wrote to the terminal" "$id"
  [ "$(cat "$d/err")" = "$REFUSAL" ] || fail "$id: standard error holds \"$(cat "$d/err")\""
}

# The menu's first entry in the C locale, in tmux without and with --utf8 and in GNU screen,
# then out through entry 5.
menu_row() {
  local id=$1 want args='' program=$C_LOCALE
  case $id in
    c-locale) want="▓    ■ Apply as ZoK Cracker ■    ▓" ;;
    c-locale-screen) want="#    * Apply as ZoK Cracker *    #" program=$IN_SCREEN ;;
    c-locale-utf8) want="▓    ■ Apply as ZoK Cracker ■    ▓" args=--utf8 ;;
  esac
  if [ "$id" = c-locale-screen ] && ! type -P screen >/dev/null; then
    echo "     GNU screen is not installed: row $id skipped"
    return
  fi
  local before=''
  [ "$id" = c-locale-screen ] || before=-H
  ZOKAPP=$program start "$id" $before -r "$args" || return
  wait_row "$id" 12 "...Press Enter..." || return
  # The lines that stood on the screen before are in tmux's history, the question of the
  # character set in the C locale taking none of them.
  if [ -n "$before" ]; then
    local kept
    kept=$(history_lines "$id" | grep -c '^a line before the program: [123]$')
    [ "$kept" = 3 ] || fail "$id: $kept of the 3 lines before the program in the history:
$(history_lines "$id")"
  fi
  keys "$id" Enter
  wait_row "$id" 20 "Apply as ZoK Cracker" || return
  [ "$(cells "$id" 20 22 55)" = "$want" ] ||
    fail "$id: row 20 shows \"$(cells "$id" 20 22 55)\", not \"$want\"" "$id"
  if [ "$id" = c-locale-screen ]; then
    [ -z "$(screen "$id" | LC_ALL=C grep '[^ -~]')" ] ||
      fail "$id: a character outside ASCII on the screen" "$id"
  fi
  keys "$id" Up Enter
  wait_end "$id" || return
  # (screen ends with status 0, whatever the program's)
  check_left_cleanly "$id" "$id" "$([ "$id" = c-locale-screen ] && echo 0 || echo 1)"
}

# Glyphs whose PC codes are control codes typed into the first answer as a person types them,
# in tmux and in GNU screen -U: none is a key. "←" would leave (Escape), "§" and "↑" erase the
# answer (Ctrl-U, Ctrl-X), "◘" rub out a character, "○" put in blanks (Tab), "♪" end the answer
# (Enter); "→" and "¶" are the codes 26 and 20. Latin-1 has "§" and "¶" of them.
glyphs_row() {
  local id=$1 program glyphs="←§↑◘○♪→¶"
  case $id in
    glyphs-tmux) program=$UTF8_LOCALE ;;
    glyphs-screen-utf8) program=$IN_SCREEN_UTF8 ;;
    glyphs-screen-latin1) program=$IN_SCREEN_LATIN1 glyphs="§¶" ;;
  esac
  if [ "$id" != glyphs-tmux ] && ! type -P screen >/dev/null; then
    echo "     GNU screen is not installed: row $id skipped"
    return
  fi
  if [ "$id" = glyphs-screen-latin1 ] && ! locale -a | grep -qix 'en_US.iso88591'; then
    echo "     locale en_US.ISO-8859-1 is not installed: row $id skipped"
    return
  fi
  ZOKAPP=$program start "$id" || return
  to_menu "$id" && to_courier_questions "$id" || return
  typetext "$id" "Qu${glyphs}iet ${glyphs}Fox${glyphs}"
  wait_row "$id" 10 "Quiet Fox" || return
  pause 0.3
  [ "$(row "$id" 10)" = "Quiet Fox" ] || fail "$id: the answer row shows \"$(row "$id" 10)\"" "$id"
  [ "$(row "$id" 8)" = " Please Enter the handle you currently go by:" ] ||
    fail "$id: the question row shows \"$(row "$id" 8)\"" "$id"
  keys "$id" Enter
  wait_row "$id" 8 "previous alias' you went by before:" || return
  keys "$id" Escape
  wait_end "$id" || return
  # (screen ends with status 0, whatever the program's)
  check_left_cleanly "$id" "$id" "$([ "$id" = glyphs-tmux ] && echo 1 || echo 0)"
}

case_row() {
  case $1 in
    detached) detached_row "$1" ;;
    in-terminal) terminal_row "$1" ;;
    glyphs-*) glyphs_row "$1" ;;
    *) menu_row "$1" ;;
  esac
}
table case_row detached in-terminal c-locale c-locale-screen c-locale-utf8 glyphs-tmux \
  glyphs-screen-utf8 glyphs-screen-latin1
finish
