# Windows smaller than the screen: the program says what it needs and how to leave, Escape
# leaves at once with the terminal given back, and a window that grows brings the screen back
# whole, with SIGWINCH or, in a session of its own, without it.
source "$(dirname "$0")/lib.sh"

NOTICE="This program needs a window of 80x25 (this one is"

window_row() {
  local id=$1 w
  case $id in
    escape-at-80x24)
      start "$id" -s 80x24 || return
      # The notice breaks between words to fit the window's 80 columns.
      wait_row "$id" 2 "Escape to leave." || return
      [ "$(row "$id" 1)" = "$NOTICE 80x24). Enlarge it, or press" ] ||
        fail "$id: the notice's first line is not \"... or press\": $(row "$id" 1)" "$id"
      keys "$id" Escape
      wait_end "$id" 5 || return
      check_left_cleanly "$id" "$id"
      screen "$id" | grep -q "^Yeah, that's what I thought...$" ||
        fail "$id: no parting line on a row of its own" "$id"
      [ "$(row "$id" 3)" = "Yeah, that's what I thought..." ] ||
        fail "$id: the parting line is not on the row after the notice" "$id"
      ;;
    ctrl-c-at-60x20)
      start "$id" -s 60x20 || return
      wait_row "$id" 0 "$NOTICE 60x20)" || return
      keys "$id" C-c
      wait_end "$id" 5 || return
      check_left_cleanly "$id" "$id"
      ;;
    shrink-in-an-answer)
      start "$id" || return
      w=$(work_of "$id")
      to_menu "$id" && to_courier_questions "$id" || return
      typetext "$id" "Quiet"
      wait_row "$id" 10 "Quiet" || return
      tm "$id" resize-window -t e2e:0 -x 80 -y 24
      wait_row "$id" 0 "$NOTICE 80x24)" || return
      typetext "$id" " Fox" # kept for the answer while the notice stands
      tm "$id" resize-window -t e2e:0 -x 80 -y 25
      wait_row "$id" 10 "Quiet Fox" || return
      wait_row "$id" 8 "Please Enter the handle you currently go by:" || return
      check "$id: nothing written" [ -z "$(ls -A "$w")" ]
      keys "$id" Escape
      wait_end "$id" 5 || return
      check_left_cleanly "$id" "$id"
      ;;
    setsid-grows)
      start "$id" -s 80x24 -S || return
      wait_row "$id" 0 "$NOTICE 80x24)" || return
      # Nothing tells the program that the window grew: it looks at the size every 250 ms
      # while the notice stands. The notice must be gone well within 1 s of the resize (a look
      # every few seconds would leave it for seconds), as this test's own clock reads it.
      local grown gone=''
      grown=$(now_us)
      tm "$id" resize-window -t e2e:0 -x 80 -y 25
      while [ $(($(now_us) - grown)) -lt 5000000 ]; do
        case $(screen "$id") in *"needs a window"*) sleep 0.01 ;; *) gone=$(now_us) && break ;; esac
      done
      if [ -z "$gone" ]; then
        fail "$id: the notice still stood 5 s after the window grew" "$id"
      else
        local took="the screen followed $(((gone - grown) / 1000)) ms after the window grew"
        echo "$id: $took"
        [ $((gone - grown)) -lt 1000000 ] || fail "$id: $took, not within 1 s" "$id"
      fi
      wait_row "$id" 12 "...Press Enter..." || return
      check "$id: the notice is gone" [ -z "$(screen "$id" | grep 'needs a window')" ]
      keys "$id" Enter
      wait_row "$id" 20 "Apply as ZoK Cracker" || return
      keys "$id" Up q
      wait_end "$id" 5 || return
      check_left_cleanly "$id" "$id"
      ;;
  esac
}

table window_row escape-at-80x24 ctrl-c-at-60x20 shrink-in-an-answer setsid-grows
finish
