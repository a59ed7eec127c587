# The group's own telnet node, as the package's units run it: Debian's telnetd on every
# connection (systemd-socket-activate --accept --inetd on 127.0.0.1, as systemd's socket with
# Accept=yes), which runs the program through the node's wrapper (dist/telnet-node.in) on a
# pseudo-terminal, in the application files' directory; the callers use Debian's telnet
# client in a terminal (tmux, UTF-8), which the program asks for its character set: the screens
# come in UTF-8 glyphs.
#
# - The PS courier application typed through telnet: the file is right byte for byte, belongs
#   to the node's user with mode 600, and the caller's terminal gets its modes back.
# - A caller in a Latin-1 terminal (GNU screen's window in ISO-8859-1): the screens in the
#   ASCII look-alikes, the letters it types beyond ASCII in the file as the PC's.
# - Twenty callers at once with the same initials and kind: the file holds twenty whole
#   applications, none interleaved.
#
# As root the node runs as a dedicated user made for the test (and removed after it), as the
# units run it as zokapp; otherwise as the user running the test.
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/servers.sh
source "$(dirname "$0")/servers.sh"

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

# ---- The node's user ------------------------------------------------------------------------

as_node=()
if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null; then
  drop_stale_accounts zoknode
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
# node_on <port>: the node's socket on <port>, which it ends at once when it cannot bind.
node_on() {
  "${as_node[@]}" "$ACTIVATE" --accept --inetd -l "127.0.0.1:$1" "$TELNETD" -h -E "$LOGIN" \
    </dev/null >"$E2E_TMP/node.log" 2>&1 &
}
node_listens() { grep -q "Listening on 127.0.0.1:$1" "$E2E_TMP/node.log"; }
if ! on_free_port node_on node_listens; then
  echo "the node did not start:" >&2
  cat "$E2E_TMP/node.log" >&2
  exit 1
fi
PORT=$FREE_PORT SERVER_PID=$FREE_PID
disown "$SERVER_PID" # not one of the jobs that table waits for
echo "     node on 127.0.0.1 port $PORT, user $ACCOUNT"
show_log() { echo "--- node log ---" >&2; tail -40 "$E2E_TMP/node.log" >&2; echo "---" >&2; }

TELNET="telnet 127.0.0.1 $PORT"
cp "$PS_COURIER_FILE" "$E2E_TMP/one"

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
last_entry a || finish
check_node_left a "telnet after an application" || { show_log; finish; }
rm -f "$FILES/PS-ZOKAP.CUR"
echo "     one caller in $((($(now_us) - t0) / 1000)) ms"

# ---- A Latin-1 caller ---------------------------------------------------------------------------

# The client in a terminal of one byte a character, Latin-1 (GNU screen -U with its window in
# ISO-8859-1, in tmux): it answers the probe as no UTF-8 terminal and names itself "screen", so
# it gets the ASCII look-alikes, and what it types beyond ASCII is taken as Latin-1. Its handle
# "Quiet Fóx" reaches the file with the PC's ó (0xA2) for the Latin-1 ó (0xF3) it typed.
if ! locale -a | grep -qix 'en_US.iso88591'; then
  echo "     locale en_US.ISO-8859-1 is not installed: the Latin-1 caller not tried"
else
  t0=$(now_us)
  sed 's/^Current Handle: Quiet Fox\r$/Current Handle: Quiet F\xa2x\r/' "$E2E_TMP/one" \
    >"$E2E_TMP/latin1"
  IN_SCREEN=$(in_screen latin1 en_US.ISO-8859-1 iso8859-1 telnet 127.0.0.1 "$PORT")
  start l -x "$IN_SCREEN" || finish
  to_menu l && to_courier_questions l || { show_log; finish; }
  check "the look-alikes: the title on row 6 from column 28" \
    [ "$(cells l 6 28 50)" = "* Courier Application *" ]
  general_answers l PS "Quiet Fóx" && courier_answers l && essay_answers l && courier_closing l ||
    { show_log; finish; }
  same_bytes "a Latin-1 caller" "$E2E_TMP/latin1" "$FILES/PS-ZOKAP.CUR"
  keys l Up Up
  wait_colours l 24 29 48 14/1 || finish
  keys l Enter
  wait_end l || finish
  rm -f "$FILES/PS-ZOKAP.CUR"
  echo "     a Latin-1 caller in $((($(now_us) - t0) / 1000)) ms"
fi

# ---- Twenty at once -------------------------------------------------------------------------

caller() { courier_call "$1" "$TELNET" check_node_left; }

twenty_at_once callers t caller "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
[ "$E2E_FAILED" = 0 ] || show_log
finish
