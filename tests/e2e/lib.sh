# End-to-end harness: runs the built zokapp in a real terminal (a tmux pane of 80x25), types
# as a person would and reads the screen back.
#
# Sourced by the test scripts, which are started as `bash <script> <path of zokapp>`.
#
# Every instance of the program runs in its own tmux server (its own socket) in a pane whose
# command is a small wrapper: it waits for the go, notes the terminal modes (stty -g), runs the
# program, notes the exit status, the time it ended and the modes again, then prints the
# marker prompt "E2E-PROMPT$ " where the next shell prompt would stand and idles. Everything
# an instance leaves lives in one directory:
#   $E2E_TMP/<id>/work         the program's working directory (unless given another)
#   $E2E_TMP/<id>/pid          the program's process id
#   $E2E_TMP/<id>/status       its exit status (written last)
#   $E2E_TMP/<id>/end          the time it ended, in microseconds
#   $E2E_TMP/<id>/stty.before, stty.after
#
# Screens are polled until they match, with a generous limit; nothing waits a fixed time for
# correctness.

set -u
# The locale, TERM (for the tmux client too; CI may have none), no COLORTERM, STY or TMUX.
source "$(dirname "${BASH_SOURCE[0]}")/../environment.sh"

E2E_LIMIT=${E2E_LIMIT:-30}  # seconds a screen may take to appear
ZOKAPP=${1:?usage: bash $0 <path of zokapp>}
ZOKAPP=$(cd "$(dirname "$ZOKAPP")" && pwd)/$(basename "$ZOKAPP")
E2E_NAME=$(basename "$0" .sh)
E2E_FAILED=0

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: end-to-end test skipped" >&2
  exit 77
fi
[ -x "$ZOKAPP" ] || { echo "no program at $ZOKAPP" >&2; exit 2; }

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zok-e2e-$E2E_NAME.XXXXXX")

# Everything the test starts carries its tag in the environment (tmux servers, the programs in
# their panes, servers and clients), and what starts afresh works in $E2E_TMP: so the test's
# processes are found and ended at its end whatever way it ends. A guard in a session of its
# own waits for this script and does the same should the script be killed (ctest's time-out
# kills the test's process group, and tmux servers are in sessions of their own).
E2E_PROCESSES=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/processes.sh
export ZOK_TEST_TAG="$(dirname "$ZOKAPP")|e2e.$E2E_NAME|$E2E_TMP"
(env -u ZOK_TEST_TAG setsid bash "$E2E_PROCESSES" guard $$ "$ZOK_TEST_TAG" "$E2E_TMP" \
  "$([ "${E2E_KEEP:-0}" = 1 ] && echo keep)" </dev/null >/dev/null 2>&1 &)

