# Started without a terminal on standard input or standard output, the program says so in one
# line on standard error and ends at once with status 1, writing nothing else and leaving the
# terminal (where there is one) as it was.
source "$(dirname "$0")/lib.sh"

# one_line_message <label> <file>
one_line_message() {
  local n
  n=$(wc -l <"$2")
  if [ "$n" != 1 ] || ! grep -Eiq 'terminal|tty' "$2"; then
    fail "$1: standard error holds $n lines, not one about the terminal: $(cat "$2")"
  else
    echo "     $1: \"$(cat "$2")\""
  fi
}

# Without any terminal: standard input from /dev/null, from a pipe already closed, or closed.
detached_row() {
  local d=$E2E_TMP/$1 t0 s ms
  mkdir -p "$d/work"
  cd "$d/work" || return
  t0=$(now_us)
  case $1 in
    devnull) timeout -s KILL 10 "$ZOKAPP" </dev/null >"$d/out" 2>"$d/err" ;;
    closed-pipe) : | timeout -s KILL 10 "$ZOKAPP" >"$d/out" 2>"$d/err" ;;
    closed-stdin) timeout -s KILL 10 "$ZOKAPP" <&- >"$d/out" 2>"$d/err" ;;
  esac
  s=$?
  ms=$((($(now_us) - t0) / 1000))
  [ "$s" = 1 ] || fail "$1: exit status $s, not 1"
  [ "$ms" -lt 1000 ] || fail "$1: took $ms ms to end"
  [ ! -s "$d/out" ] || fail "$1: wrote $(wc -c <"$d/out") bytes to standard output"
  [ -z "$(ls -A "$d/work")" ] || fail "$1: files written: $(ls -A "$d/work")"
  one_line_message "$1" "$d/err"
}

# With a terminal on one side only: standard output to a file, or standard input from
# /dev/null with standard output on the terminal.
terminal_row() {
  local id=$1 d=$E2E_TMP/$1
  case $id in
    stdout-file) start "$id" -r ">$d/out 2>$d/err" || return ;;
    stdin-devnull) start "$id" -r "</dev/null 2>$d/err" || return ;;
  esac
  wait_end "$id" 10 || return
  check_left_cleanly "$id" "$id"
  [ ! -s "$d/out" ] || fail "$id: wrote $(wc -c <"$d/out") bytes to standard output"
  [ "$(screen "$id" | grep -v '^$')" = 'E2E-PROMPT$' ] ||
    fail "$id: the program wrote to the terminal" "$id"
  [ -z "$(ls -A "$d/work")" ] || fail "$id: files written: $(ls -A "$d/work")"
  one_line_message "$id" "$d/err"
}

case_row() {
  case $1 in
    devnull | closed-pipe | closed-stdin) detached_row "$1" ;;
    *) terminal_row "$1" ;;
  esac
}
table case_row devnull closed-pipe closed-stdin stdout-file stdin-devnull
finish
