# The folders of the program form one order of layers: each includes only itself and folders
# that stand below it in the order, so that no include runs back up and no circle can form.
# Every folder of the program is in the order, and the folders that are the program itself,
# the text console and the two halves of drawing (the key decoder, the renderer) include no
# system or terminal header: only the C++ standard library and the layers below.
set -u
shopt -s nullglob
top=${1:?usage: layers.sh <source directory>}
# shellcheck source=tests/layout/program.sh
source "$(dirname "$0")/program.sh"
cd "$top" || exit 2

# The order, bottom up: each folder, then the folders it may include.
layers=(
  "common:"                                                 # the names the program shares
  "text:"                                                   # the PC code page, character sets
  "console:"                                                # the text console, its cell model
  "files:"                                                  # the file work under the file
  "door:"                                                   # the drop file of board software
  "keys: text console"                                      # the key decoder
  "render: text console"                                    # the renderer
  "line: text console"                                      # the caller's line: its bytes
  "port: line render keys door text console"                # the Port, its start and options
  "screens: text console common"                            # images and effects
  "entry: screens console common"                           # the answer editor, the essay
  "application: entry screens files text console common"    # the file, runs, questions
  "shell: application entry screens console common"         # entry, opening, menu
)
# Folders that include the C++ standard library only.
portable="common console keys render screens entry application shell"

declare -A rank allowed
n=0
for layer in "${layers[@]}"; do
  folder=${layer%%:*}
  rank[$folder]=$n
  allowed[$folder]="$folder ${layer#*:}"
  for below in ${layer#*:}; do
    if [ -z "${rank[$below]+set}" ] || [ "${rank[$below]}" -ge "$n" ]; then
      fail "the order lets $folder include $below, which does not stand below it"
    fi
  done
  n=$((n + 1))
done

# Every folder with sources of its own is a layer: a new folder cannot escape the check.
for dir in $(program_folders); do
  [ -n "${rank[$dir]+set}" ] || fail "$dir/ holds sources but is no layer of the order"
done

for folder in "${!rank[@]}"; do
  for f in "$folder"/*.h "$folder"/*.cpp; do
    while IFS= read -r inc; do
      dir=${inc%%/*}
      case " ${allowed[$folder]} " in
        *" $dir "*) ;;
        *) fail "$f includes \"$inc\": $folder may include only: ${allowed[$folder]}" ;;
      esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
    case " $portable " in
      *" $folder "*)
        while IFS= read -r sys; do
          case $sys in
            *.h) fail "$f includes the system header <$sys>" ;;
          esac
        done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$f")
        ;;
    esac
  done
done
[ "$failed" = 0 ] && echo "PASS: ${#layers[@]} layers in one order, each including only those below it"
exit "$failed"
