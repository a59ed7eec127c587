# A terminal that a program before this one left in an odd state: a scroll region, origin
# mode, insert mode, the line-drawing set in G0 or shifted in. The program draws every screen
# as in a terminal fresh from its start, and the PS courier application lands byte for byte.
source "$(dirname "$0")/lib.sh"

# The rows: the state's name and the bytes that leave the terminal in it (printf's format).
declare -A LEFT=(
  [fresh]=''
  [scroll-region]='\033[5;10r'
  [origin-mode]='\033[5;20r\033[?6h'
  [insert-mode]='\033[4h'
  [g0-line-drawing]='\033(0'
  [shifted-out]='\033)0\016'
)
PROG=$(printf '%q' "$ZOKAPP")

# left_row <state>: the PS courier application in a terminal left in <state>; the screens at
# the menu, the first question and the closing text are noted for comparison with the fresh
# terminal's.
left_row() {
  local id=$1 w
  start "$id" -x "sh -c $(printf '%q' "printf '${LEFT[$id]}'; exec $PROG")" || return
  w=$(work_of "$id")
  to_menu "$id" || return
  shown_cells "$id" >"$E2E_TMP/$id.menu"
  to_courier_questions "$id" || return
  shown_cells "$id" >"$E2E_TMP/$id.question"
  general_answers "$id" && courier_answers "$id" && essay_answers "$id" || return
  wait_row "$id" 3 "Upload this file, <initials>-ZOKAP.CUR" || return
  wait_row "$id" 14 "Press Enter" || return
  # The prompt's dots run: on its row only the glyphs and backgrounds are compared.
  shown_cells "$id" | sed '14s#\([^|]\) [^/|]*/#\1 #g' >"$E2E_TMP/$id.closing"
  keys "$id" Enter
  wait_row "$id" 20 "Apply as ZoK Cracker" || return
  keys "$id" Up Up Enter
  wait_end "$id" 10 || return
  check_left_cleanly "$id" "$id"
  same_bytes "$id" "$PS_COURIER_FILE" "$w/PS-ZOKAP.CUR"
}

table left_row "${!LEFT[@]}"
for id in "${!LEFT[@]}"; do
  [ "$id" = fresh ] && continue
  for s in menu question closing; do
    [ -s "$E2E_TMP/fresh.$s" ] && [ -s "$E2E_TMP/$id.$s" ] || continue
    if ! cmp -s "$E2E_TMP/fresh.$s" "$E2E_TMP/$id.$s"; then
      fail "$id: the $s screen differs from a fresh terminal's"
      diff "$E2E_TMP/fresh.$s" "$E2E_TMP/$id.$s" | head -6 >&2
    else
      echo "     $id: the $s screen as in a fresh terminal"
    fi
  done
done
finish
