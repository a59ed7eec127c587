# The telnet node under a real systemd: a Debian 12 root made with debootstrap from this
# machine's own apt source (Debian's packages only), booted with systemd-nspawn -b on a network
# of its own (loopback alone), the project's package installed in it and the node's socket
# enabled as the README says; callers use Debian's telnet client inside the machine, in a
# terminal here (tmux). So the units run as they ship, sandbox and limits included: an option
# that breaks the pseudo-terminal, telnetd or the file shows here.
#
# - The PS courier application typed through the node: the file in /var/lib/zokapp right byte
#   for byte, the node's user's, mode 600; what the call took (tasks, memory) is printed.
# - Twenty callers at once, each from an address of its own: the file holds twenty whole
#   applications.
# - 64 silent connections from one address: the node takes as many as the socket's
#   MaxConnectionsPerSource and closes the rest at once; a caller from a second address gets
#   the opening all the same; callers from more addresses fill MaxConnections, beyond which a
#   connection is closed at once.
# - The limits of a call, set short with a drop-in: a connection that never speaks telnet is
#   ended at ZOKAPP_NEGOTIATION; a telnet caller who types nothing leaves at its idle limit
#   (ZOKAPP_IDLE) with the parting line.
# - The web node in the same machine (tests/web/machine.sh): zokapp-web.service enabled as the
#   README says, the browser and the callers tests run against it.
#
# The made root is kept, as a tarball keyed by what went into it, under the build directory
# (nspawn/); each run boots a fresh copy. Skipped where it cannot run: not root, debootstrap,
# systemd-nspawn or cpack missing, no Debian 12 apt source, or a machine that cannot boot one.
# The machine is stopped however the test ends (its processes die with the one that started
# it), and no mount or process of it is left.
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/most_use.sh
source "$(dirname "$0")/../most_use.sh"

skip() {
  echo "$1: end-to-end test skipped" >&2
  exit 77
}
[ "$(id -u)" = 0 ] || skip "debootstrap and systemd-nspawn need root"
for tool in debootstrap:debootstrap systemd-nspawn:systemd-container unshare:util-linux \
  nsenter:util-linux cpack:cmake dpkg-deb:dpkg tar:tar; do
  command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} is not installed (Debian: ${tool#*:})"
done
BUILD=$(dirname "$ZOKAPP")
[ -r "$BUILD/CPackConfig.cmake" ] || skip "no CPackConfig.cmake in $BUILD"

SUITE=bookworm
PACKAGES=(systemd systemd-sysv inetutils-telnetd telnet websocketd libjs-xterm node-xterm)
ROOT=$E2E_TMP/root
MACHINE=zoknode$$
UNSHARE=''
LEADER=''

# ---- The machine's own apt source ---------------------------------------------------------

# The first source of Debian's packages for the suite, as "URI KEYRING" (the keyring may be
# missing), from the one-line and the deb822 lists.
apt_source() {
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v suite="$SUITE" '$1 == "deb" {
          key = ""; i = 2
          if ($2 ~ /^\[/) {
            for (; i <= NF && $i !~ /\]$/; i++) if ($i ~ /signed-by=/) key = $i
            if ($i ~ /signed-by=/) key = $i
            i++
            sub(/.*signed-by=/, "", key); sub(/\]$/, "", key)
          }
          if ($(i + 1) == suite && $(i + 2) ~ /main/) print $i, key
        }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk -v suite="$SUITE" '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && comps ~ /main/ &&
              enabled != "no") {
            split(uris, u, " "); print u[1], key
          }
          types = uris = suites = comps = key = enabled = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
        /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
        /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
        /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); key = $0 }
        /^Enabled:/ { sub(/^Enabled:[ \t]*/, ""); enabled = $0 }
        END { flush() }'
  } | head -1
}

read -r MIRROR KEYRING <<<"$(apt_source)"
[ -n "${MIRROR:-}" ] || skip "no apt source of Debian's $SUITE main on this machine"

# ---- The Debian root, made once -----------------------------------------------------------

