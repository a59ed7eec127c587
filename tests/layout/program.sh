# shellcheck shell=bash
# What the layout checks share: which folders are the program, and how a check tells a fault.
# Sourced by each check, which then works in the source directory with nullglob set.

# Top-level folders that are not the program.
not_program="tests bench fuzz tools doc"

# shellcheck disable=SC2034 # read by the check that sources this
failed=0
fail() {
  echo "FAIL: $*"
  # shellcheck disable=SC2034
  failed=1
}

# program_folders: the program's folders, one a line: every top-level folder with sources of
# its own but those that are not the program and the build trees.
program_folders() {
  local dir sources
  for dir in */; do
    dir=${dir%/}
    case " $not_program " in *" $dir "*) continue ;; esac
    case $dir in build*) continue ;; esac
    sources=("$dir"/*.cpp "$dir"/*.h)
    [ "${#sources[@]}" -gt 0 ] && echo "$dir"
  done
}
