# shellcheck shell=bash
# The most a service took while a test called it, sampled from this side: sourced by the tests
# that boot a Debian machine (tests/e2e/telnet_systemd.sh, tests/web/machine.sh).

# sample_most <file> <use>: the most tasks and KiB that the command <use> gave ("tasks KiB",
# as it stands), written to <file> as "tasks KiB" every 0.2 s until <file>.stop appears, and
# once more after.
sample_most() {
  local most_tasks=0 most_kib=0 t k
  while [ ! -e "$1.stop" ]; do
    read -r t k <<<"$("$2")"
    [ "$t" -gt "$most_tasks" ] && most_tasks=$t
    [ "$k" -gt "$most_kib" ] && most_kib=$k
    echo "$most_tasks $most_kib" >"$1"
    sleep 0.2
  done
  echo "$most_tasks $most_kib" >"$1"
}
