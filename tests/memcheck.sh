# shellcheck shell=bash
# The memory check: the PS courier application typed into the built program in a
# pseudo-terminal, the program under valgrind memcheck; any error or definite or indirect leak
# fails it. Without valgrind it is skipped (status 77).
#
# Started as `bash memcheck.sh <zokbench> <zokapp> <valgrind log file>`.
set -u
source "$(dirname "$0")/environment.sh"
# The program under valgrind carries the tag (tests/processes.sh), so that one left behind is
# found.
export ZOK_TEST_TAG="$(cd "$(dirname "$2")" && pwd)|memcheck.courier|$$"
if ! valgrind=$(command -v valgrind); then
  echo "valgrind is not installed: memory check skipped" >&2
  exit 77
fi
exec "$1" script courier -- "$valgrind" --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --log-file="$3" "$2"
