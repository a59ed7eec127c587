# The folders of the program form one order of layers, each including only folders below it
# (and itself), and the program's own folders include no system or terminal header: only the
# C++ standard library and the layers below. The order, bottom up:
#   common (leaf: names the program shares), console and files (everything POSIX),
#   screens, entry, application, shell
set -u
top=${1:?usage: layers.sh <source directory>}
cd "$top" || exit 2

declare -A allowed=(
  [common]=""
  [console]="console common"
  [files]="files"
  [screens]="screens console common"
  [entry]="entry screens console common"
  [application]="application entry screens files console common"
  [shell]="shell application entry screens files console common"
)
# Folders whose code is the program itself: standard C++ headers only.
program_folders="common screens entry application shell"

failed=0
for folder in "${!allowed[@]}"; do
  for f in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$f" ] || continue
    while IFS= read -r inc; do
      dir=${inc%%/*}
      case " ${allowed[$folder]} " in
        *" $dir "*) ;;
        *) echo "FAIL: $f includes \"$inc\": $folder may include only: ${allowed[$folder]}"; failed=1 ;;
      esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
    case " $program_folders " in
      *" $folder "*)
        while IFS= read -r sys; do
          case $sys in
            *.h) echo "FAIL: $f includes the system header <$sys>"; failed=1 ;;
          esac
        done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$f")
        ;;
    esac
  done
done
[ "$failed" = 0 ] && echo "PASS: every folder includes only the layers below it"
exit "$failed"
