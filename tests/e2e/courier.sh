# The PS courier application typed into the program: a courier application with the initials
# PS in an empty directory gives PS-ZOKAP.CUR of 874 bytes exactly (tests/data/PS-ZOKAP.CUR),
# and the menu comes back with the courier entry highlighted.
source "$(dirname "$0")/lib.sh"

start a
w=$(work_of a)
check "the expected file is 874 bytes" [ "$(wc -c <"$PS_COURIER_FILE")" = 874 ]

to_menu a && to_courier_questions a || finish
check "the title on row 6 from column 28" \
  [ "$(cells a 6 28 50)" = "■ Courier Application ■" ]
general_answers a && courier_answers a || finish
essay_answers a || finish
courier_closing a || finish
wait_colours a 21 29 48 14/1 || finish

same_bytes "PS courier application" "$PS_COURIER_FILE" "$w/PS-ZOKAP.CUR"
check "only PS-ZOKAP.CUR in the directory" [ "$(ls -A "$w")" = "PS-ZOKAP.CUR" ]

# Leave: Up to the cracker entry, Up again wraps to entry 5.
keys a Up Up
wait_colours a 24 29 48 14/1 || finish
keys a Enter
wait_end a || finish
check_left_cleanly a "leaving after an application"
finish
