#!/usr/bin/env bash
# Checks the layer order of the src/ folders twice: by #include lines, and by the symbols the
# folders' compiled objects take from each other (a call through a declaration in a lower
# folder's header, defined in a higher folder, shows only there).
#
#   scripts/layers.sh [--links | --no-links] [build-dir]
#
# The include check prints which folder includes which (counts of #include lines). The link
# check reads the objects of each folder's OBJECT library (zyn_<folder>) in the build directory
# (the argument, else BUILD_DIR, else build; relative to the repository root as in
# scripts/test.sh) and prints every edge against the order with its symbols and the objects
# that need them. Without objects it is skipped; --links makes a missing build an error and
# --no-links skips it (CI checks the includes before the first build, the links after it).
#
# Both fail on an edge that breaks the layer order: a folder uses only its own layer and below,
# and no two folders of one layer use each other both ways. The one deliberate exception: the
# track world's placed objects are physics objects while the physics step probes the track
# world. Physics reaches the race only through the hook table the race fills
# (physics/racehooks.h).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

links=auto
build=${BUILD_DIR:-build}
for arg in "$@"; do
  case $arg in
    --links) links=required ;;
    --no-links) links=off ;;
    -*) echo "usage: scripts/layers.sh [--links | --no-links] [build-dir]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
cd "$root"
build=$(realpath -m -- "$build")
cd src

# Layer of each folder, bottom up.
declare -A rank=(
  [platform]=0 [core]=0
  [model]=1 [physics]=1 [track]=1
  [race]=2
  [render]=3 [sound]=3 [input]=3 [ui]=3
  [screens]=4 [hud]=4 [replay]=4 [net]=4 [extif]=4 [racescreen]=4
  [app]=5
)
allowed_both=" physics>track "

