# What the end-to-end tests that start a server share: a free port on 127.0.0.1 for it, the
# account made for the test (as root) and their ending. Sourced after lib.sh, whose harness it
# ends with the rest.
#
# SERVER_PID is the server, ended on the way out; MADE_ACCOUNT says that ACCOUNT was made for
# the test, and is removed on the way out once its processes have gone.
SERVER_PID=''
ACCOUNT=''
MADE_ACCOUNT=0

# Ends the server, the harness's terminals (and with them the clients and their sessions), then
# the test's account.
servers_cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  e2e_cleanup
  if [ "$MADE_ACCOUNT" = 1 ]; then
    for _ in $(seq 100); do
      pgrep -u "$ACCOUNT" >/dev/null || break
      sleep 0.1
    done
    userdel "$ACCOUNT" 2>/dev/null || echo "could not remove the account $ACCOUNT" >&2
  fi
}
trap servers_cleanup EXIT

# drop_stale_accounts <prefix>: removes the accounts <prefix><number> of earlier runs that were
# killed before their end (the number is the run's process).
drop_stale_accounts() {
  getent passwd | cut -d: -f1 | grep -E "^$1[0-9]+\$" |
    while read -r name; do [ -d "/proc/${name#"$1"}" ] || userdel "$name" 2>/dev/null; done
}

# on_free_port <start> <ready> [<seconds>]: something that ends at once when it cannot listen on
# the port it is given (a server, a forward), started on a free port of 127.0.0.1: `<start>
# <port>` starts it in the background, `<ready> <port>` says whether it listens. Each of ten
# ports in turn, each given <seconds> (10) to come up or end. Sets FREE_PORT and FREE_PID, or
# fails with both empty.
on_free_port() {
  local start=$1 ready=$2 wait_us=$((${3:-10} * 1000000)) p deadline
  for _ in $(seq 10); do
    p=$((20000 + RANDOM % 40000))
    "$start" "$p"
    FREE_PID=$!
    deadline=$(($(now_us) + wait_us))
    while kill -0 "$FREE_PID" 2>/dev/null && [ "$(now_us)" -lt "$deadline" ]; do
      "$ready" "$p" && break
      sleep 0.05
    done
    if "$ready" "$p"; then
      FREE_PORT=$p
      return 0
    fi
    kill "$FREE_PID" 2>/dev/null
    wait "$FREE_PID" 2>/dev/null
  done
  FREE_PORT='' FREE_PID=''
  return 1
}
