#!/bin/bash
# Makes the corpus of one fuzzer anew: its named seeds, and the fewest of the other inputs that
# reach, with the seeds, all the code that any input given reaches (edges, as libFuzzer's cov:
# counts them). Inputs come from the corpus itself and from the folders named after it, such
# as the new inputs of a longer run; those kept are copied in under libFuzzer's hash names.
#
#   fuzz/minimise.sh build-fuzz/keys_fuzz fuzz/corpus/keys [fuzz/corpus-keys ...]
#
# What one input reaches is read from libFuzzer's merge (-merge=1) of that input alone into an
# empty folder: its control file lists the edges the input covers. A plain merge keeps every
# input that adds an edge in the order of their sizes; choosing the input that adds the most
# each time keeps a few dozen.
set -eu
fuzzer=$(realpath "${1:?usage: minimise.sh FUZZER CORPUS [MORE INPUT FOLDERS...]}")
corpus=$(realpath "${2:?usage: minimise.sh FUZZER CORPUS [MORE INPUT FOLDERS...]}")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

is_seed() { [[ ! $(basename "$1") =~ ^[0-9a-f]{40}$ ]]; }

# One line per input: 1 for a named seed or 0, its path, then the edges it reaches.
for f in "$corpus"/* $(for d in "$@"; do printf '%s\n' "$(realpath "$d")"/*; done); do
  [ -f "$f" ] || continue
  seed=0
  [ "$(dirname "$f")" = "$corpus" ] && is_seed "$f" && seed=1
  mkdir "$work/one" "$work/none"
  cp "$f" "$work/one/"
  "$fuzzer" -merge=1 -merge_control_file="$work/control" "$work/none" "$work/one" \
    >/dev/null 2>&1 || true
  echo "$seed $f $(sed -n 's/^COV [0-9]* //p' "$work/control")" >>"$work/edges"
  rm -rf "$work/one" "$work/none" "$work/control"
done

# The seeds, then each time the input that adds the most edges (the first of equals).
awk '
  { seed[NR] = $1; path[NR] = $2; n[NR] = NF - 2
    for (i = 3; i <= NF; ++i) edge[NR, i - 2] = $i }
  END {
    for (r = 1; r <= NR; ++r) if (seed[r]) for (k = 1; k <= n[r]; ++k) have[edge[r, k]] = 1
    for (;;) {
      best = 0; gain = 0
      for (r = 1; r <= NR; ++r) {
        if (seed[r] || kept[r]) continue
        g = 0
        for (k = 1; k <= n[r]; ++k) if (!(edge[r, k] in have)) ++g
        if (g > gain) { best = r; gain = g }
      }
      if (!best) break
      kept[best] = 1
      for (k = 1; k <= n[best]; ++k) have[edge[best, k]] = 1
      print path[best]
    }
  }' "$work/edges" >"$work/keep"

mkdir "$work/new"
for f in "$corpus"/*; do is_seed "$f" && cp "$f" "$work/new/"; done
while IFS= read -r f; do
  cp "$f" "$work/new/$(sha1sum "$f" | cut -d' ' -f1)"
done <"$work/keep"
find "$corpus" -maxdepth 1 -type f -delete
cp "$work/new"/* "$corpus/"
echo "$(ls "$corpus" | wc -l) inputs in $corpus:" \
  "$("$fuzzer" -runs=0 "$corpus" 2>&1 | grep -o 'DONE *cov: [0-9]*' | grep -o '[0-9]*$') edges"
