# A distribution-site application typed with lower-case initials, a city with a letter
# outside ASCII, a yes at the SysOp question and a password: the file is named with upper-case
# initials, the password shows as asterisks but reaches the file as typed, and the file is the
# owner's alone.
source "$(dirname "$0")/lib.sh"

start a
w=$(work_of a)
{
  section $'\r\nGeneral Info about Applicant' "Current Handle: Night Owl" "Past Alias': " \
    "Real Name: Dana Roe" "Initials: DR" "Age: 23" $'City and State: Montr\x82al, QC' \
    "Daytime Phone Number: 555-0199" "Evening Phone Number: 555-0200" \
    "Computer type: 486DX2-66" "Modem type/speed: USR 28.8" "Years BBSing: 6" \
    "Name of BBS: The Owl's Nest" "BBS Main Phone Line: 555-0123" "Affiliations: Fox Den"
  section $'\r\n\r\nDistro Site Specifics...' "How long System running 3 years" \
    "Nodes.................. 2" "Nets................... FidoNet, ZoKNet" \
    "Afilliations........... None yet" "Total Users............ 120" \
    "LD Users............... 45" "Avg. Calls a Day....... 60" "Avg. LD Calls a Day.... 12" \
    "Megs Received a week... 150" "Megs Sent out a week... 300" "NUP.................... s3cr3t!"
  section $'\r\n\r\nEssay Response...' ""
} >"$E2E_TMP/expected"

to_menu a || finish
keys a Down Down Down
wait_colours a 23 29 48 14/1 || finish
keys a Enter
wait_row a 10 "-ZoK Senior Staff" || finish
wait_row a 15 "Press Enter" || finish
keys a Enter
ask a "the handle you currently go by:" "Night Owl" &&
  ask a "previous alias' you went by before:" "" &&
  ask a "your REAL first and last name" "Dana Roe" &&
  ask a "two initials(this will help us identify" "dr" &&
  ask a "your current age:" "23" &&
  ask a "your City, State:" "Montréal, QC" &&
  ask a "your daytime phone number:" "555-0199" &&
  ask a "your evening phone number(Enter=Same):" "555-0200" &&
  ask a "What type of computer system are you using:" "486DX2-66" &&
  ask a "What brand and speed modem is your modem:" "USR 28.8" &&
  ask a "How many years have you been BBSing:" "6" &&
  yes_no a "Are you currently a SysOp of a BBS [Y/N]" "y" &&
  ask a "Enter the name of your BBS:" "The Owl's Nest" &&
  ask a "Enter the main line's phone number:" "555-0123" &&
  ask a "any and all current group affiliations:" "Fox Den" &&
  ask a "How long has your system been up:" "3 years" &&
  ask a "How many local users do you have:" "120" &&
  ask a "How many ld users do you have:" "45" &&
  ask a "how many ld calls do you get a day:" "12" &&
  ask a "How many calls total do you receive a day:" "60" &&
  ask a "How many nodes is your system:" "2" &&
  ask a "does your system transfer OUT:" "300" &&
  ask a "does your system RECEIVE:" "150" &&
  ask a "List all nets that your are currently a part of:" "FidoNet, ZoKNet" &&
  ask a "What current affiliations does your board have" "None yet" &&
  wait_row a 8 "What's your board's system password:" || finish
typetext a "s3cr3t!"
wait_row a 10 "*******" || finish
check "seven asterisks and nothing else on the answer row" [ "$(row a 10)" = "*******" ]
keys a Enter
wait_row a 12 "On the lines below explain why you want to join ZoK:" || finish
answer a ""
wait_row a 3 "Upload this file, <initials>-ZOKAP.DIS" || finish
wait_row a 13 "Press Enter" || finish
keys a Enter
wait_colours a 23 29 48 14/1 || finish

same_bytes "distribution-site application" "$E2E_TMP/expected" "$w/DR-ZOKAP.DIS"
check "only DR-ZOKAP.DIS in the directory, not $(ls -A "$w")" [ "$(ls -A "$w")" = "DR-ZOKAP.DIS" ]
[ -e "$w/DR-ZOKAP.DIS" ] && check "the file is readable and writable by its owner only" \
  [ "$(stat -c %a "$w/DR-ZOKAP.DIS")" = 600 ]

keys a Down
wait_colours a 24 29 48 14/1 || finish
keys a q
wait_end a || finish
check_left_cleanly a "leaving by Q at entry 5"
finish
