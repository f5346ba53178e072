#!/bin/sh
# The GUI console under Wine against the text front end, in the same run:
# start-up to the painted prompt, and `repeat i n [print i]` through the real
# window. Run under an X server, from the build tree of the Windows build:
#   xvfb-run -a sh ../bench/gui_console_bench.sh [lines] [runs]
# (default 100000 lines, best of 3 runs). The text front end writes into a
# pipe, as CTest and `| cat` give it; the GUI one is forced with --gui and its
# output goes to the same pipe besides the window. Prints seconds and ratios.
set -u
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../cmake/wine-run
exe=./tev.exe
lines=${1:-100000}
runs=${2:-3}
: "${WINEPREFIX:=$PWD/wineprefix}"
export WINEPREFIX

# Seconds of the best run of a command (its output into a pipe).
best() {
  best_s=
  i=0
  while [ $i -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$@" </dev/null | cat >/dev/null
    end=$(date +%s.%N)
    s=$(echo "$end - $start" | bc)
    if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc)" = 1 ]; then best_s=$s; fi
    i=$((i + 1))
  done
  echo "$best_s"
}

row() {
  printf '%-36s text %8.2f s   window %8.2f s   window/text x%.1f\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)"
}

"$run" "$exe" "$here/gui_console/prompt.tev" </dev/null >/dev/null 2>&1   # the Wine server up: not counted
text=$(best "$run" "$exe" "$here/gui_console/prompt.tev")
gui=$(best "$run" "$exe" --gui "$here/gui_console/prompt.tev")
row "start-up to the painted prompt" "$text" "$gui"
text=$(best "$run" "$exe" "$here/gui_console/print_loop.tev" "$lines")
gui=$(best "$run" "$exe" --gui "$here/gui_console/print_loop.tev" "$lines")
row "repeat i $lines [print i]" "$text" "$gui"
