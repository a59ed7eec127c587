# The opening's last screen, the menu's highlight, a resize and leaving through the fifth
# entry, in a real terminal; beside it, keys typed during the opening that are kept for the
# prompt and the menu.
source "$(dirname "$0")/lib.sh"

start a
start b

# b: "x" and Down typed while the title still rises.
wait_row b 1 "ZoK Application Creator v.60a" || finish
check "b: the opening still runs" [ -z "$(screen b | grep 'Press Enter')" ]
typetext b x
keys b Down

# The opening ends with rows 1-3 in dark grey and the prompt on row 12; nothing else shows and
# the cursor is hidden.
wait_row a 12 "...Press Enter..." || finish
expect_row() {
  local got
  got=$(row a "$1")
  [ "$got" = "$2" ] || fail "row $1 is \"$got\", expected \"$2\"" a
}
expect_row 1 "$(printf '%24s' '')ZoK Application Creator v.60a"
expect_row 2 "$(printf '%21s' '')Exquisite Coding by, Velvet Thunderbox"
expect_row 3 \
  "$(printf '%8s' '')Greets to: Mad Clocker[VeRTeX], Ash Grove[ZoK/MoP], and Quillo[Hexagon]"
expect_row 12 "$(printf '%31s' '')...Press Enter..."
for r in 4 5 6 7 8 9 10 11 13 14 15 16 17 18 19 20 21 22 23 24 25; do expect_row $r ""; done
check "title, author and greets lines in dark grey" \
  [ "$(pccolours a 1 25 53) $(pccolours a 2 22 59) $(pccolours a 3 9 79)" = "8/0 8/0 8/0" ]
check "\"Press\" in blue, \"s E\" in white" \
  [ "$(pccolours a 12 35 36) $(pccolours a 12 39 41)" = "1/0 15/0" ]
cursor_shown a && fail "the cursor shows during the opening" a

# The menu: entry 1 highlighted yellow on blue; Down moves the bar to entry 2.
keys a Enter
wait_row a 20 "Apply as ZoK Cracker" || finish
wait_colours a 20 29 48 14/1 || finish
check "the labels stand in column 29" [ "$(cells a 21 29 48)" = "Apply as ZoK Courier" ]
keys a Down
wait_colours a 21 29 48 14/1 || finish
check "entry 1 plain again after Down" [ "$(pccolours a 20 29 48)" = "15/0" ]
check "entry 5 plain" [ "$(pccolours a 24 29 48)" = "15/0" ]

# A terminal below 80x25 gets the request to enlarge it; back at 80x25 the screen is whole
# again.
whole=$(shown_cells a)
tm a resize-window -t e2e:0 -x 60 -y 20
wait_row a 0 "needs a window of 80x25 (this one is 60x20)" || finish
tm a resize-window -t e2e:0 -x 80 -y 25
wait_row a 20 "Apply as ZoK Cracker" || finish
wait_colours a 21 29 48 14/1 || finish
check "the screen and its colours as before the resize" \
  [ "$(shown_cells a)" = "$whole" ]

# b: the keys typed during its opening end the prompt and move the highlight to entry 2
# without a further key.
wait_row b 20 "Apply as ZoK Cracker" || finish
wait_colours b 21 29 48 14/1 || finish
check "b: entry 1 plain" [ "$(pccolours b 20 29 48)" = "15/0" ]

# Up twice wraps to entry 5; Enter there leaves with the parting line on row 24.
keys a Up Up
wait_colours a 24 29 48 14/1 || finish
label5=$(cells a 24 29 48)
check "entry 2 plain again" [ "$(pccolours a 21 29 48)" = "15/0" ]
keys a Enter
wait_end a || finish
expect_row 24 "Yeah, that's what I thought..."
check "the parting line in dark grey" [ "$(pccolours a 24 1 30)" = "8/0" ]
check "the screen scrolled up one row: the fifth label on row 23" \
  [ "$(cells a 23 29 48)" = "$label5" ]
check_left_cleanly a "leaving through entry 5"
expect_row 25 'E2E-PROMPT$'
finish
