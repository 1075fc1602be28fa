#!/usr/bin/env bash
# Prints which src/ folder includes which (counts of #include lines) and fails on an edge
# that breaks the layer order: a folder includes only its own layer and below, and no two folders
# of one layer include each other both ways. The one deliberate exception: the track world's
# placed objects are physics objects while the physics step probes the track world. (Physics
# reaches the race only through the hook table the race fills, physics/racehooks.h.)
set -euo pipefail
cd "$(dirname "$0")/../src"

# Layer of each folder, bottom up.
declare -A rank=(
  [platform]=0 [core]=0
  [model]=1 [physics]=1 [track]=1
  [race]=2
  [render]=3 [sound]=3 [input]=3 [ui]=3
  [screens]=4 [hud]=4 [replay]=4 [net]=4 [extif]=4 [racescreen]=4
  [app]=5
)
allowed_up=" "
allowed_both=" physics>track "

folders=$(for d in */; do echo "${d%/}"; done)
declare -A count=()
while IFS=: read -r file inc; do
  from=${file%%/*}
  to=${inc#*\"}; to=${to%%/*}
  [ -n "${rank[$to]+x}" ] || continue
  count[$from>$to]=$(( ${count[$from>$to]:-0} + 1 ))
done < <(grep -rHoE '^#include "[a-z0-9_]+/' --include='*.cpp' --include='*.h' ./*/ | sed 's@^\./@@')

printf '%-9s' "from\\to"
for t in $folders; do printf '%8s' "$t"; done; echo
for f in $folders; do
  printf '%-9s' "$f"
  for t in $folders; do printf '%8s' "${count[$f>$t]:-.}"; done; echo
done

bad=0
for edge in "${!count[@]}"; do
  from=${edge%%>*}; to=${edge#*>}
  [ "$from" = "$to" ] && continue
  if [ -z "${rank[$from]+x}" ]; then
    echo "unknown folder src/$from: give it a layer in scripts/layers.sh"; bad=1; continue
  fi
  # The platform layer knows nothing about racing: it includes only itself.
  if [ "$from" = platform ]; then
    echo "forbidden: platform includes $to (${count[$edge]})"; bad=1; continue
  fi
  if (( ${rank[$to]} > ${rank[$from]} )) && [[ "$allowed_up" != *" $edge "* ]]; then
    echo "forbidden: $from (layer ${rank[$from]}) includes $to (layer ${rank[$to]}) (${count[$edge]})"; bad=1
  elif (( ${rank[$to]} == ${rank[$from]} )) && [ -n "${count[$to>$from]+x}" ] && [[ "$from" < "$to" ]] &&
       [[ "$allowed_both" != *" $edge "* ]]; then
    echo "forbidden: $from and $to include each other"; bad=1
  fi
done
# Only the platform layer calls SDL, GL or the operating system directly.
while IFS= read -r hit; do
  echo "forbidden outside src/platform: $hit"; bad=1
done < <(grep -rnE '^#include <(SDL|GL/|EGL/|sys/|unistd\.h|strings\.h|dirent\.h|fcntl\.h|pthread\.h|dlfcn\.h|poll\.h|netinet/|arpa/)' \
           --include='*.cpp' --include='*.h' ./*/ | grep -v '^\./platform/' || true)

[ $bad -eq 0 ] && echo "layers: ok"
exit $bad