# Keyed by what goes into it: the suite, the source, the architecture, the packages and
# debootstrap's version.
KEY=$(printf '%s\n' "$SUITE" "$MIRROR" "$(dpkg --print-architecture)" "${PACKAGES[@]}" \
  "$(dpkg-query -W -f '${Version}' debootstrap 2>/dev/null)" | sha256sum | cut -c1-16)
CACHE=$BUILD/nspawn
TARBALL=$CACHE/debian-$SUITE-$KEY.tar
mkdir -p "$CACHE"

# make_root: debootstraps the root and keeps it as $TARBALL (the downloaded packages and apt's
# lists left out), the other tarballs removed; 1 when debootstrap fails.
make_root() {
  local dir=$CACHE/making.$$ keyring=()
  rm -rf "$dir"
  [ -n "${KEYRING:-}" ] && [ -r "$KEYRING" ] && keyring=(--keyring="$KEYRING")
  echo "     making a Debian $SUITE root from $MIRROR (debootstrap)"
  local t0
  t0=$(now_us)
  if ! debootstrap --variant=minbase "${keyring[@]}" \
    --include="$(IFS=,; echo "${PACKAGES[*]}")" "$SUITE" "$dir" "$MIRROR" \
    >"$CACHE/debootstrap.log" 2>&1; then
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"/var/cache/apt/archives/*.deb "$dir"/var/lib/apt/lists/*
  tar -C "$dir" -cf "$TARBALL.tmp" . && mv "$TARBALL.tmp" "$TARBALL"
  rm -rf "$dir"
  find "$CACHE" -maxdepth 1 -name 'debian-*.tar' ! -name "$(basename "$TARBALL")" -delete
  echo "     made in $((($(now_us) - t0) / 1000000)) s, kept as $TARBALL"
}

exec {lock}>"$CACHE/.lock"
flock "$lock" # another run of this build making the same root
if [ ! -s "$TARBALL" ] && ! make_root; then
  tail -5 "$CACHE/debootstrap.log" >&2
  skip "debootstrap could not make a Debian $SUITE root from $MIRROR (see $CACHE/debootstrap.log)"
fi
flock -u "$lock"

# ---- The package ----------------------------------------------------------------------------

mkdir -p "$E2E_TMP/package"
(cd "$E2E_TMP/package" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$E2E_TMP/package" \
  >"$E2E_TMP/cpack.log" 2>&1) || {
  cat "$E2E_TMP/cpack.log" >&2
  echo "cpack could not make the package" >&2
  exit 1
}
DEB=$(ls "$E2E_TMP"/package/zokapp_*.deb)

# ---- The machine ----------------------------------------------------------------------------

# in_machine <command...>: runs the command in the machine (its namespaces and root), with an
# environment of its own and the test's tag.
in_machine() {
  nsenter --all --target "$LEADER" -- /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LC_ALL=C.UTF-8 ZOK_TEST_TAG="$ZOK_TEST_TAG" "$@"
}

