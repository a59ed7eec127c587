#!/usr/bin/env bash
# The web node under a real systemd, for a test that has booted a Debian machine with the
# project's package installed in it (the machine's root holding websocketd, libjs-xterm and
# node-xterm, the package's Depends):
#
#   bash tests/web/machine.sh LEADER ROOT BUILD
#
# LEADER: the machine's systemd as this machine's process number; ROOT: the machine's root
# directory as seen from here; BUILD: the build directory (zokweb, the web tests' xterm.js).
# It enables zokapp-web.service in the machine as the README says, with a drop-in that listens
# on the machine's 127.0.0.1 alone and takes the 20 callers at once of callers.mjs from that one
# address (ZOKAPP_WEB_CALLERS=20, ZOKAPP_WEB_PER_ADDRESS=0); then, from here in the machine's
# network (nsenter --net), the browser test (node.mjs: headless Chromium on the page, the PS
# courier application, the fit, the keys, a tab closed mid-answer) and the callers test
# (callers.mjs: 20 at once, one more and another site's page refused) against it, the files
# read in ROOT/var/lib/zokapp; it checks that the files are the user zokapp's, mode 600, prints
# the most tasks and memory the service took while they ran, and takes the
# service and the drop-in away again. Status 0 passed, 1 failed, 77 skipped (Chromium, node
# or xterm.js missing here).
set -u
[ $# -eq 3 ] || { echo "usage: machine.sh LEADER ROOT BUILD" >&2; exit 2; }
LEADER=$1 ROOT=$2 BUILD=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/most_use.sh
source "$here/../most_use.sh"

in_machine() {
  nsenter --all --target "$LEADER" -- /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LC_ALL=C.UTF-8 "$@"
}
# in_network <command...>: the command here, in the machine's network alone.
in_network() { nsenter --net --target "$LEADER" -- "$@"; }

status=0
fail() {
  echo "FAILED: $*"
  status=1
}

dropin=$ROOT/etc/systemd/system/zokapp-web.service.d
mkdir -p "$dropin"
cat >"$dropin/test.conf" <<'EOF'
[Service]
Environment=ZOKAPP_WEB_ADDRESS=127.0.0.1
Environment=ZOKAPP_WEB_CALLERS=20
Environment=ZOKAPP_WEB_PER_ADDRESS=0
EOF
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  in_machine systemctl disable --now zokapp-web.service >/dev/null 2>&1
  rm -rf "$dropin"
  in_machine systemctl daemon-reload
}
trap cleanup EXIT
in_machine systemctl daemon-reload
if ! in_machine systemctl enable --now zokapp-web.service; then
  in_machine journalctl --no-pager -q -u zokapp-web.service | tail -20
  echo "FAILED: zokapp-web.service could not be enabled"
  exit 1
fi
port=$(in_machine systemctl show -P Environment zokapp-web.service | tr ' ' '\n' |
  sed -n 's/^ZOKAPP_WEB_PORT=//p')
url="http://127.0.0.1:${port:-8080}/"
for _ in $(seq 50); do
  in_network bash -c "exec 3<>/dev/tcp/127.0.0.1/${port:-8080}" 2>/dev/null && break
  sleep 0.1
done
echo "zokapp-web.service: $(in_machine systemctl is-active zokapp-web.service), the page at $url"

# The service's tasks and memory as they stand, "tasks KiB" (the proportional set sizes, which
# share what the processes share), read from this side's /proc: the machine's own accounting is
# missing where its cgroup controllers are read-only (nspawn on a host of cgroup v1).
use_now() {
  local tasks=0 kib=0 p t k
  # shellcheck disable=SC2013 # one number a line
  for p in $(grep -l '/zokapp-web.service' /proc/[0-9]*/cgroup 2>/dev/null | cut -d/ -f3); do
    t=$(find "/proc/$p/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    k=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)
    tasks=$((tasks + t)) kib=$((kib + ${k:-0}))
  done
  echo "$tasks $kib"
}

use=$(mktemp)
sample_most "$use" use_now &
sampler=$!

web=(bash "$here/run.sh")
common=(--url "$url" --files "$ROOT/var/lib/zokapp" --leader "$LEADER"
  --zokweb "$BUILD/tests/web/zokweb" --data "$source_dir/tests/data")
in_network "${web[@]}" node.mjs "${common[@]}" --shots "$BUILD/tests/web/screenshots/machine"
r=$?
[ $r -eq 0 ] || [ $r -eq 77 ] || fail "the browser test on the machine's node"
[ $r -eq 77 ] && status=77
files=()
# Each file is written by one test's calls: PS's by the browser test, AQ's by the callers test;
# either skips where its modules are missing.
[ $r -eq 0 ] && files+=("$ROOT"/var/lib/zokapp/PS-ZOKAP.CUR)
in_network "${web[@]}" callers.mjs "${common[@]}" --modules "$BUILD/web-modules"
r=$?
[ $r -eq 0 ] || [ $r -eq 77 ] || fail "the callers test on the machine's node"
[ $r -eq 0 ] && files+=("$ROOT"/var/lib/zokapp/AQ-ZOKAP.CUR)

touch "$use.stop"
wait "$sampler"
read -r tasks kib <"$use"
rm -f "$use" "$use.stop"
echo "zokapp-web.service took at the most $tasks tasks and $kib KiB" \
  "(TasksMax $(in_machine systemctl show -P TasksMax zokapp-web.service)," \
  "MemoryMax $(in_machine systemctl show -P MemoryMax zokapp-web.service))"

uid=$(in_machine id -u zokapp)
for f in ${files[@]+"${files[@]}"}; do
  [ "$(stat -c '%u %a' "$f" 2>/dev/null)" = "$uid 600" ] ||
    fail "$(basename "$f") is not the user zokapp's, mode 600: $(stat -c '%U %a' "$f" 2>&1)"
done
[ $status -eq 0 ] && echo "the web node under systemd: passed"
exit $status
