# shellcheck shell=bash
# Sourced by tools/start, tools/check and .ci/run: notes the Debian packages whose tools are
# missing, then installs them all at once with apt-get (through sudo when not root).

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
  "${apt[@]}" install -y -qq --no-install-recommends "${zok_missing[@]}" >/dev/null
  hash -r
  zok_missing=()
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
