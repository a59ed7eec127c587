# The program served over OpenSSH as a board serves it: a real sshd on 127.0.0.1, started here
# with its own configuration, host key and port, whose account may do one thing only: run
# zokapp in the directory where the application files land, in a terminal.
#
# - The PS courier application typed through `ssh -tt`: the file is right byte for byte, ssh ends with
#   the program's status 1 and the local terminal gets its modes back.
# - A command asked for (with and without a terminal) runs the program instead; SFTP gets the
#   program too, and TCP and Unix-socket forwarding either way is refused. The callers of the
#   command in a terminal send no locale, or one the server lacks: the screen is in UTF-8
#   glyphs all the same, the program having asked the terminal.
# - Twenty applicants at once with the same initials and kind, in the one directory: the file
#   holds twenty whole applications, none interleaved, and every session ends with status 1.
#
# As root the account is a dedicated one made for the test (and removed after it); otherwise
# sshd runs as the user running the test and can only log that user in, which works the same.
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/e2e/servers.sh
source "$(dirname "$0")/servers.sh"

SSHD=$(command -v sshd || echo /usr/sbin/sshd)
if [ ! -x "$SSHD" ]; then
  echo "sshd is not installed (Debian: openssh-server): end-to-end test skipped" >&2
  exit 77
fi
for tool in ssh ssh-keygen; do
  command -v $tool >/dev/null || {
    echo "$tool is not installed (Debian: openssh-client): end-to-end test skipped" >&2
    exit 77
  }
done
unset SSH_AUTH_SOCK

S=$E2E_TMP/sshd        # the server's configuration, keys, log and pid
FILES=$E2E_TMP/files   # where the applications land
mkdir -p "$S" "$FILES"

# ---- The account ----------------------------------------------------------------------------

if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null; then
  drop_stale_accounts zoke2e
  ACCOUNT=zoke2e$$
  chmod 711 "$E2E_TMP"
  useradd --home-dir "$E2E_TMP/home" --create-home --shell /bin/sh --user-group "$ACCOUNT" || {
    echo "useradd failed" >&2
    exit 1
  }
  MADE_ACCOUNT=1
  # useradd leaves the password locked ("!"), which sshd without PAM takes for a locked
  # account; "*" is no password either, but not a lock.
  usermod -p '*' "$ACCOUNT"
  if ! runuser -u "$ACCOUNT" -- test -x "$ZOKAPP"; then
    echo "     $ACCOUNT cannot run $ZOKAPP (a directory above it is closed): root logs in"
    userdel "$ACCOUNT"
    MADE_ACCOUNT=0
    ACCOUNT=root
  fi
  chown "$ACCOUNT:" "$FILES"
else
  ACCOUNT=$(id -un)
  # sshd not run as root gives a session's terminal to the group tty only where it has it
  # already, as where /dev/pts is mounted with gid=5; elsewhere it ends the session.
  tty_gid=$(getent group tty | cut -d: -f3)
  if [ -n "$tty_gid" ]; then
    probe=$E2E_TMP/probe.sock
    tmux -S "$probe" -f /dev/null new-session -d "exec sleep 30"
    pty=$(tmux -S "$probe" display-message -p -t 0 '#{pane_tty}')
    pty_gid=$(stat -c %g "$pty")
    tmux -S "$probe" kill-server
    if [ "$pty_gid" != "$tty_gid" ]; then
      echo "new terminals here belong to group $pty_gid, not tty ($tty_gid), which sshd" \
        "not run as root cannot change: end-to-end test skipped (run it as root)" >&2
      exit 77
    fi
  fi
fi
chmod 700 "$FILES"

# ---- The server -----------------------------------------------------------------------------

ssh-keygen -q -t ed25519 -N '' -C zok-e2e-host -f "$S/host_key"
ssh-keygen -q -t ed25519 -N '' -C zok-e2e-client -f "$E2E_TMP/client_key"
cp "$E2E_TMP/client_key.pub" "$S/authorized_keys"
chmod 755 "$S"
chmod 644 "$S/authorized_keys"
# As root, sshd wants its privilege separation directory (the Debian service makes it).
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd

# The sanitizers' settings reach the program through the session's environment, which sshd
# makes afresh.
setenv=''
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && setenv="$setenv \"$v=${!v}\""
done

# write_config <port>
write_config() {
  cat >"$S/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $S/host_key
PidFile $S/sshd.pid
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $S/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
# Twenty logins at once are not a flood.
MaxStartups 100
# What a stock configuration offers every account: SFTP, and the client's locale.
Subsystem sftp internal-sftp
AcceptEnv LANG LC_*

Match User $ACCOUNT
    ForceCommand cd $(printf '%q' "$FILES") && exec $(printf '%q' "$ZOKAPP") --idle 5
    PermitTTY yes
    AllowTcpForwarding no
    AllowStreamLocalForwarding no
    AllowAgentForwarding no
    X11Forwarding no
    PermitTunnel no
EOF
  [ -z "$setenv" ] || echo "    SetEnv$setenv" >>"$S/sshd_config"
}

