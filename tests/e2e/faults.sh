# The fault table: SIGHUP, SIGTERM, SIGINT and SIGQUIT, the end of input and the closing of
# the terminal, each during the opening, at the menu, in a general question, in a kind's
# question and in the essay. For every row the program ends within a second with status 1 and
# the application file holds whole sections only; where the terminal outlives the program, its
# modes are those the program found, the cursor shows and the colours are reset.
#
# EOF, the end of input: the program reads its keys from a second terminal (its own terminal
# stays its standard output and controlling terminal) and that terminal is closed, so that
# reads give the end of input or an I/O error without any signal; the modes checked are those
# of the terminal the program shows on.
# CLOSE: the program's own terminal goes away (tmux ends, as when a terminal window is
# closed): a hangup signal, and every read and write fails from then on.
#
# The other signals that end a process: USR1, USR2 and ALRM leave as SIGTERM does; TRAP, SEGV
# and ABRT (sent with kill, as a crash would raise them) give the terminal back and then end
# the process by the signal itself, so that a crash stays a crash. WINCH-EOF: a resize just
# before the end of input.
#
# The rows run side by side, each in its own terminal.
source "$(dirname "$0")/lib.sh"

FAULTS="HUP TERM INT QUIT EOF CLOSE"
STAGES="opening menu general kind essay"
# Checked at the stages where nothing has been written yet.
MORE_FAULTS="USR1 USR2 ALRM TRAP SEGV ABRT WINCH-EOF"
MORE_STAGES="opening menu general"

ps_courier general >"$E2E_TMP/general-only"
{ ps_courier general; ps_courier courier; } >"$E2E_TMP/general-and-courier"

# drive <id> <stage>: brings the program to the stage, answers half typed where there is one.
drive() {
  local id=$1
  case $2 in
    opening)
      wait_row "$id" 1 "ZoK Application Creator v.60a" || return 1
      [ -z "$(row "$id" 12 | grep 'Press Enter')" ] || {
        fail "$id: the opening was over before the fault" "$id"
        return 1
      }
      ;;
    menu)
      to_menu "$id" && wait_colours "$id" 20 29 48 14/1
      ;;
    general)
      to_menu "$id" && to_courier_questions "$id" || return 1
      typetext "$id" "Quiet"
      wait_row "$id" 10 "Quiet"
      ;;
    kind)
      to_menu "$id" && to_courier_questions "$id" && general_answers "$id" || return 1
      yes_no "$id" "Are you willing to pay for long distance calls? [Y/N]" "Y" &&
        yes_no "$id" "Are you willing to call out four times a week? [Y/N]" "N" &&
        wait_row "$id" 8 "List any other groups that you courier for:" || return 1
      typetext "$id" "Nothing at"
      wait_row "$id" 10 "Nothing at"
      ;;
    essay)
      to_menu "$id" && to_courier_questions "$id" && general_answers "$id" &&
        courier_answers "$id" || return 1
      wait_row "$id" 12 "On the lines below explain why you want to join ZoK:" || return 1
      answer "$id" "I have a fast modem and call out every night."
      typetext "$id" "I want to"
      wait_row "$id" 16 "I want to"
      ;;
  esac
}

# fault_row <fault>:<stage>: one row of the table.
fault_row() {
  local fault=${1%:*} stage=${1#*:} id=${1/:/-} label="${1/:/ }" t0 ms w
  local opt=''
  case $fault in EOF | WINCH-EOF) opt=-i ;; esac
  [ "$fault" = CLOSE ] && opt=-c
  start "$id" $opt || return 1
  w=$(work_of "$id")
  drive "$id" "$stage" || return 1

  t0=$(now_us)
  case $fault in
    EOF) tm "$id" kill-window -t e2e:1 ;;
    WINCH-EOF)
      kill -s WINCH "$(pid_of "$id")"
      sleep 0.3 # the repaint
      t0=$(now_us)
      tm "$id" kill-window -t e2e:1
      ;;
    CLOSE) tm "$id" kill-server ;;
    *) kill -s "$fault" "$(pid_of "$id")" ;;
  esac
  wait_end "$id" 10 || return 1
  ms=$((($(cat "$E2E_TMP/$id/end") - t0) / 1000))
  [ "$ms" -lt 1000 ] || fail "$label: the program took $ms ms to end"

  case $fault in
    CLOSE) [ "$(status_of "$id")" = 1 ] || fail "$label: exit status $(status_of "$id"), not 1" ;;
    TRAP) check_left_cleanly "$id" "$label" $((128 + 5)) ;;
    SEGV) check_left_cleanly "$id" "$label" $((128 + 11)) ;;
    ABRT) check_left_cleanly "$id" "$label" $((128 + 6)) ;;
    *) check_left_cleanly "$id" "$label" ;;
  esac
  case $fault in
    HUP | EOF | WINCH-EOF | USR1)
      screen "$id" | grep -q "Yeah, that's what I thought..." ||
        fail "$label: no parting line" "$id"
      ;;
  esac

  case $stage in
    opening | menu | general)
      [ -z "$(ls -A "$w")" ] || fail "$label: files written: $(ls -A "$w")"
      ;;
    kind) same_bytes "$label" "$E2E_TMP/general-only" "$w/PS-ZOKAP.CUR" ;;
    essay) same_bytes "$label" "$E2E_TMP/general-and-courier" "$w/PS-ZOKAP.CUR" ;;
  esac
  echo "     $label: ended $ms ms after the fault"
  tm "$id" kill-server 2>/dev/null
}

rows=()
for fault in $FAULTS; do
  for stage in $STAGES; do rows+=("$fault:$stage"); done
done
for fault in $MORE_FAULTS; do
  for stage in $MORE_STAGES; do rows+=("$fault:$stage"); done
done
table fault_row "${rows[@]}"
finish
