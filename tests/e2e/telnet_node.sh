# The group's own telnet node, as the package's units run it: Debian's telnetd on every
# connection (systemd-socket-activate --accept --inetd on 127.0.0.1, as systemd's socket with
# Accept=yes), which runs the program through the node's wrapper (dist/telnet-node.in) on a
# pseudo-terminal, in the application files' directory; the callers use Debian's telnet
# client in a terminal (tmux, UTF-8), which the program asks for its character set: the screens
# come in UTF-8 glyphs.
#
# - The PS courier application typed through telnet: the file is right byte for byte, belongs
#   to the node's user with mode 600, and the caller's terminal gets its modes back.
# - Twenty callers at once with the same initials and kind: the file holds twenty whole
#   applications, none interleaved.
#
# As root the node runs as a dedicated user made for the test (and removed after it), as the
# units run it as zokapp; otherwise as the user running the test.
source "$(dirname "$0")/lib.sh"

TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
if [ ! -x "$TELNETD" ]; then
  echo "telnetd is not installed (Debian: inetutils-telnetd): end-to-end test skipped" >&2
  exit 77
fi
ACTIVATE=$(command -v systemd-socket-activate || true)
if [ -z "$ACTIVATE" ]; then
  echo "systemd-socket-activate is not installed (Debian: systemd): end-to-end test skipped" >&2
  exit 77
fi
if ! command -v telnet >/dev/null; then
  echo "telnet is not installed (Debian: telnet): end-to-end test skipped" >&2
  exit 77
fi
NODE=$(cd "$(dirname "$0")/../../dist" && pwd)/telnet-node.in
[ -r "$NODE" ] || { echo "no node wrapper at $NODE" >&2; exit 2; }

FILES=$E2E_TMP/files # where the applications land
mkdir -p "$FILES"
NODE_PID=''
ACCOUNT=''
MADE_ACCOUNT=0