# The rule for one edge of a graph (an associative array of display counts keyed from>to):
# status 0 when from may use to, 1 (with the reason printed) when the edge breaks the order.
# verb: include or call. A pair of one layer that goes both ways is judged once, on the edge
# from the alphabetically first folder.
layer_rule() {
  local verb=$1 edge=$2
  local -n graph=$3
  local from=${edge%%>*} to=${edge#*>}
  [ "$from" = "$to" ] && return 0
  if [ -z "${rank[$from]+x}" ]; then
    echo "unknown folder src/$from: give it a layer in scripts/layers.sh"; return 1
  fi
  # The platform layer knows nothing about racing: it uses only itself.
  if [ "$from" = platform ]; then
    echo "forbidden: platform ${verb}s $to (${graph[$edge]})"; return 1
  fi
  if (( ${rank[$to]} > ${rank[$from]} )); then
    echo "forbidden: $from (layer ${rank[$from]}) ${verb}s $to (layer ${rank[$to]}) (${graph[$edge]})"
    return 1
  fi
  if (( ${rank[$to]} == ${rank[$from]} )) && [ -n "${graph[$to>$from]+x}" ] && [[ "$from" < "$to" ]] &&
     [[ "$allowed_both" != *" $edge "* ]]; then
    echo "forbidden: $from and $to ${verb} each other"; return 1
  fi
  return 0
}

# One row per folder, one column per folder it uses: the count that opens each edge's value.
print_matrix() {
  local -n graph=$1
  local f t v
  printf '%-9s' "from\\to"
  for t in $folders; do printf '%8s' "$t"; done; echo
  for f in $folders; do
    printf '%-9s' "$f"
    for t in $folders; do v=${graph[$f>$t]:-.}; printf '%8s' "${v%% *}"; done; echo
  done
}

folders=$(for d in */; do echo "${d%/}"; done)
declare -A count=()
while IFS=: read -r file inc; do
  from=${file%%/*}
  to=${inc#*\"}; to=${to%%/*}
  [ -n "${rank[$to]+x}" ] || continue
  count[$from>$to]=$(( ${count[$from>$to]:-0} + 1 ))
done < <(grep -rHoE '^#include "[a-z0-9_]+/' --include='*.cpp' --include='*.h' ./*/ | sed 's@^\./@@')

print_matrix count

bad=0
for edge in "${!count[@]}"; do
  layer_rule include "$edge" count || bad=1
done
# Only the platform layer calls SDL, GL or the operating system directly.
while IFS= read -r hit; do
  echo "forbidden outside src/platform: $hit"; bad=1
done < <(grep -rnE '^#include <(SDL|GL/|EGL/|sys/|unistd\.h|strings\.h|dirent\.h|fcntl\.h|pthread\.h|dlfcn\.h|poll\.h|netinet/|arpa/)' \
           --include='*.cpp' --include='*.h' ./*/ | grep -v '^\./platform/' || true)

# The link check. Objects whose source is gone (a removed module leaves its object behind in
# the build directory) are left out.
objects=()
if [ "$links" != off ]; then
  for lib in "$build"/CMakeFiles/zyn_*.dir; do
    folder=${lib##*/zyn_}; folder=${folder%.dir}
    [ -d "$lib/src/$folder" ] || continue
    while IFS= read -r obj; do
      rel=${obj#"$lib"/}
      [ -e "$root/${rel%.o}" ] && objects+=("$obj")
    done < <(find "$lib/src/$folder" -name '*.o')
  done
fi
if [ "$links" = off ]; then
  :
elif [ ${#objects[@]} -eq 0 ]; then
  if [ "$links" = required ]; then
    echo "links: no objects of the zyn_<folder> libraries in $build: build it first"; bad=1
  else
    echo "links: no objects in $build, link check skipped (build it, or give the build directory)"
  fi
else
  # One nm pass over every object. A folder's undefined symbol that another folder defines
  # strongly (text, data, bss, read-only data) is an edge; weak definitions are inline
  # functions and template instances, which their headers' includes already account for.
  # Per edge: "E edge count", then up to six of its symbols (sorted) as "S edge symbol
  # object" with the first object that needs the symbol; c++filt demangles them.
  declare -A calls=() callsyms=()
  while IFS=$'\t' read -r kind edge a b; do
    if [ "$kind" = E ]; then
      calls[$edge]=$a
    else
      callsyms[$edge]+="      $a${b:+    $b}"$'\n'
    fi
  done < <(printf '%s\0' "${objects[@]}" | xargs -0 nm -A -P |
    awk -v OFS='\t' '
      {
        obj = $1; sub(/:$/, "", obj)
        folder = obj; sub(/.*\/CMakeFiles\/zyn_/, "", folder); sub(/\.dir\/.*/, "", folder)
        if ($3 == "U") { need[++n] = folder OFS $2 OFS obj }
        else if ($3 ~ /^[TDBR]$/) def[$2] = folder
      }
      END {
        for (i = 1; i <= n; ++i) {
          split(need[i], f, OFS)
          if ((f[2] in def) && def[f[2]] != f[1]) {
            rel = f[3]; sub(/.*\.dir\//, "", rel)
            print f[1] ">" def[f[2]], f[2], rel
          }
        }
      }' |
    sort -t $'\t' -k1,1 -k2,2 -k3,3 |
    awk -F '\t' -v OFS='\t' '
      function flush() {
        if (edge == "") return
        print "E", edge, syms (syms == 1 ? " symbol" : " symbols")
        if (syms > 6) print "S", edge, "... and " syms - 6 " more", ""
      }
      $1 != edge { flush(); edge = $1; syms = 0; sym = "" }
      $2 != sym {
        sym = $2; ++syms
        if (syms <= 6) print "S", edge, sym, "(" $3 ")"
      }
      END { flush() }' | c++filt)

  printf '\nlinks: symbols defined in the column folder that the row folder uses\n'
  print_matrix calls
  while IFS= read -r edge; do
    [ -n "${rank[${edge#*>}]+x}" ] || continue
    if ! layer_rule call "$edge" calls; then
      bad=1
      back=${edge#*>}">"${edge%%>*}
      printf '%s' "${callsyms[$edge]:-}"
      # Both ways: the calls back are half of the fault.
      if [[ -n "${calls[$back]+x}" && ${rank[${edge#*>}]:-} == "${rank[${edge%%>*}]:-}" ]]; then
        echo "    and back, $back:"; printf '%s' "${callsyms[$back]}"
      fi
    fi
  done < <(printf '%s\n' "${!calls[@]}" | sort)
fi

[ $bad -eq 0 ] && echo "layers: ok"
exit $bad
