# The editing keys typed in a real terminal, in the two kinds the other scripts do not type:
# a: a cracker application whose answers are mended with Backspace, Ctrl-W, Ctrl-U, Ctrl-X
#    and Tab and finished with Ctrl-N, a refused initial, a refused third character;
# b: an artist application answered N at the art-classes question, whose "Nay" stays light
#    cyan on the question row while the essay is taken, left by Escape in the essay: the
#    parting line under the essay line, the general and artist sections kept.
source "$(dirname "$0")/lib.sh"

start a
start b
wa=$(work_of a)
wb=$(work_of b)

# The general section as the PS courier application's, but for the blanks the Tab put before
# the city.
{
  ps_courier general | LC_ALL=C sed 's/^City and State: /City and State:    /'
  section $'\r\n\r\nCracker Specifics...' "Type of Programs....... Games" \
    "Usual time to Crack.... 2 hours" "Programs Cracked....... " \
    "Years Experience....... 12" "Programming Classes.... Yeah" \
    "Languages Known........ C, asm" "Languages Fluent in.... C" \
    "Two Most Recnt Cracks.. Tetris, Zork" "Currently Working on... A demo"
  section $'\r\n\r\nEssay Response...' "I crack games." ""
} >"$E2E_TMP/expected.a"
{
  ps_courier general
  section $'\r\n\r\nArtist Specifics...' "Years as Comp Artist... 4 years" \
    "Applications Used...... TheDraw" "Avg. Time Per Artpiece. a day" \
    "Still or Animated...... still" "Size of Largest Peice.. 80x50" \
    "Past Education if Art.. Nope"
} >"$E2E_TMP/expected.b"

# a: into the cracker application, its one page of introduction.
to_menu a || finish
keys a Enter
wait_row a 13 "-ZoK Senior Staff" || finish
wait_row a 15 "Press Enter" || finish
keys a Enter
wait_row a 8 "Please Enter the handle you currently go by:" || finish
check "a: the title on row 6 from column 28" \
  [ "$(cells a 6 28 50)" = "■ Cracker Application ■" ]

# Two Backspaces take back "ax"; Ctrl-W takes the last word and leaves the blank before it,
# Backspace that blank; Ctrl-U and Ctrl-X take the whole answer; Ctrl-N finishes like Enter.
typetext a "Quiet Foax"
keys a BSpace BSpace
typetext a "x"
wait_row a 10 "Quiet Fox" || finish
keys a Enter
wait_row a 8 "previous alias' you went by before:" || finish
typetext a "Foxling Vixen"
keys a C-w
typetext a "X"
wait_row a 10 "Foxling X" || finish
check "a: Ctrl-W leaves the blank before the word" [ "$(row a 10)" = "Foxling X" ]
keys a BSpace BSpace Enter
wait_row a 8 "your REAL first and last name" || finish
typetext a "Nobody"
keys a C-u
typetext a "Somebody"
keys a C-x
typetext a "Pat Sample"
wait_row a 10 "Pat Sample" || finish
keys a C-n
# One initial is asked again; a third character is refused.
ask a "two initials(this will help us identify" "p" || finish
answer a "psx"
ask a "your current age:" "19" || finish
# A Tab on an empty answer brings the cursor to column 4.
wait_row a 8 "your City, State:" || finish
keys a Tab
typetext a "Elmwood, OH"
wait_row a 10 "   Elmwood, OH" || finish
keys a Enter
ask a "your daytime phone number:" "555-0147" &&
  ask a "your evening phone number(Enter=Same):" "" &&
  ask a "What type of computer system are you using:" "386DX-33, 4 megs" &&
  ask a "What brand and speed modem is your modem:" "14.4k v.32bis" &&
  ask a "How many years have you been BBSing:" "4" &&
  yes_no a "Are you currently a SysOp of a BBS [Y/N]" "n" &&
  ask a "any and all current group affiliations:" "" &&
  ask a "What kind of programs are you more adept to cracking:" "Games" &&
  ask a "How long does it usually take you to crack a program:" "2 hours" &&
  ask a "List all programs that you have cracked or helped crack:" "" &&
  ask a "How many years experience do you have at cracking:" "123" &&
  ask a "What languages can you program in:" "C, asm" &&
  yes_no a "Have you ever taken any programming classes?" "y" &&
  ask a "What languages do you program in most fluently:" "C" &&
  ask a "What are your two most recent cracks:" "Tetris, Zork" &&
  ask a "What are you working on currently:" "A demo" || finish
wait_row a 12 "On the lines below explain why you want to join ZoK:" || finish
typetext a "I crack."
keys a C-u
typetext a "I crack games."
keys a Enter Enter
wait_row a 3 "Thanks for completing those questions" || finish
wait_row a 14 "Press Enter" || finish
check "a: the closing text in light blue" [ "$(pccolours a 3 13 72)" = "9/0" ]
check "a: the signature on row 11 from column 50" \
  [ "$(cells a 11 50 66)" = "-ZoK Senior Staff" ]
keys a Enter
wait_colours a 20 29 48 14/1 || finish
same_bytes "cracker application" "$E2E_TMP/expected.a" "$wa/PS-ZOKAP.CRK"

# b: into the artist application, its two pages of introduction.
to_menu b || finish
keys b Down Down Enter
wait_row b 13 "If you think you got what it takes to be part of the ZoK" || finish
wait_row b 15 "Press Enter" || finish
keys b Enter
wait_row b 7 "-ZoK Senior Staff" || finish
keys b Enter
wait_row b 8 "Please Enter the handle you currently go by:" || finish
check "b: the title on row 6 from column 29" \
  [ "$(cells b 6 29 50)" = "■ Artist Application ■" ]
general_answers b &&
  ask b "How long have you been doing artwork with a computer:" "4 years" &&
  ask b "What programs do you use for your artwork:" "TheDraw" &&
  ask b "How much time does it usually take you to produce your artwork:" "a day" &&
  ask b "Are you better at producing still or animated art:" "still" &&
  ask b "What's the size of your largest pieces of ANSi or VGA:" "80x50" &&
  yes_no b "Have you ever taken any classes relating to art? [Y/N]" "n" || finish
wait_row b 12 "On the lines below explain why you want to join ZoK:" || finish
check "b: \"Nay\" behind the prompt" \
  [ "$(row b 8)" = " Have you ever taken any classes relating to art? [Y/N] Nay" ]
check "b: \"Nay\" in light cyan, the prompt in white" \
  [ "$(pccolours b 8 57 59) $(pccolours b 8 2 56)" = "11/0 15/0" ]
check "b: the essay heading light grey, the key help line white" \
  [ "$(pccolours b 12 14 65) $(pccolours b 13 1 80)" = "7/0 15/0" ]
typetext b "First line."
keys b Enter
typetext b "Second"
wait_row b 16 "Second" || finish
keys b Escape
wait_end b || finish
check "b: the parting line under the essay line it left" \
  [ "$(cells b 17 1 30)" = "Yeah, that's what I thought..." ]
check "b: the parting line in dark grey" [ "$(pccolours b 17 1 30)" = "8/0" ]
check_left_cleanly b "Escape in the essay"
same_bytes "artist application left in the essay" "$E2E_TMP/expected.b" "$wb/PS-ZOKAP.ART"

# a: Up from the cracker entry wraps to entry 5; Q leaves.
keys a Up
wait_colours a 24 29 48 14/1 || finish
keys a q
wait_end a || finish
check_left_cleanly a "leaving by Q at entry 5"
finish
