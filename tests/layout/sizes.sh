# shellcheck shell=bash
# The program stays in rooms a reader can take in: no folder of the program holds more than a
# third of its lines, and no function of the program is longer than 100 lines.
#
# Lines are the non-blank lines of the .cpp and .h files; the program is every top-level
# folder of sources but those that are not the program (the tests, the benchmark, the fuzzers,
# the tools), and main.cpp. A function is a body in braces after a parameter list, outside any
# other function (a lambda or a local class counts with the function around it), measured from
# the first line of its declaration to its closing brace, as it stands in the file: comments
# and literals are read past, so that braces in them count for nothing.
set -u -o pipefail
shopt -s nullglob
top=${1:?usage: sizes.sh <source directory>}
# shellcheck source=tests/layout/program.sh
source "$(dirname "$0")/program.sh"
cd "$top" || exit 2

# The largest share of the program's lines one folder may hold, as a fraction.
share_num=1 share_den=3
# The most lines a function may take.
max_function=100

nonblank() {
  [ "$#" -gt 0 ] || {
    echo 0
    return
  }
  cat "$@" | grep -c '[^[:space:]]'
}

mapfile -t folders < <(program_folders)
files=(*.cpp *.h)
for dir in "${folders[@]}"; do
  files+=("$dir"/*.cpp "$dir"/*.h)
done
[ "${#folders[@]}" -gt 0 ] || {
  echo "FAIL: no folder of the program under $top"
  exit 1
}

total=$(nonblank "${files[@]}")
biggest="" biggest_lines=0
for dir in "${folders[@]}"; do
  n=$(nonblank "$dir"/*.cpp "$dir"/*.h)
  if [ "$n" -gt "$biggest_lines" ]; then biggest=$dir biggest_lines=$n; fi
  if [ $((n * share_den)) -gt $((total * share_num)) ]; then
    fail "$dir/ holds $n of the program's $total lines, more than $share_num/$share_den"
  fi
done

# Every function body as "lines file:line", one a line.
functions=$(perl -e '
  for my $path (@ARGV) {
    open(my $fh, "<", $path) or die "$path: $!\n";
    local $/;
    my $s = <$fh>;
    # Comments, string and character literals (raw strings too) blanked, newlines kept.
    my $blank = sub { my $t = shift; $t =~ s/[^\n]/ /g; $t };
    $s =~ s{ ( //[^\n]* | /\*.*?\*/ | R"([^(\s]*)\(.*?\)\2" | "(?:\\.|[^"\\\n])*"
             | (?<![0-9A-Za-z_])\x27(?:\\.|[^\x27\\\n])+\x27 ) }{ $blank->($1) }gsex;
    my @stack;       # for each open brace: [1, first line, head] when it opens a function body
    my $infunc = 0;  # open function bodies (0 or 1)
    my $head = 0;    # where the text before the next brace starts
    my $line = 1;
    my @starts = (0);  # offset of each line start
    while ($s =~ /\n/g) { push @starts, pos($s) }
    my $line_of = sub {
      my $off = shift; my ($lo, $hi) = (0, $#starts);
      while ($lo < $hi) { my $mid = int(($lo + $hi + 1) / 2);
        if ($starts[$mid] <= $off) { $lo = $mid } else { $hi = $mid - 1 } }
      return $lo + 1;
    };
    my $n = length $s;
    for (my $i = 0; $i < $n; ++$i) {
      my $c = substr($s, $i, 1);
      if ($c eq "{") {
        my $text = substr($s, $head, $i - $head);
        my ($before) = split /\(/, $text, 2;
        my $is = !$infunc && $text =~ /\)/ && $text !~ /=\s*$/
                 && $before !~ /\b(?:struct|class|enum|union|namespace)\b/ ? 1 : 0;
        if ($is) {
          $text =~ /^\s*/;
          push @stack, [1, $line_of->($head + length $&), $head];
          $infunc = 1;
        } else {
          push @stack, [0, 0];
        }
        $head = $i + 1;
      } elsif ($c eq "}") {
        my $b = pop @stack or die "$path: a closing brace too many\n";
        if ($b->[0]) {
          $infunc = 0;
          # A brace initialiser in a constructor'\''s list (a_{1}, b_{2} {): the body is yet to
          # come, after the same declaration.
          if (substr($s, $i + 1) =~ /^\s*[,{]/) {
            $head = $b->[2];
            next;
          }
          printf "%d %s:%d\n", $line_of->($i) - $b->[1] + 1, $path, $b->[1];
        }
        $head = $i + 1;
      } elsif ($c eq ";") {
        $head = $i + 1;
      }
    }
    die "$path: a brace left open\n" if @stack;
  }' "${files[@]}" | sort -rn) || {
  echo "FAIL: the functions could not be read"
  exit 1
}
[ -n "$functions" ] || functions="0 (none)"
longest=${functions%%$'\n'*}
while read -r lines where; do
  [ "$lines" -gt "$max_function" ] || break
  fail "the function at $where takes $lines lines, more than $max_function"
done <<<"$functions"

[ "$failed" = 0 ] && echo "PASS: the largest folder, $biggest/, holds $biggest_lines of the" \
  "program's $total lines; the longest function, at ${longest#* }, takes ${longest%% *}" \
  "(at most $max_function)"
exit "$failed"
