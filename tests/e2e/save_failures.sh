# Files that will not take the application: a name that is a link to /dev/full (refused, as
# anything but a regular file is, and nothing written through it), a working directory removed
# during the run, and a file size limit reached in the middle of a section, of a file there
# before or of one the run creates. Each time the applicant is told on the screen with the
# file's name and the reason, one key brings the menu back with neither "Done!" nor the closing
# text, the file keeps whole sections only (a new file whose first section failed is removed),
# and the program is not killed by the size limit.
source "$(dirname "$0")/lib.sh"

# A file already there: one line of 398 bytes and its CR LF.
printf '%398s\r\n' "an earlier application" >"$E2E_TMP/earlier"
{ cat "$E2E_TMP/earlier"; ps_courier general; } >"$E2E_TMP/earlier-and-general"

failure_row() {
  local id=$1 w told
  case $id in
    dev-full)
      start "$id" || return
      w=$(work_of "$id")
      ln -s /dev/full "$w/PS-ZOKAP.CUR"
      told="Could not open PS-ZOKAP.CUR: not a regular file"
      ;;
    removed-directory)
      start "$id" || return
      w=$(work_of "$id")
      told="Could not (open|save) PS-ZOKAP.CUR: No such file or directory"
      ;;
    size-limit)
      mkdir -p "$E2E_TMP/$id/work"
      cp "$E2E_TMP/earlier" "$E2E_TMP/$id/work/PS-ZOKAP.CUR"
      start "$id" -f 1 || return # 1024 bytes: the general section fits, the courier's not
      w=$(work_of "$id")
      told="Could not save PS-ZOKAP.CUR: File too large"
      ;;
    new-file-cut)
      start "$id" -f 0 || return # no byte may be written: the general section fails
      w=$(work_of "$id")
      told="Could not save PS-ZOKAP.CUR: File too large"
      ;;
  esac
  to_menu "$id" && to_courier_questions "$id" || return
  [ "$id" = removed-directory ] && rmdir "$w"
  general_answers "$id" || return
  [ "$id" = size-limit ] && { courier_answers "$id" || return; }

  wait_row "$id" 0 "PS-ZOKAP.CUR: " || return
  screen "$id" | grep -Eq "$told" || fail "$id: not told \"$told\"" "$id"
  echo "     $id: told \"$(screen "$id" | grep -o 'Could not.*' | sed 's/ *$//')\""
  wait_row "$id" 13 "Press Enter" || return
  keys "$id" Enter
  wait_row "$id" 20 "Apply as ZoK Cracker" || return
  wait_colours "$id" 21 29 48 14/1 || return
  screen "$id" | grep -q "Done!" && fail "$id: \"Done!\" shows" "$id"

  case $id in
    dev-full)
      [ "$(ls -A "$w")" = PS-ZOKAP.CUR ] && [ "$(readlink "$w/PS-ZOKAP.CUR")" = /dev/full ] ||
        fail "$id: the directory holds $(ls -lA "$w")"
      ;;
    removed-directory) [ ! -e "$w" ] || fail "$id: the directory is back: $(ls -lA "$w")" ;;
    size-limit)
      same_bytes "$id" "$E2E_TMP/earlier-and-general" "$w/PS-ZOKAP.CUR"
      check "$id: nothing but the file" [ "$(ls -A "$w")" = PS-ZOKAP.CUR ]
      ;;
    new-file-cut) check "$id: nothing left behind" [ -z "$(ls -A "$w")" ] ;;
  esac

  keys "$id" Up Up
  wait_colours "$id" 24 29 48 14/1 || return
  keys "$id" Enter
  wait_end "$id" || return
  check_left_cleanly "$id" "$id: leaving afterwards"
}

table failure_row dev-full removed-directory size-limit new-file-cut
finish
