#!/bin/sh
# A person's session with the GUI console, under an X server, with real keys,
# clicks and wheel turns made through the X server (xdotool's XTEST), as
# typing and pointing do: Windows gets them as key and mouse messages with the
# keyboard's state set.
#   gui_console_user.sh run program.exe scripts-folder
# The console starts without a script (banner and prompt), the script
# gui_console_user.tev is typed at its prompt and checks each step it asks
# for, then picks entries of the context menu and of the menu bar (Settings,
# its check box, Cancel) with real clicks; the window is made larger, then
# closed by Alt+F4;
# the next start (gui_console_user_next.tev) checks the configuration that
# the closing wrote. Prints "user session: ok" when every step passed.
set -u
run=$1 exe=$2 here=$3
work=$(mktemp -d)
out=$work/session.out
# The session's configuration is not for the tests that follow in the prefix.
cfg_files="$WINEPREFIX/drive_c/users/*/AppData/Roaming/Tev/Tev-Console/console-cfg.tev"
trap 'rm -rf "$work"; rm -f $cfg_files' EXIT
pid=

fail() {
  echo "user session: $*"
  echo "--- the console's output:"
  cat "$out"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exit 1
}

# The rest of the line "user: ready <step> ..." once the console printed it.
ready() {
  i=0
  while [ $i -lt 600 ]; do
    line=$(grep -a "^user: ready $1" "$out" | tr -d "\r" | head -1)
    if [ -n "$line" ]; then
      echo "${line#user: ready $1}"
      return 0
    fi
    grep -aq "^\*\*\*" "$out" && return 1
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# A line ends as a person ends it, a moment after its last key.
enter() {
  sleep 0.3
  xdotool key Return
}

# Three clicks of a button at the point the step names, half a second after
# the step began (the console samples where it started), then Enter.
clicks_at_step() {
  set -- "$1" "$2" "$3" $(ready "$1") || fail "no $1 step"
  [ $# -eq 5 ] || fail "the $1 step named no point"
  sleep 0.5
  xdotool mousemove --sync "$4" "$5" click --repeat 3 --delay "$3" "$2"
  sleep 1
  enter
}

# The configuration of an earlier run is not this session's.
rm -f $cfg_files

"$run" "$exe" --gui >"$out" 2>&1 &
pid=$!
wid=$(timeout 90 xdotool search --sync --onlyvisible --name '^Tev Console$' | head -1)
[ -n "$wid" ] || fail "no console window"
sleep 1
xdotool windowfocus --sync "$wid" || fail "no focus"
xdotool type --delay 20 "do %/Z$here/gui_console_user.tev"
enter

ready edit >/dev/null || fail "the script did not start"
xdotool type --delay 20 hello
xdotool key Left Left
xdotool type X
sleep 0.7
enter

ready history >/dev/null || fail "no history step"
xdotool key Up
sleep 0.3
xdotool key Up
sleep 1
xdotool key Down
sleep 0.3
enter

# A click at a known place of the screen, and that place typed as the line.
ready calibrate >/dev/null || fail "no calibration step"
eval "$(xdotool getwindowgeometry --shell "$wid")"
cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
xdotool mousemove --sync $cx $cy click 1
sleep 0.3
xdotool type "$cx $cy"
enter

set -- $(ready select) || fail "no selection step"
[ $# -eq 4 ] || fail "selection step without its points"
xdotool mousemove --sync "$1" "$2" mousedown 1
sleep 0.2
xdotool mousemove --sync $(( ($1 + $3) / 2 )) "$4"
sleep 0.2
xdotool mousemove --sync "$3" "$4"
sleep 0.2
xdotool mouseup 1
sleep 0.5
xdotool key ctrl+c
sleep 0.7
enter

# The wheel turned up over the text (button 4), then the scroll bar's up arrow.
clicks_at_step wheel 4 100
clicks_at_step bar 1 200

# Escape comes from the script's own timer, five seconds into its ask.
ready escape >/dev/null || fail "no Escape step"

# The window a click opened (a menu), waited for; its geometry becomes X, Y,
# WIDTH and HEIGHT. $1: the windows shown before the click.
opened() {
  i=0
  while [ $i -lt 50 ]; do
    new=$(xdotool search --onlyvisible --name '' | sort | grep -vxF "$1" | head -1)
    if [ -n "$new" ]; then
      eval "$(xdotool getwindowgeometry --shell "$new")"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# A menu opened by a click of button $3 at $1 $2; then a click on its first
# entry ($4 top) or its last one ($4 bottom), 8 pixels inside its border.
pick() {
  shown=$(xdotool search --onlyvisible --name '' | sort)
  xdotool mousemove --sync "$1" "$2" click "$3"
  opened "$shown" || fail "no menu opened at $1 $2"
  sleep 0.3
  if [ "$4" = top ]; then at=$((Y + 8)); else at=$((Y + HEIGHT - 8)); fi
  xdotool mousemove --sync $((X + WIDTH / 2)) $at click 1
  sleep 0.5
}

# The console's context menu: "Select All" (its last entry), then "Copy" (its first).
set -- $(ready context) || fail "no context menu step"
pick "$1" "$2" 3 bottom
pick "$1" "$2" 3 top
enter

# The menu bar's "Options" (60x9 into the window, where Wine draws it), then
# "Settings..." (its last entry); the dialog's check box, then Cancel.
ready settings >/dev/null || fail "no settings step"
eval "$(xdotool getwindowgeometry --shell "$wid")"
pick $((X + 60)) $((Y + 9)) 1 bottom
set -- $(ready dialog) || fail "the Settings dialog did not open"
[ $# -eq 6 ] || fail "the dialog step named no points"
# The client area sits at the bottom of the dialog's window, centred across.
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Settings$' | head -1)")"
side=$(( (WIDTH - $5) / 2 ))
cx=$((X + side)) cy=$((Y + HEIGHT - $6 - side))
xdotool mousemove --sync $((cx + $1)) $((cy + $2)) click 1
sleep 0.5
xdotool mousemove --sync $((cx + $3)) $((cy + $4)) click 1
sleep 0.5
enter

ready close >/dev/null || fail "the checks did not end"
grep -aq "^user: checks ok" "$out" || fail "the checks failed"

# The window made larger as a window manager does it (the window started
# with a client area of 640x480); Alt+F4 closes it, which writes the
# configuration and ends the program.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool windowsize --sync "$wid" $((WIDTH + 80)) $((HEIGHT + 40))
left=$((WIDTH + 80))x$((480 + 40))
sleep 1
xdotool key alt+F4
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 "$pid" 2>/dev/null && fail "closing the window did not end the program"
wait "$pid"
code=$?
pid=
[ $code -eq 0 ] || fail "closing the window ended with $code"

"$run" "$exe" --gui "$here/gui_console_user_next.tev" $left >"$work/next.out" 2>&1
code=$?
cat "$work/next.out"
[ $code -eq 3 ] || fail "the next start ended with $code"
grep -aq "^next: ok" "$work/next.out" || fail "the next start did not read the configuration"
echo "user session: ok"
