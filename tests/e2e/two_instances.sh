# Two runs with the same initials and kind at the same time, in two terminals in one
# directory: the second is told that the file is in use and waits; when the first has
# finished, the second's sections follow the first's whole. A third that waits too leaves by
# Escape without touching the file.
source "$(dirname "$0")/lib.sh"

W=$E2E_TMP/shared
mkdir -p "$W"
cp "$PS_COURIER_FILE" "$E2E_TMP/one"
cat "$E2E_TMP/one" "$E2E_TMP/one" >"$E2E_TMP/two"
ps_courier general >"$E2E_TMP/general"
cat "$E2E_TMP/one" "$E2E_TMP/general" >"$E2E_TMP/one-and-general"

for id in a b c; do start $id -w "$W" || finish; done
for id in a b c; do to_menu $id && to_courier_questions $id || finish; done

# a owns the file from the end of its general questions.
general_answers a || finish
wait_row a 8 "Are you willing to pay for long distance calls?" || finish
for id in b c; do
  general_answers $id || finish
  wait_row $id 12 "PS-ZOKAP.CUR is in use" || finish
done
check "b still waits" [ -z "$(row b 8 | grep 'willing to pay')" ]
same_bytes "while a holds the file" "$E2E_TMP/general" "$W/PS-ZOKAP.CUR"

# c gives up.
keys c Escape
wait_end c 5 || finish
check_left_cleanly c "Escape while waiting"
screen c | grep -q "Yeah, that's what I thought..." || fail "c: no parting line" c

# a finishes; b goes on behind it.
courier_answers a && essay_answers a && courier_closing a || finish
wait_row b 8 "Are you willing to pay for long distance calls?" || finish
check "the in-use message is gone" [ -z "$(screen b | grep 'in use')" ]
same_bytes "a's application, then b's general section" "$E2E_TMP/one-and-general" \
  "$W/PS-ZOKAP.CUR"
courier_answers b && essay_answers b && courier_closing b || finish
same_bytes "after a and b" "$E2E_TMP/two" "$W/PS-ZOKAP.CUR"

for id in a b; do
  keys $id Up Up
  wait_colours $id 24 29 48 14/1 || finish
  keys $id Enter
  wait_end $id || finish
  check_left_cleanly $id "$id leaving"
done
finish
