# The plain mode in a real terminal: the PS courier application typed in line by line, with
# --plain (UTF-8 locale; the courier entry chosen by the arrows) and in a terminal that calls
# itself dumb (TERM=dumb, the C locale; chosen by its number). The file is the screens' to the
# byte; everything the program wrote (read off the pane with pipe-pane) is text, CR, LF, BS and
# the bell, no line wider than 79 columns; the terminal gets its modes back.
source "$(dirname "$0")/lib.sh"

# The last non-empty lines of the screen (up to four), joined by blanks: the question waiting,
# which may be broken over two lines, and what came just before it.
tail_of() { screen "$1" | grep -v '^ *$' | tail -n 4 | tr '\n' ' '; }

# wait_tail <id> <text>: waits until the screen's last lines end in the text (blanks aside).
wait_tail() {
  local id=$1 text=$2 deadline=$(($(now_us) + E2E_LIMIT * 1000000)) s
  while :; do
    s=$(tail_of "$id")
    s=${s%"${s##*[! ]}"}
    case $s in *"$text") return 0 ;; esac
    if ended "$id" || [ "$(now_us)" -gt "$deadline" ]; then
      fail "$id: waiting for \"$text\" at the end of the screen" "$id"
      return 1
    fi
    pause 0.05
  done
}

# said <id> <question> <answer>: waits for the question and answers it (Enter after it).
said() { wait_tail "$1" "$2" && answer "$1" "$3"; }
# yes_no_said <id> <question> <key>
yes_no_said() { wait_tail "$1" "$2" && typetext "$1" "$3"; }

# plain_run <id> <how the program is started> <menu keys...>: the whole PS courier application.
plain_run() {
  local id=$1 command=$2 d=$E2E_TMP/$1
  shift 2
  start "$id" -x "sh -c $(printf '%q' "while [ ! -e $d/piped ]; do sleep 0.02; done; exec $command")"
  tm "$id" pipe-pane -t e2e:0 -o "cat >> $d/output"
  touch "$d/piped"
  wait_tail "$id" "...Press Enter..." || return 1
  keys "$id" Enter
  wait_tail "$id" "Choose 1 to 5 and press Enter: 1" || return 1
  keys "$id" "$@"
  wait_tail "$id" "Feel out the ...Press Enter..." || return 1
  keys "$id" Enter
  wait_tail "$id" "-ZoK Senior Staff ...Press Enter..." || return 1
  keys "$id" Enter
  said "$id" "the handle you currently go by: (up to 80 characters)" "Quiet Fox" &&
    said "$id" "alias' you went by before: (up to 80 characters)" "Foxling" &&
    said "$id" "REAL first and last name (up to 80 characters)" "Pat Sample" &&
    said "$id" "(2 characters; both needed)" "ps" &&
    said "$id" "your current age: (up to 2 characters)" "19" &&
    said "$id" "your City, State: (up to 80 characters)" "Elmwood, OH" &&
    said "$id" "daytime phone number: (up to 14 characters)" "555-0147" &&
    said "$id" "(up to 14 characters; Enter alone: 555-0147)" "" &&
    said "$id" "computer system are you using: (up to 80 characters)" "386DX-33, 4 megs" &&
    said "$id" "speed modem is your modem: (up to 80 characters)" "14.4k v.32bis" &&
    said "$id" "have you been BBSing: (up to 2 characters)" "4" &&
    yes_no_said "$id" "Are you currently a SysOp of a BBS [Y/N]" "N" &&
    said "$id" "affiliations: (up to 80 characters; Enter alone: None)" "" &&
    yes_no_said "$id" "pay for long distance calls? [Y/N]" "Y" &&
    yes_no_said "$id" "four times a week? [Y/N]" "N" &&
    said "$id" "courier for: (up to 79 characters)" "Nothing at the moment" &&
    said "$id" "an empty line ends the essay. Line 1:" \
      "I have a fast modem and call out every night." &&
    said "$id" "Line 2:" "I want to move releases for a group that matters." &&
    said "$id" "Line 3:" "" || return 1
  wait_tail "$id" "TBK - 555-313-8772 -ZoK Senior Staff ...Press Enter..." || return 1
  keys "$id" Enter
  wait_tail "$id" "Choose 1 to 5 and press Enter: 2" || return 1
  keys "$id" Up Up
  wait_tail "$id" "Choose 1 to 5 and press Enter: 5" || return 1
  keys "$id" Enter
  wait_end "$id" || return 1
  wait_tail "$id" "Yeah, that's what I thought... E2E-PROMPT\$" || return 1
  check_left_cleanly "$id" "$id: leaving"
  same_bytes "$id: PS courier application" "$PS_COURIER_FILE" "$(work_of "$id")/PS-ZOKAP.CUR"
  plain_bytes "$id" "$d/output"
}

# plain_bytes <id> <output>: nothing but printable ASCII, CR, LF, BS and the bell (the
# wrapper's marker prompt after the program aside), every LF after a CR, no line over 79.
plain_bytes() {
  local out=$2 cut=$E2E_TMP/$1/program-output n
  [ -s "$out" ] || { fail "$1: nothing read off the pane"; return 1; }
  LC_ALL=C sed 's/E2E-PROMPT\$ $//' "$out" >"$cut"
  n=$(LC_ALL=C tr -d '\r\n\b\a\040-\176' <"$cut" | wc -c)
  [ "$n" = 0 ] || fail "$1: $n bytes that are no text: $(LC_ALL=C tr -d '\r\n\b\a\040-\176' <"$cut" | od -An -tx1 | head -2)"
  n=$(LC_ALL=C grep -c $'[^\r]$' "$cut" || :)
  [ "$n" = 0 ] || fail "$1: $n lines not ended by CR LF"
  n=$(LC_ALL=C tr -d '\b\r' <"$cut" | LC_ALL=C awk 'length($0) > 79' | wc -l)
  [ "$n" = 0 ] || fail "$1: $n lines wider than 79 columns"
  echo "$1: $(wc -c <"$cut") bytes written, $(LC_ALL=C grep -c '' "$cut") lines"
}

plain_run a "env LC_ALL=C.UTF-8 $(printf '%q' "$ZOKAPP") --plain" Down Enter
plain_run b "env LC_ALL=C TERM=dumb $(printf '%q' "$ZOKAPP")" 2 Enter
finish
