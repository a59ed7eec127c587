# shellcheck shell=bash
# The documents hold every option of the program's option table, and none it lacks:
#
#   options.sh PROGRAM MANUAL README
#
# The options are those PROGRAM --help prints, a line each, made from the table itself. Each
# must be the tag of an item of the manual page's OPTIONS (its value's name in the tag too) and
# stand in its SYNOPSIS; where the README has a section "Options", each must be in its table's
# first column with its value's name. An option in those places that the program lacks fails
# too. Every missing or stray option is named, with the document.
set -u
. "$(dirname "$0")/../environment.sh"
program=$1 manual=$2 readme=$3

# The options of the usage: "--name" or "--name VALUE", one a line.
usage=$("$program" --help) || {
  echo "FAIL: $program --help ended with status $?"
  exit 1
}
mapfile -t options < <(sed -n 's/^  \(--[a-z0-9-]*\)\( [A-Z][A-Z]*\)\{0,1\} .*/\1\2/p' <<<"$usage")
if [ ${#options[@]} -lt 2 ]; then
  echo "FAIL: $program --help lists ${#options[@]} options:"
  echo "$usage"
  exit 1
fi

# The manual page as plain words: \- as -, font changes and quotes taken out.
plain_manual=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/"//g' "$manual")
# section NAME: the manual's lines from .SH NAME to the next .SH.
section() { awk -v want=".SH $1" '/^\.SH/ { on = $0 == want; next } on' <<<"$plain_manual"; }
# The tags of OPTIONS' items: the line after each .TP, its macro taken off, as "--name value".
tags=$(section OPTIONS | awk '/^\.TP/ { getline; sub(/^\.[A-Z]+ */, ""); print }')
synopsis=$(section SYNOPSIS)

# The README's table of options: the first column of the rows of its section "Options".
readme_rows=$(awk '/^## / { on = $0 == "## Options"; next } on && /^\| *`--/' "$readme")
# shellcheck disable=SC2016 # the backquotes of Markdown
readme_options=$(sed -n 's/^| *`\([^`]*\)`.*/\1/p' <<<"$readme_rows")

failed=0
miss() {
  echo "FAIL: $1"
  failed=1
}
for option in "${options[@]}"; do
  name=${option%% *}
  value=${option#"$name"}
  value=${value# }
  tag=$(grep -E -- "^$name( |$)" <<<"$tags" | head -1)
  if [ -z "$tag" ]; then
    miss "$manual: OPTIONS has no item for $name"
  elif [ -n "$value" ] && ! grep -qiw -- "$value" <<<"${tag#"$name"}"; then
    miss "$manual: the item of $name does not name its value $value: $tag"
  fi
  grep -qE -- "(^|[^a-z0-9-])$name([^a-z0-9-]|$)" <<<"$synopsis" ||
    miss "$manual: SYNOPSIS lacks $name"
  if [ -n "$readme_rows" ] && ! grep -qxF -- "$option" <<<"$readme_options"; then
    miss "$readme: the table of options lacks $option"
  fi
done
# Options documented that the program lacks.
known=" ${options[*]%% *} "
for name in $(grep -oE -- '^--[a-z0-9-]+' <<<"$tags") $(grep -oE -- '^--[a-z0-9-]+' \
  <<<"$readme_options"); do
  [[ $known == *" $name "* ]] || miss "an option the program lacks is documented: $name"
done
[ -n "$readme_rows" ] || echo "note: $readme has no table of options"
[ "$failed" = 0 ] && echo "ok: ${#options[@]} options, each in $manual and $readme"
exit "$failed"