node_cleanup() {
  [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null
  e2e_cleanup # the terminals, the clients, the node and its callers
  if [ "$MADE_ACCOUNT" = 1 ]; then
    for _ in $(seq 100); do
      pgrep -u "$ACCOUNT" >/dev/null || break
      sleep 0.1
    done
    userdel "$ACCOUNT" 2>/dev/null || echo "could not remove the account $ACCOUNT" >&2
  fi
}
trap node_cleanup EXIT

# ---- The node's user ------------------------------------------------------------------------

as_node=()
if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null; then
  # Accounts of earlier runs that were killed before their end (the number is the run's).
  getent passwd | cut -d: -f1 | grep -E '^zoknode[0-9]+$' |
    while read -r name; do [ -d "/proc/${name#zoknode}" ] || userdel "$name" 2>/dev/null; done
  ACCOUNT=zoknode$$
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    --user-group "$ACCOUNT" || {
    echo "useradd failed" >&2
    exit 1
  }
  MADE_ACCOUNT=1
  chmod 711 "$E2E_TMP"
  if runuser -u "$ACCOUNT" -- test -x "$ZOKAPP" && runuser -u "$ACCOUNT" -- test -r "$NODE"; then
    as_node=(runuser -u "$ACCOUNT" --)
  else
    echo "     $ACCOUNT cannot run $ZOKAPP or read $NODE (a directory above is closed): the" \
      "node runs as root"
    userdel "$ACCOUNT"
    MADE_ACCOUNT=0
    ACCOUNT=root
  fi
  chown "$ACCOUNT:" "$FILES"
else
  ACCOUNT=$(id -un)
fi
chmod 700 "$FILES"

# ---- The wrapper's character set --------------------------------------------------------------

# How the wrapper starts the program for each --charset: auto (its default) in the C locale and
# with no option, so that the program asks the caller's terminal; the sysop's utf8 or cp437 in
# UTF-8 with the option; anything else refused. The idle limit passed on, five minutes unless
# given (the program checks the number). A stand-in program shows its locale and arguments (the
# wrapper's second after it: the rows run side by side).
SHOW=$E2E_TMP/show.sh
printf '#!/bin/sh\necho "LC_ALL=$LC_ALL $*"\n' >"$SHOW"
chmod +x "$SHOW"
wrapper_rows=("|LC_ALL=C --idle 5|0" "--charset auto|LC_ALL=C --idle 5|0"
  "--charset utf8|LC_ALL=C.UTF-8 --idle 5 --utf8|0"
  "--charset cp437|LC_ALL=C.UTF-8 --idle 5 --cp437|0"
  "--charset latin1|telnet-node: --charset is auto, utf8 or cp437, not latin1|2"
  "--idle 0.5 --charset utf8|LC_ALL=C.UTF-8 --idle 0.5 --utf8|0" "--idle 0|LC_ALL=C --idle 0|0"
  "--idle|telnet-node: --idle needs a value|2")
for i in "${!wrapper_rows[@]}"; do
  IFS='|' read -r args _ _ <<<"${wrapper_rows[$i]}"
  # shellcheck disable=SC2086 # the row's options, split at blanks
  (/bin/sh "$NODE" --files "$E2E_TMP" --program "$SHOW" $args >"$E2E_TMP/wrapper.$i" 2>&1
    echo $? >"$E2E_TMP/wrapper.$i.status") &
done
wait
for i in "${!wrapper_rows[@]}"; do
  IFS='|' read -r args want status <<<"${wrapper_rows[$i]}"
  check "wrapper ${args:-with no option}: \"$(cat "$E2E_TMP/wrapper.$i")\", not \"$want\"" \
    [ "$(cat "$E2E_TMP/wrapper.$i")" = "$want" ]
  check "wrapper ${args:-with no option}: status $(cat "$E2E_TMP/wrapper.$i.status")" \
    [ "$(cat "$E2E_TMP/wrapper.$i.status")" = "$status" ]
done

# ---- The node -------------------------------------------------------------------------------

# As zokapp-telnet@.service runs it, the wrapper's defaults given as options.
LOGIN="/bin/sh $NODE --files $FILES --program $ZOKAPP --charset auto --idle 5"
PORT=''
for _ in $(seq 10); do
  p=$((20000 + RANDOM % 40000))
  "${as_node[@]}" "$ACTIVATE" --accept --inetd -l "127.0.0.1:$p" "$TELNETD" -h -E "$LOGIN" \
    </dev/null >"$E2E_TMP/node.log" 2>&1 &
  NODE_PID=$!
  deadline=$(($(now_us) + 10000000))
  while kill -0 "$NODE_PID" 2>/dev/null && [ "$(now_us)" -lt "$deadline" ]; do
    grep -q "Listening on 127.0.0.1:$p" "$E2E_TMP/node.log" && break
    sleep 0.05
  done
  if grep -q "Listening on 127.0.0.1:$p" "$E2E_TMP/node.log"; then
    PORT=$p
    disown "$NODE_PID" # not one of the jobs that table waits for
    break
  fi
  kill "$NODE_PID" 2>/dev/null
  wait "$NODE_PID" 2>/dev/null
  NODE_PID=''
done
if [ -z "$PORT" ]; then
  echo "the node did not start:" >&2
  cat "$E2E_TMP/node.log" >&2
  exit 1
fi
echo "     node on 127.0.0.1 port $PORT, user $ACCOUNT"
show_log() { echo "--- node log ---" >&2; tail -40 "$E2E_TMP/node.log" >&2; echo "---" >&2; }

TELNET="telnet 127.0.0.1 $PORT"
cp "$PS_COURIER_FILE" "$E2E_TMP/one"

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

# ---- One caller -----------------------------------------------------------------------------

t0=$(now_us)
start a -x "$TELNET" || finish
to_menu a && to_courier_questions a || { show_log; finish; }
check "the title on row 6 from column 28" \
  [ "$(cells a 6 28 50)" = "■ Courier Application ■" ]
general_answers a && courier_answers a && essay_answers a && courier_closing a || finish
wait_colours a 21 29 48 14/1 || finish
same_bytes "over telnet" "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
check "only PS-ZOKAP.CUR in the files' directory" [ "$(ls -A "$FILES")" = "PS-ZOKAP.CUR" ]
owner=$(stat -c '%U %a' "$FILES/PS-ZOKAP.CUR")
check "the file belongs to $ACCOUNT, mode 600 ($owner)" [ "$owner" = "$ACCOUNT 600" ]
keys a Up Up
wait_colours a 24 29 48 14/1 || finish
keys a Enter
check_node_left a "telnet after an application" || { show_log; finish; }
rm -f "$FILES/PS-ZOKAP.CUR"
echo "     one caller in $((($(now_us) - t0) / 1000)) ms"

# ---- Twenty at once -------------------------------------------------------------------------

caller() {
  local id=$1
  start "$id" -x "$TELNET" || return
  to_menu "$id" && to_courier_questions "$id" && general_answers "$id" || return
  wait_turn "$id" || return
  courier_answers "$id" && essay_answers "$id" && courier_closing "$id" || return
  keys "$id" Up Up
  wait_colours "$id" 24 29 48 14/1 || return
  keys "$id" Enter
  check_node_left "$id" "$id"
}

twenty_at_once callers t caller "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
[ "$E2E_FAILED" = 0 ] || show_log
finish
