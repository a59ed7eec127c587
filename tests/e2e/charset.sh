# The terminal's character set from the command line, the locale and the terminal's answer: an
# unknown option is refused before the terminal is touched; in the C locale, which names no
# character set, the program asks the terminal: tmux, which decodes UTF-8, gets the glyphs, and
# GNU screen run in the C locale, which does not, the ASCII look-alikes; --utf8 gives the
# glyphs with no question.
source "$(dirname "$0")/lib.sh"

# The program run in the C locale, whatever the test's own.
C_LOCALE=$E2E_TMP/c-locale.sh
printf '#!/bin/sh\nLC_ALL=C exec %q "$@"\n' "$ZOKAPP" >"$C_LOCALE"
chmod +x "$C_LOCALE"
# The same inside GNU screen, itself in the C locale: a terminal of one byte a character (as
# render.sh runs it, with no screenrc of the user's and its sockets here).
IN_SCREEN=$E2E_TMP/in-screen.sh
mkdir -m 700 "$E2E_TMP/screen-sockets"
echo "autodetach off" >"$E2E_TMP/screenrc"
cat >"$IN_SCREEN" <<EOF
#!/bin/sh
export SCREENDIR=$E2E_TMP/screen-sockets SCREENRC=$E2E_TMP/screenrc LC_ALL=C
exec env TERM=screen screen -q $(printf '%q' "$ZOKAPP")
EOF
chmod +x "$IN_SCREEN"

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
  ZOKAPP=$program start "$id" -r "$args" || return
  wait_row "$id" 12 "...Press Enter..." || return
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

case_row() {
  case $1 in
    detached) detached_row "$1" ;;
    in-terminal) terminal_row "$1" ;;
    *) menu_row "$1" ;;
  esac
}
table case_row detached in-terminal c-locale c-locale-screen c-locale-utf8
finish