# running <pid>: the process is there, and no zombie.
running() {
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  s=${s##*) }
  [ "${s%% *}" != Z ]
}

# machine_stop: the machine shut down (SIGTERM to nspawn, which powers it off), killed when it
# takes more than 30 s (the kill of unshare takes its namespace with it); then nothing of it
# may be left.
machine_stop() {
  [ -n "$UNSHARE" ] || return 0
  local nspawn
  nspawn=$(pgrep -P "$UNSHARE" -x systemd-nspawn)
  [ -n "$nspawn" ] && kill -TERM "$nspawn" 2>/dev/null
  for _ in $(seq 300); do
    running "$UNSHARE" || break
    pause 0.1
  done
  if running "$UNSHARE"; then
    echo "     the machine did not power off within 30 s: killed" >&2
    kill -KILL "$UNSHARE"
  fi
  UNSHARE=''
  # nspawn leaves this directory where /run is no tmpfs, and its lock on the root when killed.
  rmdir "/run/systemd/nspawn/propagate/$MACHINE" 2>/dev/null
  rm -f "/run/systemd/nspawn/locks/inode-$(stat -c %d:%i "$ROOT")"
  if grep -qF " $ROOT" /proc/self/mountinfo; then
    fail "a mount of the machine is left: $(grep -F " $ROOT" /proc/self/mountinfo | head -3)"
  fi
  local left
  left=$(find /proc/[0-9]*/root -maxdepth 0 -lname "$ROOT" 2>/dev/null | cut -d/ -f3)
  if [ -n "$left" ]; then
    fail "processes of the machine are left: $left"
    # shellcheck disable=SC2086
    kill -KILL $left
  fi
}

systemd_cleanup() {
  local sock
  for sock in $(cat "$E2E_TMP"/*/socket 2>/dev/null); do
    tmux -S "$sock" kill-server 2>/dev/null # the callers first, then their machine
  done
  machine_stop
  e2e_cleanup
}
trap systemd_cleanup EXIT

# What earlier runs killed before their end left (the number is the run's).
for d in /run/systemd/nspawn/propagate/zoknode*; do
  [ -d "$d" ] && [ ! -d "/proc/${d##*zoknode}" ] && rmdir "$d" 2>/dev/null
done

mkdir -p "$ROOT"
tar -C "$ROOT" -xf "$TARBALL"
cp "$DEB" "$ROOT/root/"
t0=$(now_us)
# unshare: nspawn as the first process of a namespace of its own, so that it and its machine
# end with it, killed or not.
unshare --pid --fork --kill-child --mount-proc \
  systemd-nspawn --quiet --directory="$ROOT" --boot --machine="$MACHINE" --register=no \
  --keep-unit --private-network </dev/null >"$E2E_TMP/boot.log" 2>&1 &
UNSHARE=$!
disown "$UNSHARE" # not one of the jobs that table waits for
# The machine's first process (its systemd): nspawn's child.
deadline=$(($(now_us) + 30000000))
while [ -z "$LEADER" ] && running "$UNSHARE" && [ "$(now_us)" -lt "$deadline" ]; do
  nspawn=$(pgrep -P "$UNSHARE" -x systemd-nspawn)
  [ -n "$nspawn" ] && LEADER=$(pgrep -P "$nspawn" -x systemd)
  [ -n "$LEADER" ] || pause 0.1
done
# Booted: the machine's systemd answers (its manager's socket comes a moment after it starts)
# that it is running, or degraded should some unit of Debian's fail there.
state=''
deadline=$(($(now_us) + 60000000))
while [ -n "$LEADER" ] && running "$UNSHARE" && [ "$(now_us)" -lt "$deadline" ]; do
  state=$(timeout 60 nsenter --all --target "$LEADER" -- \
    systemctl is-system-running --wait 2>/dev/null)
  [ -z "$state" ] || break
  pause 0.1
done
if [ "$state" != running ] && [ "$state" != degraded ]; then
  tail -20 "$E2E_TMP/boot.log" >&2
  skip "systemd-nspawn could not boot the Debian root here (${state:-no systemd})"
fi
echo "     machine $MACHINE booted in $((($(now_us) - t0) / 1000)) ms ($state)"

show_log() {
  echo "--- the node's journal ---" >&2
  in_machine journalctl --no-pager -q -u zokapp-telnet.socket -u 'zokapp-telnet@*' | tail -40 >&2
  echo "---" >&2
}

# ---- The package installed, the node enabled, as the README says ---------------------------

t0=$(now_us)
in_machine apt-get install -y -qq "/root/$(basename "$DEB")" >"$E2E_TMP/install.log" 2>&1 &&
  in_machine apt-get install -y -qq inetutils-telnetd >>"$E2E_TMP/install.log" 2>&1 &&
  in_machine systemctl enable --now zokapp-telnet.socket >>"$E2E_TMP/install.log" 2>&1 || {
  cat "$E2E_TMP/install.log" >&2
  fail "the package could not be installed or the node enabled"
  finish
}
echo "     installed and enabled in $((($(now_us) - t0) / 1000)) ms"
check "the package made the user zokapp" in_machine id -u zokapp >/dev/null
PER_SOURCE=$(in_machine systemctl show -P MaxConnectionsPerSource zokapp-telnet.socket)
IN_ALL=$(in_machine systemctl show -P MaxConnections zokapp-telnet.socket)
echo "     the socket takes $IN_ALL connections, $PER_SOURCE from one address"
FILES=$ROOT/var/lib/zokapp

# telnet_from <address>: the command of a caller from that address of the machine's loopback:
# Debian's telnet, in the machine, in this terminal.
telnet_from() {
  # shellcheck disable=SC2016 # the pane's own TERM and tag
  printf 'nsenter --all --target %s -- /usr/bin/env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8' "$LEADER"
  # shellcheck disable=SC2016
  printf ' TERM="$TERM" ZOK_TEST_TAG="$ZOK_TEST_TAG" telnet -b %s 127.0.0.1 23' "$1"
}

# instances: the node's calls on line, one a line: those still stopping among them, which the
# socket counts against its limits until they have stopped.
instances() {
  in_machine systemctl list-units --plain --no-legend \
    --state=active,activating,deactivating,reloading 'zokapp-telnet@*' | awk '{ print $1 }'
}

# wait_calls <n>: waits until the node has at most <n> calls on line (30 s at the most).
wait_calls() {
  local deadline=$(($(now_us) + 30000000))
  while [ "$(instances | wc -l)" -gt "$1" ]; do
    if [ "$(now_us)" -gt "$deadline" ]; then
      fail "calls still on line, more than $1: $(instances | tr '\n' ' ')"
      return 1
    fi
    pause 0.2
  done
}
wait_no_calls() { wait_calls 0; }

# ---- What a call takes ----------------------------------------------------------------------

# call_use: the tasks and the resident memory in KiB of the node's calls as they stand, "tasks
# KiB", read from this side's /proc (the machine's own accounting is missing where its
# cgroup controllers are read-only, as nspawn gives them on a host of cgroup v1): the
# processes of this machine (in its PID namespace) in a unit of the node's calls.
call_use() {
  local tasks=0 kib=0 p t r ns
  ns=$(readlink "/proc/$LEADER/ns/pid")
  for p in $(grep -l 'name=systemd:.*/zokapp-telnet@' /proc/[0-9]*/cgroup 2>/dev/null |
    cut -d/ -f3); do
    [ "$(readlink "/proc/$p/ns/pid" 2>/dev/null)" = "$ns" ] || continue
    t=$(find "/proc/$p/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    r=$(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2>/dev/null)
    tasks=$((tasks + t)) kib=$((kib + ${r:-0}))
  done
  echo "$tasks $kib"
}

# ---- One caller -----------------------------------------------------------------------------

cp "$PS_COURIER_FILE" "$E2E_TMP/one"
t0=$(now_us)
sample_most "$E2E_TMP/use" call_use &
sampler=$!
start a -x "$(telnet_from 127.0.0.2)" || finish
to_menu a && to_courier_questions a || { show_log; finish; }
general_answers a && courier_answers a && essay_answers a && courier_closing a || finish
wait_colours a 21 29 48 14/1 || finish
same_bytes "over the node" "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
check "only PS-ZOKAP.CUR in /var/lib/zokapp" [ "$(ls -A "$FILES")" = "PS-ZOKAP.CUR" ]
owner=$(in_machine stat -c '%U %a' /var/lib/zokapp/PS-ZOKAP.CUR)
check "the file belongs to zokapp, mode 600 ($owner)" [ "$owner" = "zokapp 600" ]
last_entry a || finish
check_node_left a "a call through the node" || { show_log; finish; }
rm -f "$FILES/PS-ZOKAP.CUR"
echo "     one caller in $((($(now_us) - t0) / 1000)) ms"
touch "$E2E_TMP/use.stop"
wait "$sampler"
# The limits fit the call, whether or not the machine can hold a call to them: it takes at
# most half of TasksMax and of MemoryMax (its resident memory summed over its processes, the
# pages they share counted in each).
read -r most_tasks most_kib <"$E2E_TMP/use"
tasks_max=$(in_machine systemctl show -P TasksMax zokapp-telnet@x.service)
memory_max=$(in_machine systemctl show -P MemoryMax zokapp-telnet@x.service)
echo "     the call took at the most $most_tasks tasks (TasksMax $tasks_max) and $most_kib KiB" \
  "resident (MemoryMax $((memory_max / 1024)) KiB)"
check "a call takes at least 3 tasks ($most_tasks): the sampling saw it" [ "$most_tasks" -ge 3 ]
check "a call takes at most half of TasksMax" [ $((most_tasks * 2)) -le "$tasks_max" ]
check "a call takes at most half of MemoryMax" [ $((most_kib * 2 * 1024)) -le "$memory_max" ]

# ---- Twenty at once ---------------------------------------------------------------------------

caller() { courier_call "$1" "$(telnet_from "127.0.1.$((10#${1#t}))")" check_node_left; }
twenty_at_once callers t caller "$E2E_TMP/one" "$FILES/PS-ZOKAP.CUR"
[ "$E2E_FAILED" = 0 ] || { show_log; finish; }
rm -f "$FILES/PS-ZOKAP.CUR"
wait_no_calls || finish

# ---- The limits on connections ------------------------------------------------------------------

# Opens COUNT connections to the node from SOURCE, none of which says anything; once the node
# has answered each (ten seconds at the most) says how many it greeted (telnetd's first
# questions came), how many it closed and, should any be left, how many it left silent; then
# holds the open ones until the file GO appears (two minutes at the most).
HOLD='
use IO::Socket::INET;
use IO::Select;
$| = 1;
my ($source, $count, $go) = @ARGV;
my $waiting = IO::Select->new;
for (1 .. $count) {
  $waiting->add(IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => 23,
                                      LocalAddr => $source, Proto => "tcp"))
    or die "connect: $!";
}
my ($greeted, $closed, $held) = (0, 0, []);
my $end = time + 10;
while ($waiting->count && time < $end) {
  for my $c ($waiting->can_read(0.2)) {
    my $n = sysread($c, my $buf, 4096);
    if ($n) { $greeted++; push @$held, $c } else { $closed++ }
    $waiting->remove($c);
  }
}
print "greeted $greeted closed $closed", ($waiting->count ? " silent " . $waiting->count : ""),
  "\n";
for (1 .. 600) { last if -e $go; select(undef, undef, undef, 0.2) }
'
# hold <name> <source> <count>: the holder started in the machine, in the background; its
# report in $E2E_TMP/<name>.out once it came. let_go <name> ends it.
hold() {
  in_machine perl -e "$HOLD" "$2" "$3" "/root/$1.go" >"$E2E_TMP/$1.out" 2>&1 &
  local deadline=$(($(now_us) + 30000000))
  until grep -q . "$E2E_TMP/$1.out" || [ "$(now_us)" -gt "$deadline" ]; do pause 0.1; done
}
let_go() { touch "$ROOT/root/$1.go"; }

# The guard's limit kept out of this part (it is tried below): a call held here is ended by
# the socket's limits alone, however long this takes.
in_machine mkdir -p /etc/systemd/system/zokapp-telnet@.service.d
printf '[Service]\nEnvironment=ZOKAPP_NEGOTIATION=0\n' |
  in_machine tee /etc/systemd/system/zokapp-telnet@.service.d/held.conf >/dev/null
in_machine systemctl daemon-reload
hold silent 127.0.0.3 64
check "64 silent connections from one address: $PER_SOURCE taken, the rest closed ($(cat \
  "$E2E_TMP/silent.out"))" [ "$(cat "$E2E_TMP/silent.out")" = \
  "greeted $PER_SOURCE closed $((64 - PER_SOURCE))" ]
# A caller from a second address gets the opening, and the menu's last entry ends the call.
start b -x "$(telnet_from 127.0.0.4)" || finish
to_menu b || { show_log; finish; }
keys b Up
wait_colours b 24 29 48 14/1 || finish
keys b Enter
check_node_left b "a caller from a second address" || show_log
# Its call stopped, so that the silent ones alone hold the node.
wait_calls "$PER_SOURCE" || finish
# More addresses, PER_SOURCE each, fill the node; beyond that a connection is closed.
rest=$((IN_ALL - PER_SOURCE))
i=0
while [ "$rest" -gt 0 ]; do
  i=$((i + 1))
  n=$((rest < PER_SOURCE ? rest : PER_SOURCE))
  hold "fill$i" "127.0.2.$i" "$n"
  check "$n more from 127.0.2.$i greeted ($(cat "$E2E_TMP/fill$i.out"))" \
    [ "$(cat "$E2E_TMP/fill$i.out")" = "greeted $n closed 0" ]
  rest=$((rest - n))
done
hold over 127.0.3.1 1
check "one connection more than $IN_ALL closed ($(cat "$E2E_TMP/over.out"))" \
  [ "$(cat "$E2E_TMP/over.out")" = "greeted 0 closed 1" ]
let_go silent
let_go over
for j in $(seq "$i"); do let_go "fill$j"; done
wait_no_calls || finish

# within <n> <low> <high>: low <= n <= high.
within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }

# ---- The limits of a call ---------------------------------------------------------------------

in_machine rm /etc/systemd/system/zokapp-telnet@.service.d/held.conf
printf '[Service]\nEnvironment=ZOKAPP_NEGOTIATION=3\nEnvironment=ZOKAPP_IDLE=0.2\n' |
  in_machine tee /etc/systemd/system/zokapp-telnet@.service.d/short.conf >/dev/null
in_machine systemctl daemon-reload

# A connection that never speaks telnet: ended 3 s after it came.
QUIET='
use IO::Socket::INET;
my $c = IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => 23, LocalAddr => $ARGV[0],
                              Proto => "tcp") or die "connect: $!";
my $t0 = time;
1 while sysread($c, my $buf, 4096);
print time - $t0, "\n";
'
took=$(timeout 60 nsenter --all --target "$LEADER" -- /usr/bin/env -i PATH=/usr/bin:/bin \
  ZOK_TEST_TAG="$ZOK_TEST_TAG" perl -e "$QUIET" 127.0.0.5)
echo "     a connection that never negotiates ended after ${took:-no end} s"
check "a connection that never negotiates ended at 3 s (after ${took:-no end} s)" \
  within "${took:-0}" 3 5

# Two telnet callers at once: one who types nothing leaves at the idle limit, 12 s after the
# call came (the opening takes 7), with the parting line; one who goes on to the menu is not ended
# by the guard, whose 3 s have passed by then.
t0=$(now_us)
start c -x "$(telnet_from 127.0.0.6)" || finish
start d -x "$(telnet_from 127.0.0.7)" || finish
to_menu d || { show_log; finish; }
took=$((($(now_us) - t0) / 1000))
check "the caller who types reached the menu after the guard's 3 s ($took ms)" [ "$took" -ge 3000 ]
keys d Up
wait_colours d 24 29 48 14/1 || finish
keys d Enter
check_node_left d "a caller past the guard's limit" || show_log
check_node_left c "a caller who types nothing" || show_log
took=$((($(cat "$E2E_TMP/c/end") - t0) / 1000))
echo "     a caller who types nothing left after $took ms"
check "the idle caller left after 12 s and within 17 s (after $took ms)" within "$took" 12000 17000
wait_no_calls || show_log

# ---- The web node, in the same machine ------------------------------------------------------

bash "$(dirname "$0")/../web/machine.sh" "$LEADER" "$ROOT" "$BUILD"
case $? in
  0) ;;
  77) echo "     the web node not tried: its browser or xterm.js is missing here (not tried)" ;;
  *) fail "the web node under systemd" ;;
esac
finish