# sshd_on <port>: sshd on <port>, which it ends at once when it cannot bind.
sshd_on() {
  write_config "$1"
  "$SSHD" -D -e -f "$S/sshd_config" 2>"$S/log" &
}
sshd_listens() { grep -q "Server listening on 127.0.0.1 port $1\." "$S/log"; }
write_config 22
if ! "$SSHD" -t -f "$S/sshd_config"; then
  echo "sshd refuses the configuration" >&2
  exit 1
fi
if ! on_free_port sshd_on sshd_listens; then
  echo "sshd did not start:" >&2
  cat "$S/log" >&2
  exit 1
fi
PORT=$FREE_PORT SERVER_PID=$FREE_PID
disown "$SERVER_PID" # not one of the jobs that table waits for
echo "     sshd on 127.0.0.1 port $PORT, account $ACCOUNT"
echo "[127.0.0.1]:$PORT $(cut -d' ' -f1,2 "$S/host_key.pub")" >"$E2E_TMP/known_hosts"

# The client: this configuration only, this key only, this host key only.
SSH_OPTS=(-F /dev/null -i "$E2E_TMP/client_key" -o IdentitiesOnly=yes -o IdentityAgent=none
  -o BatchMode=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$E2E_TMP/known_hosts"
  -o ConnectTimeout=20 -o LogLevel=ERROR -o "SendEnv=LANG LC_*")
SSH=(ssh "${SSH_OPTS[@]}" -p "$PORT")
DEST=$ACCOUNT@127.0.0.1
# ssh_text <argument>...: the client's command line with a terminal, as shell text.
ssh_text() { printf '%q ' "${SSH[@]}" -tt "$DEST" "$@"; }

# On failure, what the server said.
show_log() { echo "--- sshd log ---" >&2; tail -40 "$S/log" >&2; echo "---" >&2; }

cp "$PS_COURIER_FILE" "$E2E_TMP/one"

# What the account may do, as the server sees it for that account.
effective=$("$SSHD" -T -f "$S/sshd_config" -C "user=$ACCOUNT,host=localhost,addr=127.0.0.1")
for want in "permittty yes" "allowtcpforwarding no" "allowstreamlocalforwarding no" \
  "allowagentforwarding no" "x11forwarding no" "permittunnel no" \
  "forcecommand cd $(printf '%q' "$FILES") && exec $(printf '%q' "$ZOKAPP") --idle 5"; do
  grep -qxF "$want" <<<"$effective" || fail "the server's settings for $ACCOUNT lack \"$want\""
done

# ---- One applicant --------------------------------------------------------------------------

t0=$(now_us)
start a -x "$(ssh_text)" || finish
to_menu a && to_courier_questions a || { show_log; finish; }
check "the title on row 6 from column 28" \
  [ "$(cells a 6 28 50)" = "■ Courier Application ■" ]
general_answers a && courier_answers a && essay_answers a && courier_closing a || finish
wait_colours a 21 29 48 14/1 || finish
same_bytes "over SSH" "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
check "only PS-ZOKAP.CUR in the files' directory" [ "$(ls -A "$FILES")" = "PS-ZOKAP.CUR" ]
owner=$(stat -c '%U %a' "$FILES/PS-ZOKAP.CUR")
check "the file belongs to $ACCOUNT, mode 600 ($owner)" [ "$owner" = "$ACCOUNT 600" ]
last_entry a || finish
wait_end a || finish
check_left_cleanly a "ssh after an application" # ssh's own status: the program's 1
rm -f "$FILES/PS-ZOKAP.CUR"
echo "     one applicant in $((($(now_us) - t0) / 1000)) ms"
t0=$(now_us)

# ---- Nothing else -----------------------------------------------------------------------------

# A command without a terminal: the program runs instead and says it needs one.
timeout -s KILL 30 "${SSH[@]}" "$DEST" "touch $FILES/command-ran; ls -a $FILES" \
  >"$E2E_TMP/cmd.out" 2>"$E2E_TMP/cmd.err" </dev/null
s=$?
check "a command: ssh's status $s, not 1" [ "$s" = 1 ]
check "a command: it printed \"$(head -c 200 "$E2E_TMP/cmd.out")\"" [ ! -s "$E2E_TMP/cmd.out" ]
grep -q "zokapp: needs a terminal" "$E2E_TMP/cmd.err" ||
  fail "a command: the program did not answer it: $(head -c 300 "$E2E_TMP/cmd.err")"
check "a command: it ran" [ ! -e "$FILES/command-ran" ]

