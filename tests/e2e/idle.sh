# The idle limit in a real terminal: three runs with the same initials and kind in one
# directory. a (--idle 0.5: 30 s) answers the general questions, holds the file and falls
# silent; b (no limit) and c (--idle 0.25: 15 s) answer theirs and wait for the file. c, silent
# while it waits, leaves at its limit with the parting line and the file untouched; a gets one
# bell halfway through its span, its screen unchanged, and leaves at its limit with its general
# section kept and the file's lock released: b goes on behind it.
source "$(dirname "$0")/lib.sh"

W=$E2E_TMP/shared
mkdir -p "$W"
ps_courier general >"$E2E_TMP/general"
cat "$E2E_TMP/general" "$E2E_TMP/general" >"$E2E_TMP/two"

prog=$(printf '%q' "$ZOKAPP")
start a -w "$W" -x "$prog --idle 0.5" || finish
start b -w "$W" || finish
start c -w "$W" -x "$prog --idle 0.25" || finish
for id in c a b; do to_menu $id || finish; done
for id in a b c; do to_courier_questions $id || finish; done

bell() { tm "$1" display-message -p -t e2e:0 '#{window_bell_flag}'; }
# since <time in us>: seconds from then to now, or to an instance's end, with three decimals.
seconds() { printf '%d.%03d' $((($2 - $1) / 1000000)) $(((($2 - $1) % 1000000) / 1000)); }
# within <label> <seconds> <from> <to>: fails unless <to> - <from> is the span to -0.2/+2 s.
within() {
  local took=$(($4 - $3)) want=$(($2 * 1000000))
  echo "     $1: $(seconds "$3" "$4") s"
  [ "$took" -ge $((want - 200000)) ] && [ "$took" -le $((want + 2000000)) ] ||
    fail "$1 took $(seconds "$3" "$4") s, not $2"
}

general_answers a || finish
a_last=$(now_us)
wait_row a 8 "Are you willing to pay for long distance calls?" || finish
a_before=$(tm a capture-pane -p -e -t e2e:0)
check "a: no bell before its span is half over" [ "$(bell a)" = 0 ]
general_answers b || finish
wait_row b 12 "PS-ZOKAP.CUR is in use" || finish
general_answers c || finish
c_last=$(now_us)
wait_row c 12 "PS-ZOKAP.CUR is in use" || finish
same_bytes "while a holds the file" "$E2E_TMP/general" "$W/PS-ZOKAP.CUR"

# a's bell, halfway through its span; what a's terminal shows stays as it was.
deadline=$(($(now_us) + 20000000))
while [ "$(bell a)" != 1 ] && [ "$(now_us)" -lt "$deadline" ]; do pause 0.05; done
a_bell=$(now_us)
if [ "$(bell a)" = 1 ]; then
  within "a's bell after its last key" 15 "$a_last" "$a_bell"
  check "a's screen unchanged by the bell" [ "$(tm a capture-pane -p -e -t e2e:0)" = "$a_before" ]
else
  fail "a: no bell within 20 s" a
fi

# c leaves while it waits.
wait_end c 20 || finish
within "c waiting for the file, from its last key to its end" 15 "$c_last" "$(cat "$E2E_TMP/c/end")"
check_left_cleanly c "c at its limit"
screen c | grep -q "Yeah, that's what I thought..." || fail "c: no parting line" c
same_bytes "after c left" "$E2E_TMP/general" "$W/PS-ZOKAP.CUR"

# a leaves at its limit, its section kept; b gets the file.
wait_end a 20 || finish
within "a holding the file, from its last key to its end" 30 "$a_last" "$(cat "$E2E_TMP/a/end")"
check_left_cleanly a "a at its limit"
screen a | grep -q "Yeah, that's what I thought..." || fail "a: no parting line" a
wait_row b 8 "Are you willing to pay for long distance calls?" 10 || finish
check "b: the in-use message is gone" [ -z "$(screen b | grep 'in use')" ]
same_bytes "a's general section, then b's" "$E2E_TMP/two" "$W/PS-ZOKAP.CUR"
yes_no b "Are you willing to pay for long distance calls? [Y/N]" Y &&
  yes_no b "Are you willing to call out four times a week? [Y/N]" N &&
  wait_row b 8 "List any other groups that you courier for:" || finish
keys b Escape
wait_end b 5 || finish
check_left_cleanly b "b leaving by Escape"
finish