e2e_cleanup() {
  local s
  for s in $(cat "$E2E_TMP"/*/socket 2>/dev/null); do
    tmux -S "$s" kill-server 2>/dev/null
  done
  env -u ZOK_TEST_TAG bash "$E2E_PROCESSES" end "$ZOK_TEST_TAG" "$E2E_TMP" $$
  if [ "${E2E_KEEP:-0}" = 1 ]; then
    echo "kept $E2E_TMP" >&2
  else
    chmod -R u+w "$E2E_TMP" 2>/dev/null
    rm -rf "$E2E_TMP"
  fi
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

now_us() { echo "${EPOCHREALTIME/./}"; }

# The waits poll, and many instances poll side by side (the fault table runs fifty): a poll
# starts one process (the tmux client) and nothing else. pause <seconds> waits without a
# process of its own, on a FIFO that nobody writes; poll_pause <n> is the pause after the n-th
# look at a screen: 50 ms for the first second of a wait, which most waits take, and 200 ms
# after that (the opening, a turn at the file).
E2E_PAUSE_FIFO=$E2E_TMP/.pause
mkfifo "$E2E_PAUSE_FIFO"
exec {E2E_PAUSE_FD}<>"$E2E_PAUSE_FIFO"
pause() { read -rt "$1" -u "$E2E_PAUSE_FD" _ || :; }
poll_pause() { if [ "$1" -lt 20 ]; then pause 0.05; else pause 0.2; fi; }

# ---- Reporting ------------------------------------------------------------------------------

# fail <message> [<id>]: marks the test failed and says why; the screen of instance <id>
# follows when one is named.
fail() {
  local id=${2:-}
  E2E_FAILED=1
  echo "FAIL: $1" >&2
  if [ -n "$id" ] && [ -e "$E2E_TMP/$id/socket" ]; then
    echo "--- screen of $id ---" >&2
    screen "$id" | cat -n >&2
    echo "---" >&2
  fi
}

# Ends the script with the overall verdict.
finish() {
  if [ "$E2E_FAILED" = 0 ]; then
    echo "PASS: $E2E_NAME"
    exit 0
  fi
  exit 1
}

# check <what> <command...>: runs the command, fails the test (without stopping) when it fails.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# table <function> <row>...: runs `<function> <row>` for every row, E2E_JOBS at a time
# (default 8), each in its own subshell, then prints their reports in the table's order. A row
# that failed fails the test.
table() {
  local fn=$1 running=0 r
  shift
  for r in "$@"; do
    if [ "$running" -ge "${E2E_JOBS:-8}" ]; then
      wait -n
      running=$((running - 1))
    fi
    (
      E2E_FAILED=0 # the row's own verdict, whatever failed before the table
      "$fn" "$r"
      echo "$E2E_FAILED" >"$E2E_TMP/result.$r"
    ) >"$E2E_TMP/log.$r" 2>&1 &
    running=$((running + 1))
  done
  wait
  for r in "$@"; do
    cat "$E2E_TMP/log.$r"
    if [ "$(cat "$E2E_TMP/result.$r" 2>/dev/null)" = 0 ]; then
      echo "ok   $r"
    else
      E2E_FAILED=1
      echo "FAIL $r"
    fi
  done
}

# ---- Instances ------------------------------------------------------------------------------

sock() { cat "$E2E_TMP/$1/socket"; }
tm() { local id=$1; shift; tmux -S "$(sock "$id")" "$@"; }

# start <id> [options]: starts the program in a new 80x25 terminal.
#   -w DIR      working directory (default $E2E_TMP/<id>/work, created empty)
#   -f BLOCKS   file size limit for the program, in blocks of 1024 bytes (bash's ulimit -f)
#   -i          read the keys from a second terminal (window 1 of the same server), so that
#               its end can be made without hanging up the program's own terminal
#   -r REDIRS   redirections for the program, as shell text (">out 2>err")
#   -c          the terminal will be closed under the program: the wrapper ignores the hangup
#               so as to note the status, then ends instead of idling
#   -s COLSxROWS  the terminal's size (default 80x25)
#   -S          the program in a session of its own (setsid): the terminal is not its
#               controlling terminal, so no SIGWINCH reaches it
#   -x COMMAND  runs that command (shell text) in the program's place, for instance a client
#               that runs the program elsewhere; the pid, status and modes noted are its own
#   -H          the pane writes the lines "a line before the program: 1" to ": 3" on its top
#               rows before the program starts, and tmux keeps the lines a clear takes away in
#               its history (history_lines reads them)
start() {
  local id=$1
  shift
  local d=$E2E_TMP/$id work='' fsize='' sep_input=0 redirs='' closing=0 opt size=80x25 before=0
  local prog
  prog=$(printf '%q' "$ZOKAPP")
  OPTIND=1
  while getopts "w:f:ir:cs:Sx:H" opt; do
    case $opt in
      H) before=1 ;;
      x) prog=$OPTARG ;;
      c) closing=1 ;;
      r) redirs=$OPTARG ;;
      w) work=$OPTARG ;;
      s) size=$OPTARG ;;
      S) prog="setsid -w $prog" ;;
      f) fsize=$OPTARG ;;
      i) sep_input=1 ;;
      *) echo "start: bad option" >&2; return 2 ;;
    esac
  done
  mkdir -p "$d"
  [ -n "$work" ] || { work=$d/work; mkdir -p "$work"; }
  echo "$d/tmux.sock" >"$d/socket"  # inside the test's directory, so removed with it

  # The program itself: its pid noted, then exec'd with its limits and input.
  {
    echo '#!/bin/bash'
    printf 'echo $$ > %q\n' "$d/pid"
    echo 'ulimit -c 0' # a crash row leaves no core file in the working directory
    [ -n "$fsize" ] && printf 'ulimit -f %q || exit 98\n' "$fsize"
    if [ "$sep_input" = 1 ]; then
      printf 'exec %s < "$(cat %q)" %s\n' "$prog" "$d/input-tty" "$redirs"
    else
      printf 'exec %s %s\n' "$prog" "$redirs"
    fi
  } >"$d/exec.sh"
  # The pane's command: modes, program, status, modes, marker prompt.
  {
    echo '#!/bin/sh'
    printf 'cd %q || exit 99\n' "$work"
    printf 'while [ ! -e %q ]; do sleep 0.02; done\n' "$d/go"
    printf 'stty -g > %q\n' "$d/stty.before"
    [ "$closing" = 1 ] && echo "trap '' HUP"
    [ "$before" = 1 ] && echo "printf 'a line before the program: %s\\n' 1 2 3"
    printf 'timeout --foreground -s KILL 300 bash %q\n' "$d/exec.sh"
    echo 's=$?'
    printf 'date +%%s%%6N > %q\n' "$d/end"
    printf 'stty -g > %q\n' "$d/stty.after"
    printf 'echo "$s" > %q.tmp && mv %q.tmp %q\n' "$d/status" "$d/status" "$d/status"
    [ "$closing" = 1 ] && echo 'exit 0'
    echo "printf 'E2E-PROMPT\$ '"
    echo 'exec sleep 300'
  } >"$d/pane.sh"

  # The history's limit holds for the windows made after it is set: the first one's is set in
  # the server's configuration.
  local conf=/dev/null
  if [ "$before" = 1 ]; then
    conf=$d/tmux.conf
    echo 'set-option -g history-limit 100' >"$conf"
  fi
  tm "$id" -f "$conf" new-session -d -x "${size%x*}" -y "${size#*x}" -s e2e "sh $d/pane.sh" || {
    fail "$id: tmux did not start"
    return 1
  }
  tm "$id" set-option -g status off \; set-option -g history-limit 0 >/dev/null
  if [ "$sep_input" = 1 ]; then
    tm "$id" new-window -d -t e2e:1 "exec sleep 300"
    tm "$id" display-message -p -t e2e:1 '#{pane_tty}' >"$d/input-tty"
    # The keyboard terminal passes every byte as it comes, whatever the program sets on it.
    stty raw -echo <"$(cat "$d/input-tty")"
  fi
  touch "$d/go"
}

# The pane that receives the keys of instance <id>.
key_pane() { if [ -e "$E2E_TMP/$1/input-tty" ]; then echo e2e:1; else echo e2e:0; fi; }

# typetext <id> <text>: types the text literally (UTF-8).
typetext() { tm "$1" send-keys -t "$(key_pane "$1")" -l -- "$2"; }
# keys <id> <key>...: presses named keys (Enter, Escape, Up, Down, BSpace, C-w ...).
keys() { local id=$1; shift; tm "$id" send-keys -t "$(key_pane "$id")" "$@"; }
# answer <id> <text>: types the text and presses Enter.
answer() { [ -z "$2" ] || typetext "$1" "$2"; keys "$1" Enter; }

pid_of() { cat "$E2E_TMP/$1/pid"; }
ended() { [ -e "$E2E_TMP/$1/status" ]; }
status_of() { cat "$E2E_TMP/$1/status"; }
work_of() { echo "$E2E_TMP/$1/work"; }

# wait_end <id> [seconds]: waits until the program has ended.
wait_end() {
  local id=$1 limit=${2:-$E2E_LIMIT}
  local deadline=$(($(now_us) + limit * 1000000))
  while ! ended "$id"; do
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      fail "$id: the program did not end within ${limit}s" "$id"
      return 1
    fi
    pause 0.02
  done
}

# in_screen <name> <locale> [<encoding> [<command>...]]: a script that runs the command (the
# program unless given) in that locale inside GNU screen, with no screenrc of the user's and
# its sockets here. Without an encoding, screen itself runs in that locale (in the C locale a
# terminal of one byte a character, as render.sh runs it); with one, it is screen -U in UTF-8
# with its window in that set (it converts what tmux types into the window's set, and what the
# window shows back).
in_screen() {
  local name=$1 locale=$2 encoding=${3:-} own=$2 utf8='' command
  shift $(($# < 3 ? $# : 3))
  command=$(printf ' %q' "${@:-$ZOKAPP}")
  mkdir -m 700 "$E2E_TMP/screen-$name"
  echo "autodetach off" >"$E2E_TMP/screenrc-$name"
  if [ -n "$encoding" ]; then
    echo "defencoding $encoding" >>"$E2E_TMP/screenrc-$name"
    own=C.UTF-8 utf8=-U
  fi
  cat >"$E2E_TMP/in-screen-$name.sh" <<EOF
#!/bin/sh
export SCREENDIR=$E2E_TMP/screen-$name SCREENRC=$E2E_TMP/screenrc-$name LC_ALL=$own
exec env TERM=screen screen $utf8 -q env LC_ALL=$locale$command
EOF
  chmod +x "$E2E_TMP/in-screen-$name.sh"
  echo "$E2E_TMP/in-screen-$name.sh"
}

# ---- Screen ---------------------------------------------------------------------------------

# screen <id>: the 25 rows of the program's terminal as text.
screen() { tm "$1" capture-pane -p -t e2e:0; }
# history_lines <id>: the lines tmux keeps above the screen (started with -H), oldest first.
history_lines() { tm "$1" capture-pane -p -t e2e:0 -S - -E -1; }
# row <id> <n>: row n (1-25) as text, trailing blanks dropped.
row() { tm "$1" capture-pane -p -t e2e:0 -S $(($2 - 1)) -E $(($2 - 1)); }

# cells <id> <row> <first column> <last column>: the text of those cells (columns count
# glyphs, not bytes).
cells() {
  local line
  line=$(row "$1" "$2")
  echo "${line:$(($3 - 1)):$(($4 - $3 + 1))}"
}

# wait_row <id> <n> <text> [seconds]: waits until row n (0: any row) contains the text.
wait_row() {
  local id=$1 n=$2 text=$3 limit=${4:-$E2E_LIMIT}
  local deadline=$((${EPOCHREALTIME/./} + limit * 1000000)) s looks=0
  while :; do
    if [ "$n" = 0 ]; then s=$(screen "$id"); else s=$(row "$id" "$n"); fi
    case $s in *"$text"*) return 0 ;; esac
    if ended "$id"; then
      fail "$id: waiting for \"$text\" on row $n, the program ended ($(status_of "$id"))" "$id"
      return 1
    fi
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      fail "$id: \"$text\" did not appear on row $n within ${limit}s" "$id"
      return 1
    fi
    poll_pause $((looks++))
  done
}

# The awk functions that read SGR colour codes from what tmux captures: fg and bg become PC
# colour numbers (0-15), "d" for the terminal's default; 24-bit colours the nearest VGA colour.
E2E_SGR_AWK='
    # Takes a CSI sequence from the front of `line`, reading its colours when it is SGR; 1 when
    # there was one.
    function take_sequence(   j) {
      if (substr(line, 1, 2) != "\033[") return 0
      j = 3
      while (substr(line, j, 1) ~ /[0-9;]/) j++
      if (substr(line, j, 1) == "m") sgr(substr(line, 3, j - 3))
      line = substr(line, j + 1)
      return 1
    }
    # ANSI colour order (0-7) to PC order: the red and blue bits swap.
    function pc(a) { return (a % 2) * 4 + int(a / 2) % 2 * 2 + int(a / 4) % 2 }
    function rgb(r, g, b,   i, d, best, bd) {
      bd = -1
      for (i = 0; i < 16; i++) {
        d = (r - R[i]) ^ 2 + (g - G[i]) ^ 2 + (b - B[i]) ^ 2
        if (bd < 0 || d < bd) { bd = d; best = i }
      }
      return best
    }
    function sgr(p,   n, a, i, v) {
      n = split(p, a, ";")
      if (n == 0) { fg = "d"; bg = "d"; return }
      for (i = 1; i <= n; i++) {
        v = a[i] + 0
        if (a[i] == "" || v == 0) { fg = "d"; bg = "d" }
        else if (v >= 30 && v <= 37) fg = pc(v - 30)
        else if (v >= 90 && v <= 97) fg = pc(v - 90) + 8
        else if (v >= 40 && v <= 47) bg = pc(v - 40)
        else if (v >= 100 && v <= 107) bg = pc(v - 100) + 8
        else if (v == 39) fg = "d"
        else if (v == 49) bg = "d"
        else if ((v == 38 || v == 48) && a[i + 1] == 5) {
          c = a[i + 2] + 0; c = c < 8 ? pc(c) : c < 16 ? pc(c - 8) + 8 : "x" c
          if (v == 38) fg = c; else bg = c
          i += 2
        } else if ((v == 38 || v == 48) && a[i + 1] == 2) {
          c = rgb(a[i + 2], a[i + 3], a[i + 4])
          if (v == 38) fg = c; else bg = c
          i += 4
        }
      }
    }
    BEGIN {
      split("0 0 0 0 170 170 170 170 85 85 85 85 255 255 255 255", R0, " ")
      split("0 0 170 170 0 0 85 170 85 85 255 255 85 85 255 255", G0, " ")
      split("0 170 0 170 0 170 0 170 85 255 85 255 85 255 85 255", B0, " ")
      for (i = 0; i < 16; i++) { R[i] = R0[i + 1]; G[i] = G0[i + 1]; B[i] = B0[i + 1] }
      fg = "d"; bg = "d"
    }
'

# colours <id> <row> <first column> <last column>: the distinct colours of those cells as
# "fg/bg" in PC colour numbers (0-15), "d" for the terminal's default, separated by blanks. A
# blank shows no foreground: among glyphs it counts with the foreground of the glyph before it
# (or, before the first, after it), since the one the terminal holds for it is not seen.
colours() {
  tm "$1" capture-pane -p -e -t e2e:0 | LC_ALL=C awk -v want="$2" -v c1="$3" -v c2="$4" "$E2E_SGR_AWK"'
    function keep(blank) { n++; cb[n] = blank; cf[n] = fg; cg[n] = bg }
    BEGIN { last = "" }
    {
      col = 0
      line = $0
      while (length(line) > 0) {
        if (take_sequence()) continue
        ch = substr(line, 1, 1)
        line = substr(line, 2)
        if (ch >= "\200" && ch < "\300") continue  # UTF-8 continuation byte
        col++
        blank = ch == " " || (ch == "\302" && substr(line, 1, 1) == "\240")
        if (NR == want + 0 && col >= c1 + 0 && col <= c2 + 0) keep(blank)
      }
      if (NR == want + 0) {
        for (; col < c2 + 0; ) { col++; if (col >= c1 + 0) keep(1) }
        for (i = 1; i <= n; i++) {
          if (!cb[i]) { last = cf[i]; continue }
          if (last != "") { cf[i] = last; continue }
          for (j = i + 1; j <= n && cb[j]; j++) {}
          if (j <= n) cf[i] = cf[j]
        }
        for (i = 1; i <= n; i++) seen[cf[i] "/" cg[i]] = 1
        out = ""
        for (k in seen) out = out (out == "" ? "" : " ") k
        print out
        exit
      }
    }'
}

# pccolours: as colours, with the terminal's default colours read as the PC's light grey (7)
# on black (0), which is what a PC screen starts with.
pccolours() { colours "$@" | sed 's#\bd/#7/#g; s#/d\b#/0#g'; }

# wait_colours <id> <row> <first column> <last column> <fg/bg> [seconds]: waits until all of
# those cells show in that colour.
wait_colours() {
  local id=$1 limit=${6:-$E2E_LIMIT} c looks=0
  local deadline=$((${EPOCHREALTIME/./} + limit * 1000000))
  while :; do
    c=$(pccolours "$1" "$2" "$3" "$4")
    [ "$c" = "$5" ] && return 0
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      fail "$id: row $2 columns $3-$4 show $c, not $5" "$id"
      return 1
    fi
    poll_pause $((looks++))
  done
}

# shown_cells <id>: the 25 rows as cells, one a line per row: each glyph with its colours as
# "glyph fg/bg" in PC colour numbers, a blank as "_ bg" alone. The blanks at a row's end are
# left out: tmux does not show erased cells there in what it captures.
shown_cells() {
  tm "$1" capture-pane -p -e -t e2e:0 | LC_ALL=C awk "$E2E_SGR_AWK"'
    function cell(n) {
      return glyph[n] == " " || glyph[n] == "\302\240" ? "_ " back[n] : glyph[n] " " fore[n] "/" back[n]
    }
    {
      n = 0; line = $0
      while (length(line) > 0) {
        if (take_sequence()) continue
        ch = substr(line, 1, 1); line = substr(line, 2)
        if (ch >= "\200" && ch < "\300" && n > 0) { glyph[n] = glyph[n] ch; continue }
        glyph[++n] = ch; fore[n] = fg; back[n] = bg
      }
      while (n > 0 && cell(n) ~ /^_ /) n--
      out = ""
      for (i = 1; i <= n; i++) out = out cell(i) "|"
      print out
    }'
}

# cursor_shown <id>: whether the terminal shows its cursor.
cursor_shown() { [ "$(tm "$1" display-message -p -t e2e:0 '#{cursor_flag}')" = 1 ]; }

# ---- After the end ------------------------------------------------------------------------

# check_left_cleanly <id> <label>: the program ended with status 1, the terminal's modes are
# those it found, the cursor shows and the marker prompt stands in the terminal's default
# colours at the start of a row.
# check_left_cleanly <id> <label> [status]: the same for another exit status (a death by a
# signal, 128 + its number), after which the prompt may stand anywhere on its row.
check_left_cleanly() {
  local id=$1 label=$2 want=${3:-1} d=$E2E_TMP/$1 r
  [ "$(status_of "$id")" = "$want" ] || fail "$label: exit status $(status_of "$id"), not $want" "$id"
  cmp -s "$d/stty.before" "$d/stty.after" ||
    fail "$label: terminal modes changed from $(cat "$d/stty.before") to $(cat "$d/stty.after")"
  wait_row "$id" 0 "E2E-PROMPT$" 10 || return 1
  cursor_shown "$id" || fail "$label: the cursor is hidden after the program ended" "$id"
  local line prefix c
  r=$(screen "$id" | grep -n "E2E-PROMPT" | head -1 | cut -d: -f1)
  line=$(row "$id" "$r")
  prefix=${line%%E2E-PROMPT*}
  [ -z "$prefix" ] || [ "$want" != 1 ] ||
    fail "$label: the next prompt does not start at column 1 (row $r)" "$id"
  c=$(colours "$id" "$r" $((${#prefix} + 1)) $((${#prefix} + 11)))
  [ "$c" = "d/d" ] || fail "$label: colours not reset after the end: the prompt shows in $c" "$id"
}

# ---- The application file -----------------------------------------------------------------

# section <heading> <line>...: one section of an application file on standard output: the
# heading as the file holds it (the blank lines before it included), the rule, a blank line and
# the lines, each ended by CR LF.
RULE=$(printf '\304%.0s' $(seq 79))
section() {
  printf '%s\r\n%s\r\n\r\n' "$1" "$RULE"
  shift
  printf '%s\r\n' "$@"
}

# The file the PS courier application must leave (test data), and its sections: general 452
# bytes, courier 216, essay 206.
PS_COURIER_FILE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../data" && pwd)/PS-ZOKAP.CUR
[ -r "$PS_COURIER_FILE" ] || { echo "no test data at $PS_COURIER_FILE" >&2; exit 2; }
# ps_courier general|courier|essay: one section of that file on standard output.
ps_courier() {
  case $1 in
    general) head -c 452 "$PS_COURIER_FILE" ;;
    courier) tail -c +453 "$PS_COURIER_FILE" | head -c 216 ;;
    essay) tail -c +669 "$PS_COURIER_FILE" ;;
    *) echo "ps_courier: no section $1" >&2; return 2 ;;
  esac
}

# same_bytes <label> <expected file> <actual file>
same_bytes() {
  if [ ! -e "$3" ]; then
    fail "$1: $(basename "$3") was not written"
  elif ! cmp -s "$2" "$3"; then
    local at
    at=$(cmp "$2" "$3" 2>&1 | head -1 | sed 's/.* differ: //')
    at="$(wc -c <"$3") bytes, expected $(wc -c <"$2"); first difference: $at"
    fail "$1: $(basename "$3") holds $at"
    cmp -l "$2" "$3" 2>&1 | head -20 >&2
  fi
}

# ---- Driving the program ------------------------------------------------------------------

# The opening's prompt, then the menu.
to_menu() {
  wait_row "$1" 12 "...Press Enter..." || return 1
  keys "$1" Enter
  wait_row "$1" 20 "Apply as ZoK Cracker" || return 1
}

# From the menu's first entry into the courier application, through its two pages of
# introduction, to the first general question.
to_courier_questions() {
  keys "$1" Down Enter
  wait_row "$1" 13 "what it takes to be a ZoK courier" || return 1
  wait_row "$1" 15 "Press Enter" || return 1
  keys "$1" Enter
  wait_row "$1" 9 "-ZoK Senior Staff" || return 1
  wait_row "$1" 15 "Press Enter" || return 1
  keys "$1" Enter
  wait_row "$1" 8 "Please Enter the handle you currently go by:" || return 1
}

# ask <id> <prompt> <answer>: waits for the prompt on the question row and answers it.
ask() {
  wait_row "$1" 8 "$2" || return 1
  answer "$1" "$3"
}
# yes_no <id> <prompt> <key>
yes_no() {
  wait_row "$1" 8 "$2" || return 1
  typetext "$1" "$3"
}

# The general questions of the PS courier application, from the handle to the affiliations;
# the initials and the handle as given (default PS and Quiet Fox).
general_answers() {
  local id=$1 initials=${2:-PS} handle=${3:-Quiet Fox}
  ask "$id" "the handle you currently go by:" "$handle" &&
    ask "$id" "previous alias' you went by before:" "Foxling" &&
    ask "$id" "your REAL first and last name" "Pat Sample" &&
    ask "$id" "two initials(this will help us identify" "$initials" &&
    ask "$id" "your current age:" "19" &&
    ask "$id" "your City, State:" "Elmwood, OH" &&
    ask "$id" "your daytime phone number:" "555-0147" &&
    ask "$id" "your evening phone number(Enter=Same):" "" &&
    ask "$id" "What type of computer system are you using:" "386DX-33, 4 megs" &&
    ask "$id" "What brand and speed modem is your modem:" "14.4k v.32bis" &&
    ask "$id" "How many years have you been BBSing:" "4" &&
    yes_no "$id" "Are you currently a SysOp of a BBS [Y/N]" "N" &&
    ask "$id" "any and all current group affiliations:" ""
}

courier_answers() {
  yes_no "$1" "Are you willing to pay for long distance calls? [Y/N]" "Y" &&
    yes_no "$1" "Are you willing to call out four times a week? [Y/N]" "N" &&
    ask "$1" "List any other groups that you courier for:" "Nothing at the moment"
}

essay_answers() {
  wait_row "$1" 12 "On the lines below explain why you want to join ZoK:" || return 1
  answer "$1" "I have a fast modem and call out every night."
  answer "$1" "I want to move releases for a group that matters."
  answer "$1" ""
}

# From the closing text of a courier application back to the menu.
courier_closing() {
  wait_row "$1" 3 "Upload this file, <initials>-ZOKAP.CUR" || return 1
  wait_row "$1" 14 "Press Enter" || return 1
  keys "$1" Enter
  wait_row "$1" 20 "Apply as ZoK Cracker" || return 1
}

# ---- Callers of a telnet node or an SSH server ---------------------------------------------

# check_node_left <id> <label>: after the program ended the call, the client said so and ended
# with status 0 (a call the other side closed); the program's last words reached the caller
# before the end of the call (telnetd drops what it has not passed on when its child ends),
# the caller's terminal got its modes back, the cursor and the default colours, and the next
# prompt stands at the start of a row; no sanitizer report reached the caller.
check_node_left() {
  wait_end "$1" || return 1
  check_left_cleanly "$1" "$2" 0 # (it waits for the prompt, which follows the client's words)
  screen "$1" | grep -q "^Yeah, that's what I thought\.\.\.$" ||
    fail "$2: the parting line did not reach the caller" "$1"
  screen "$1" | grep -q "^Connection closed by foreign host\.$" ||
    fail "$2: the client did not say that the node closed the call" "$1"
  screen "$1" | grep -q '^E2E-PROMPT\$' || fail "$2: the next prompt does not start a row" "$1"
  ! screen "$1" | grep -q "Sanitizer" || fail "$2: a sanitizer report reached the caller" "$1"
}

# last_entry <id>: from the menu after an application, its last entry ("No Thanks, I'm
# Lame!") chosen.
last_entry() {
  keys "$1" Up Up
  wait_colours "$1" 24 29 48 14/1 || return
  keys "$1" Enter
}

# courier_call <id> <command> <check>: one of many callers at once, its client started with
# the command: the PS courier application typed, waiting for its turn at the file, then the
# menu's last entry; `<check> <id> <id>` judges how the call ended.
courier_call() {
  local id=$1
  start "$id" -x "$2" || return
  to_menu "$id" && to_courier_questions "$id" && general_answers "$id" || return
  wait_turn "$id" || return
  courier_answers "$id" && essay_answers "$id" && courier_closing "$id" || return
  last_entry "$id" || return
  "$3" "$id" "$id"
}

# ---- Many applicants at once ------------------------------------------------------------------

# wait_turn <id>: waits, looking less often, until the file is free for <id> (its first
# courier question shows); the others take their turns before it. Marks <id> as waited when it
# was told that the file is in use.
wait_turn() {
  local id=$1 deadline=$(($(now_us) + 200000000))
  while :; do
    case $(row "$id" 8) in *"willing to pay for long distance calls"*) return 0 ;; esac
    case $(row "$id" 12) in *"PS-ZOKAP.CUR is in use"*) touch "$E2E_TMP/$id/waited" ;; esac
    if ended "$id" || [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      fail "$id: its turn at the file never came" "$id"
      return 1
    fi
    pause 0.3
  done
}

# twenty_at_once <who> <prefix> <function> <one> <file>: runs <function> for twenty instances
# named <prefix>01 ... <prefix>20 at once (each types the PS courier application, waiting for
# its turn at the file with wait_turn); then <file> must hold twenty copies of the one
# application in <one>, and nothing else may lie beside it.
twenty_at_once() {
  local who=$1 prefix=$2 function=$3 one=$4 file=$5 ids i t0
  ids=$(seq -f "${prefix}%02g" 20)
  t0=$(now_us)
  E2E_JOBS=20 table "$function" $ids
  echo "     twenty $who in $((($(now_us) - t0) / 1000000)) s;" \
    "$(ls "$E2E_TMP"/"$prefix"*/waited 2>/dev/null | wc -l) of them were told the file was in use"
  for i in $ids; do cat "$one"; done >"$E2E_TMP/twenty"
  same_bytes "twenty $who" "$E2E_TMP/twenty" "$file"
  check "only $(basename "$file") in the files' directory" \
    [ "$(ls -A "$(dirname "$file")")" = "$(basename "$file")" ]
}