# A command with a terminal: the program's own screen. Its caller sends no locale (PuTTY's
# default, many scripts); another sends one the server has not generated: the program asks
# the caller's terminal, tmux, which decodes UTF-8, and draws the menu in its glyphs.
start b -x "env -u LC_ALL $(ssh_text "touch $FILES/command-ran; ls -a $FILES")" || finish
start c -x "env -u LC_ALL LANG=xx_XX.UTF-8 $(ssh_text)" || finish
for id in b c; do
  to_menu $id || { show_log; finish; }
  check "$id: the menu in UTF-8 glyphs" \
    [ "$(cells $id 20 22 55)" = "▓    ■ Apply as ZoK Cracker ■    ▓" ]
  keys $id Up
  wait_colours $id 24 29 48 14/1 || finish
  keys $id Enter
done
for id in b c; do wait_end $id || finish; done
check_left_cleanly b "a command in a terminal, no locale"
check_left_cleanly c "a locale the server lacks"
check "a command in a terminal: it ran" [ ! -e "$FILES/command-ran" ]

# SFTP: the forced command stands in for the subsystem too, so nothing is put.
if command -v sftp >/dev/null; then
  echo probe >"$E2E_TMP/probe"
  echo "put $E2E_TMP/probe $FILES/probe" >"$E2E_TMP/batch"
  timeout -s KILL 30 sftp "${SSH_OPTS[@]}" -P "$PORT" -b "$E2E_TMP/batch" "$DEST" \
    >"$E2E_TMP/sftp.out" 2>&1 </dev/null
  s=$?
  check "sftp: status $s, not a failure" [ "$s" != 0 ]
  check "sftp: the file was put" [ ! -e "$FILES/probe" ]
fi

# -L: the local end listens, but the server refuses the channel (through it, sshd's own port
# would greet with its banner).
# forward_on <port>: the client's end of the forward on <port>, which it ends at once when it
# cannot bind (the refusal is said at the level INFO; the first -o given wins).
forward_on() {
  ssh -o LogLevel=INFO "${SSH[@]:1}" -N -o ExitOnForwardFailure=yes -L "127.0.0.1:$1:127.0.0.1:$PORT" "$DEST" \
    </dev/null 2>"$E2E_TMP/L.err" &
}
# (sshd's own port answers too, but is no forward)
forward_listens() { [ "$1" != "$PORT" ] && (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
on_free_port forward_on forward_listens 20
lport=$FREE_PORT fwd=$FREE_PID
if [ -z "$lport" ]; then
  fail "-L: the client's end never listened: $(cat "$E2E_TMP/L.err")"
else
  got=$(exec 3<>"/dev/tcp/127.0.0.1/$lport" && IFS= read -t 5 -r line <&3; echo "${line:-}")
  check "-L: through the forward came \"$got\"" [ -z "$got" ]
  for _ in $(seq 100); do
    grep -q "administratively prohibited" "$E2E_TMP/L.err" && break
    sleep 0.05
  done
  grep -q "administratively prohibited" "$E2E_TMP/L.err" ||
    fail "-L: the server did not refuse the channel: $(cat "$E2E_TMP/L.err")"
  kill "$fwd" 2>/dev/null
  wait "$fwd" 2>/dev/null
fi

# -R, to a TCP port and to a Unix socket in the files' directory: refused, and the client
# gives up.
rport=$((PORT == 59999 ? 59998 : PORT + 1))
for forward in "127.0.0.1:$rport:127.0.0.1:$PORT" "$FILES/forward.sock:127.0.0.1:$PORT"; do
  timeout -s KILL 30 "${SSH[@]}" -N -o ExitOnForwardFailure=yes -R "$forward" "$DEST" \
    </dev/null >/dev/null 2>"$E2E_TMP/R.err"
  s=$?
  check "-R $forward: ssh's status $s, not 255" [ "$s" = 255 ]
  grep -q "remote port forwarding failed" "$E2E_TMP/R.err" ||
    fail "-R $forward: not refused: $(cat "$E2E_TMP/R.err")"
done
check "-R: a socket in the files' directory" [ ! -e "$FILES/forward.sock" ]
check "nothing left in the files' directory: $(ls -A "$FILES")" [ -z "$(ls -A "$FILES")" ]
echo "     commands, SFTP and forwarding in $((($(now_us) - t0) / 1000)) ms"

# ---- Twenty at once -------------------------------------------------------------------------

# ssh_left <id> <label>: the session ended, and the terminal as the program found it.
ssh_left() { wait_end "$1" && check_left_cleanly "$1" "$2"; }
applicant() { courier_call "$1" "$(ssh_text)" ssh_left; }

twenty_at_once applicants s applicant "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
for i in $(seq -f 's%02g' 20); do
  [ "$(status_of "$i" 2>/dev/null)" = 1 ] || fail "$i: ssh's status $(status_of "$i" 2>/dev/null), not 1"
done
[ "$E2E_FAILED" = 0 ] || show_log
finish
