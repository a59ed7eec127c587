# shellcheck shell=bash
# Sourced by tools/start, tools/check and .ci/run: notes the Debian packages whose tools are
# missing, then installs them all at once with apt-get (through sudo when not root), starting
# and leaving enabled no service of theirs.

zok_missing=()

# need_command <command> <package>: the package is needed when the command is not on PATH.
need_command() { command -v "$1" >/dev/null || zok_missing+=("$2"); }

# need_file <glob> <package>: the package is needed when no file matches the glob.
need_file() { compgen -G "$1" >/dev/null || zok_missing+=("$2"); }

# install_missing: apt-get update, then install the packages noted; nothing when none is.
install_missing() {
  [ ${#zok_missing[@]} -gt 0 ] || return 0
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "$0: needs ${zok_missing[*]}: install them as root (apt-get install" \
        "${zok_missing[*]}) or install sudo" >&2
      exit 1
    fi
    apt=(sudo "${apt[@]}")
  fi
  echo "$0: installing ${zok_missing[*]}"
  "${apt[@]}" update -qq
  # No server is started or left enabled by what is installed here: Debian starts a package's
  # services as it installs them (openssh-server's sshd, inetutils-telnetd's inetd and
  # syslogd) unless /usr/sbin/policy-rc.d says no, which one made for the install does (one
  # already there is left as it is); the units and init scripts the install enabled are then
  # stopped and disabled again, and named. The tests start the servers they need themselves.
  local policy=/usr/sbin/policy-rc.d made_policy=0 before new status=0
  before=$(enabled_units)
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# zokapp: no service started while its packages install\nexit 101\n' |
      as_root tee "$policy" >/dev/null && as_root chmod 755 "$policy" && made_policy=1
  fi
  (
    [ "$made_policy" = 0 ] || trap 'as_root rm -f "$policy"' EXIT
    trap 'exit 130' INT TERM HUP
    "${apt[@]}" install -y -qq --no-install-recommends "${zok_missing[@]}" >/dev/null
  ) || status=$?
  [ "$status" = 0 ] || exit "$status"
  new=$(comm -13 <(echo "$before") <(enabled_units))
  if [ -n "$new" ]; then
    # shellcheck disable=SC2086 # one unit a line
    disable_units $new
    echo "$0: disabled what the install enabled (the tests start what they need):" \
      "$(tr '\n' ' ' <<<"$new")"
  fi
  hash -r
  zok_missing=()
}

# enabled_units: the services and other units enabled on this machine, one a line, sorted:
# systemd's units, and the init scripts started at boot (inetutils' inetd and syslogd have
# only those), which systemd starts as well.
enabled_units() {
  {
    ! command -v systemctl >/dev/null ||
      systemctl list-unit-files --state=enabled --no-legend --no-pager 2>/dev/null |
      awk '{ print $1 }'
    find /etc/rc[2-5].d -name 'S[0-9][0-9]*' 2>/dev/null | sed 's#.*/S[0-9][0-9]##'
  } | sort -u
}

# disable_units <unit>...: stopped, and no longer started at boot.
disable_units() {
  if command -v systemctl >/dev/null; then
    as_root systemctl disable --quiet "$@" 2>/dev/null
    [ ! -d /run/systemd/system ] || as_root systemctl stop "$@"
  else
    local unit
    for unit in "$@"; do
      as_root update-rc.d "$unit" disable >/dev/null && as_root invoke-rc.d "$unit" stop
    done
  fi
}

# as_root <command...>: runs the command as root, through sudo when not root.
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# need_locale <name as locale -a lists it> <localedef arguments...>: makes the locale with
# localedef when it is missing (its sources come with the package locales). A locale that
# cannot be made ends the script: the tests that read it would only be skipped.
need_locale() {
  local name=$1
  shift
  locale -a 2>/dev/null | grep -qix "$name" && return 0
  if ! as_root localedef "$@" || ! locale -a 2>/dev/null | grep -qix "$name"; then
    echo "$0: localedef $* failed: the locale $name is missing, and the character set" \
      "tests that read it would be skipped; see localedef's message above" >&2
    exit 1
  fi
}

# Parallel build jobs (ZOK_JOBS, 4 unless told), for the scripts that source this file, and
# tests run at once (ZOK_TEST_JOBS, twice as many unless told): most tests wait on the
# program's clock, a terminal or a peer far more than they compute.
# shellcheck disable=SC2034
zok_jobs=${ZOK_JOBS:-4}
# shellcheck disable=SC2034
zok_test_jobs=${ZOK_TEST_JOBS:-$((zok_jobs * 2))}
