# shellcheck shell=bash
# sizes.sh on small trees of its own: a function one line too long and a folder with more than
# a third of the lines fail; braces in comments and literals, a constructor's brace
# initialisers and a table of lambdas are read as they stand.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/verdict.sh
. "$here/../support/verdict.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# expect NAME pass|fail PATTERN: sizes.sh on $work/NAME ends so, its output matching PATTERN.
expect() {
  local out rc
  out=$(bash "$here/sizes.sh" "$work/$1" 2>&1)
  rc=$?
  verdict "$1" "$2" "$3" "$rc" "$out"
}

# A function whose body holds `n` statement lines: n + 2 lines in all.
function_of() {
  echo "int $1(int x) {"
  for ((k = 0; k < $2; ++k)); do echo "  x += $k;"; done
  echo "  return x;"
  echo "}"
}

# Five folders, four of 159 lines, so that none holds a third; `a/` gets the functions to
# measure.
tree() {
  mkdir -p "$work/$1"/{a,b,c,d,e,tests}
  for d in b c d e; do
    for f in f g h; do function_of "${f}_$d" 50; done >"$work/$1/$d/$d.cpp"
  done
  function_of ignored 300 >"$work/$1/tests/t.cpp"  # not the program
}

tree longest
function_of g 97 >"$work/longest/a/a.cpp"  # 100 lines
expect longest pass "takes 100 (at most 100)"

tree too_long
function_of g 98 >"$work/too_long/a/a.cpp"  # 101 lines
expect too_long fail "a/a.cpp:1 takes 101 lines"

tree folder
for f in f g h i j; do function_of $f 70; done >"$work/folder/a/a.cpp"  # 365 lines
expect folder fail "a/ holds 365 of the program's 1001 lines, more than 1/3"
rm "$work/folder/a/a.cpp"
for f in f g h i; do function_of $f 70; done >"$work/folder/a/a.cpp"  # 292 lines
expect folder pass "a/, holds 292 of the program's 928 lines"

# Braces in comments, strings, characters and raw strings count for nothing; a constructor's
# brace initialisers do not end its body; a table's lambdas are each a function.
tree read_past
{
  echo 'struct S {'
  echo '  S() : a_{1}, b_{2} {'
  for ((k = 0; k < 99; ++k)); do echo "    a_ += b_;  // }"; done
  echo '  }'
  echo '  int a_, b_;'
  echo '};'
  echo 'const char* t = "}}}" "{";'
  echo "char c = '}';"
  echo 'const char* r = R"x(}})x";'
  echo '/* } { */'
  echo 'int (*fs[])(int) = {'
  echo '    [](int x) { return x; },'
  echo '    [](int x) {'
  echo '      return x + 1;'
  echo '    },'
  echo '};'
} >"$work/read_past/a/a.cpp"
expect read_past fail "the function at a/a.cpp:2 takes 101 lines"
sed -i '3d' "$work/read_past/a/a.cpp"
expect read_past pass "the longest function, at a/a.cpp:2, takes 100"

exit "$failed"
