#!/usr/bin/env bash
# The processes a test starts, found and ended whatever way the test ends.
#
# A test marks what it starts with ZOK_TEST_TAG="<build directory>|<test>|<its own>" in the
# environment (tests/e2e/lib.sh, tests/memcheck.sh and tests/main.cpp set it); a process
# started afresh (an sshd session, a telnet node's program) is found by its working directory
# instead, which lies in the test's temporary directory.
#
#   processes.sh end <tag> <directory> [<pid to spare>]
#       ends every process marked <tag> or working in <directory>: SIGTERM, then SIGKILL for
#       what is still there after 3 s.
#   processes.sh guard <pid> <tag> <directory> [keep]
#       waits for <pid> (the test script) to end however it ends (a pass, a failure, ctest's
#       SIGKILL at a time-out), then ends what it left and removes <directory> (unless
#       "keep"). Started in a session of its own, so that the kill of the test's process
#       group does not reach it.
#   processes.sh left <build directory>
#       the suite's last test: fails, naming them, when processes of this build's tests are
#       still there (marked with its tag, or one of its programs working in a test's
#       temporary directory under ${TMPDIR:-/tmp}/zok*), and ends them, so that the next run
#       starts clean.
set -u
cd / || exit 2

# The process ids in the /proc/<pid>/... paths read, sorted as text.
pids_of() { cut -d/ -f3 | sort -u; }

# tagged <tag>: processes whose ZOK_TEST_TAG is <tag> exactly.
tagged() { grep -lzxF "ZOK_TEST_TAG=$1" /proc/[0-9]*/environ 2>/dev/null | pids_of; }
# tagged_from <build directory>: processes whose ZOK_TEST_TAG names that build.
tagged_from() { grep -lzF "ZOK_TEST_TAG=$1|" /proc/[0-9]*/environ 2>/dev/null | pids_of; }
# working_in <directory>: processes whose working directory is in it (or was: deleted); the
# directory may be a pattern.
working_in() {
  find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$1" -o -lname "$1/*" -o -lname "$1 (deleted)" \) \
    2>/dev/null | pids_of
}
# running_from <directory>: processes whose program is a file in it.
running_from() { find /proc/[0-9]*/exe -maxdepth 0 -lname "$1/*" 2>/dev/null | pids_of; }

# alive <pid>...: those still there (a zombie is not).
alive() {
  local p s
  for p in "$@"; do
    s=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    s=${s##*) }
    [ "${s%% *}" = Z ] || echo "$p"
  done
}

# end_pids <pid>...: SIGTERM, up to 3 s for them to go, SIGKILL for the rest.
end_pids() {
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2>/dev/null
  local left
  for _ in $(seq 30); do
    left=$(alive "$@")
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $left 2>/dev/null
}

# of_test <tag> <directory> [<spare>]: the test's processes, this one and <spare> left out.
of_test() {
  { tagged "$1"; working_in "$2"; } | sort -un | grep -vxF -e "$$" -e "${3:-$$}"
}

end_test() {
  local tag=$1 dir=$2 spare=${3:-} pids
  for _ in 1 2 3; do # a dying process may start another (a pane's shell goes on)
    pids=$(of_test "$tag" "$dir" "$spare")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    end_pids $pids
  done
}

# The start time of a process (field 22 of its stat), so that a reused id is not taken for it.
started() {
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  s=${s##*) }
  # shellcheck disable=SC2086 # the fields after the name, split at blanks
  set -- $s
  echo "${20}"
}

case ${1:-} in
  end)
    end_test "$2" "$3" "${4:-}"
    ;;
  guard)
    if since=$(started "$2"); then # (else the script has gone already)
      while [ "$(started "$2" || echo gone)" = "$since" ]; do sleep 0.5; done
    fi
    end_test "$3" "$4"
    [ "${5:-}" = keep ] || { chmod -R u+w "$4" 2>/dev/null; rm -rf "$4"; }
    ;;
  left)
    build=$2
    tmp=${TMPDIR:-/tmp}
    list() {
      { tagged_from "$build"; comm -12 <(running_from "$build") <(working_in "$tmp/zok*"); } |
        sort -un | grep -vxF "$$"
    }
    # A test killed at its time-out is cleaned up by its guard within a second or two.
    for _ in $(seq 50); do
      pids=$(list)
      [ -z "$pids" ] && break
      sleep 0.2
    done
    if [ -z "$pids" ]; then
      echo "PASS: no process of the tests is left"
      exit 0
    fi
    echo "FAIL: processes of the tests are left:"
    # shellcheck disable=SC2086
    ps -o pid,ppid,user,args -p "$(echo $pids | tr ' ' ,)"
    # shellcheck disable=SC2086
    end_pids $pids
    exit 1
    ;;
  *)
    echo "usage: processes.sh end|guard|left ..." >&2
    exit 2
    ;;
esac
