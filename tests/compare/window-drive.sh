#!/bin/bash
# One window drive on an X server of its own (Xvfb, no other client, as
# under xvfb-run), ended as MODE says at a point that does not move from
# run to run; prints the drive's exit status, what it wrote to standard
# output and error, and how many drive records it left.
#
#   window-drive.sh MODE INPUT [drive options...] 2>/dev/null   ($BIN set,
#   as compare-releases sets it; the shell's word on the server it killed
#   goes to standard error)
#
# MODE: end (the input runs out), gone-before (no display left to check),
# gone-connecting (the server killed as the application connects, the drive
# held still meanwhile), gone-screen-up, gone-mid (3 s after the screen),
# term-mid, hup-mid, term-then-gone (a logout: SIGTERM, then the display
# gone, the drive held still meanwhile), term-connecting (the same as the
# application connects), hup-checking (while the display is checked).
set -u
mode=$1
shift
data=${XDG_DATA_HOME:-$HOME/.local/share}/velmora
settings=${XDG_CONFIG_HOME:-$HOME/.config}/velmora/settings.plist
# A window on X, whatever platform the caller's tests use; the files of its
# own in a folder of their own, beside whatever the caller keeps here.
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
mkdir -p window-drive && cd window-drive || exit 1
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$PWD/run
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

# Polls `test` every 10 ms for at most `seconds`; false when it never held.
within() {
  local seconds=$1
  shift
  local i
  for ((i = 0; i < seconds * 100; i++)); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
# The drive holds a socket: its application's connection (the display
# check's is in a process of its own).
connected() { ls -l /proc/"$drive"/fd 2>/dev/null | grep -q 'socket:'; }
screenUp() { [ -f "$settings" ]; }
# The driving screen shown: it asks the desktop to hold the screen saver off
# (there is no session bus here, so it says it cannot). With the agreement
# accepted at the start (--agreed), the settings are written before that.
screenShown() { grep -q 'the screen may dim while driving' err 2>/dev/null; }
checking() { pgrep -P "$drive" >/dev/null; }
gone() { ! alive "$1"; }

Xvfb -displayfd 5 -nolisten tcp -terminate -screen 0 1024x768x24 5>display 2>xvfb.log &
server=$!
within 20 test -s display || { echo "no X server"; exit 1; }
export DISPLAY=:$(head -1 display)
if [ "$mode" = gone-before ]; then
  kill -9 "$server"
  within 20 gone "$server"
fi

"$BIN/velmora" drive "$@" >out 2>err &
drive=$!
holdStill() { kill -STOP "$drive"; }
goOn() { kill -CONT "$drive"; }
killServer() { kill -9 "$server" 2>/dev/null; within 20 gone "$server"; }

case $mode in
  end | gone-before) ;;
  gone-connecting) within 60 connected && holdStill && killServer && goOn ;;
  term-connecting) within 60 connected && holdStill && kill -TERM "$drive" && killServer && goOn ;;
  hup-checking) within 60 checking && kill -HUP "$drive" ;;
  gone-screen-up) within 60 screenShown && holdStill && killServer && goOn ;;
  gone-mid) within 60 screenUp && sleep 3 && killServer ;;
  term-mid) within 60 screenUp && sleep 2 && kill -TERM "$drive" ;;
  hup-mid) within 60 screenUp && sleep 2 && kill -HUP "$drive" ;;
  term-then-gone)
    within 60 screenUp && sleep 1 && holdStill && kill -TERM "$drive" && killServer && goOn ;;
  *) echo "unknown mode $mode" ;;
esac
within 90 gone "$drive" || { kill -9 "$drive"; echo "the drive did not end"; }
wait "$drive"
echo "status $?"
# The display's number is whichever was free.
echo "--- standard output"
sed "s/$DISPLAY\b/:N/g" out
echo "--- standard error"
# Whether the record's upload was tried before the drive ended (and said
# that no server is set) depends on timing, not on how the drive ended.
sed "s/$DISPLAY\b/:N/g" err | grep -v '^Statistics server address not set: payloads stay cached$'
echo "--- records: $(ls "$data" 2>/dev/null | grep -c '^Statistics-')"
kill -9 "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit 0
