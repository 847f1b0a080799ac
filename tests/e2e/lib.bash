# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the end-to-end tests: the real program in a real window, driven
# with xdotool and read from screenshots, its sound recorded from JACK.
# Each test is called with the program's path and the build folder, and runs
# alone: an X server (Xvfb), a JACK server with the dummy back end and a home
# folder of its own, all started here and stopped by process id at the end,
# so tests can run side by side and need nothing from the caller.
# A script may set before sourcing this file:
#   e2e_jack=none    no JACK server (it starts its own, or wants none)
#   e2e_jack=48000   the test's server at that rate (default 44100)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private_jack.bash"

program=$1
build_dir=$2
test_name=$(basename "$0" .sh)
# The JACK server's name: fixed for each test, so that a server killed
# without cleaning up leaves its slot in JACK's registry (eight servers) to
# the next run of the same test rather than for good.
e2e_server="sonaquill-e2e-$test_name"
work=$(mktemp -d)
app_pid=""
recorder=""  # a jack_rec running in the background, stopped by finish
display_pid=""
analyse="$build_dir/wav_analyse"
magick=convert-im6.q16  # ImageMagick's own binary; a plain "convert" may be something else
# ImageMagick on one thread: by default each screenshot's reading starts a
# thread per core, and bursts of them starve the JACK servers' threads (which
# run without real-time scheduling here) of their cycles.
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

# Everything the test started, stopped by process id: also when the test
# ends before this file has defined all its functions.
finish() {
  [[ -n $recorder ]] && { kill "$recorder" 2>/dev/null || true; }
  ! declare -F stop_keyboard >/dev/null || stop_keyboard
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_private_server
  if [[ -n $display_pid ]]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# A JACK client just started is left to settle before the next one opens:
# jackd 1.9 can refuse a client that opens while another is still coming up
# (it fails to tell the newcomer of the other), and keeps the refused one in
# its graph, where it misses every cycle from then on.
settle_clients() { sleep 0.5; }

# The test servers run their cycles with real-time scheduling where the
# system grants it (as root, or with an rtprio limit), as a musician's server
# does: tests side by side, and builds beside them, then take no cycle from
# the programs under test. Elsewhere jackd goes on without it.
jack_scheduling="-R -P 70"

# A JACK server of the test's own, named $1, at $2 frames a second in periods
# of $3 frames (default 256), which JACK_DEFAULT_SERVER then names; a server
# started before by this function is stopped first. stop_private_server stops
# it by process id and removes its files (finish does too).
private_server=""
private_server_pid=""
start_private_server() {  # name rate period
  stop_private_server
  private_server=$1
  export JACK_DEFAULT_SERVER=$1 JACK_NO_START_SERVER=1
  jackd $jack_scheduling -n "$1" -d dummy -r "$2" -p "${3:-256}" >"$work/jackd-$1.log" 2>&1 &
  private_server_pid=$!
  wait_jack_server "$1" "$private_server_pid" "$work/jackd-$1.log"
}
# Waits until the server named $1 (process $2, its output in $3) takes clients:
# its socket is there. No client is opened for it: the server's first client
# is the test's own.
wait_jack_server() {  # name pid log
  local socket="/dev/shm/jack_$1_$(id -u)_0" i
  for ((i = 0; i < 200; i++)); do
    [[ -S $socket ]] && { settle_clients; return; }  # the socket comes a moment before the server takes clients
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  fail "the JACK server $1 did not start: $(cat "$3")"
}
# Waits up to $2 s (default 10) until JACK port $1 exists, and with $3 until
# it is connected to a port matching that extended regular expression: one
# client for the whole wait (see tests/jack_port_wait.cpp).
wait_port() {  # port seconds peer
  port_came "$@" || fail "JACK port $1 did not come as awaited: $(cat "$work/port-wait.err")"
}
port_came() {  # port seconds peer
  timeout $((${2:-10} + 5)) "$build_dir/jack_port_wait" --timeout "${2:-10}" --name "wait-$test_name" "$1" ${3:+"$3"} \
    2>"$work/port-wait.err"
}

# jackd 1.9 gives a client's socket a path of the client's name alone
# (/dev/shm/jack_NAME_UID_0), whatever the server: two clients of one name
# opening at once on two servers take each other's socket, and a server then
# refuses its client or keeps it in its graph for ever. Every program's
# client is "Sonaquill" and every recorder's "jackrec", so the tests running
# side by side open those one at a time, under this lock (file descriptor 8).
# The programs started meanwhile get no copy of the lock (8>&-).
client_lock="$build_dir/e2e-jack-clients.lock"
lock_client_opens() { exec 8>>"$client_lock"; flock 8; }
unlock_client_opens() { exec 8>&-; }
stop_private_server() {
  if [[ -n $private_server_pid ]]; then
    kill "$private_server_pid" 2>/dev/null || true
    wait "$private_server_pid" 2>/dev/null || true
    private_server_pid=""
  fi
  [[ -z $private_server ]] || remove_jack_server_files "$private_server"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/out.log ]] && sed 's/^/program: /' "$work/out.log" >&2
  exit 1
}

# The test's programs in a UTF-8 locale whatever the caller's (C.UTF-8 is on
# every Debian system), with a home, settings, last session and Qt runtime
# folder of their own.
export LC_ALL=C.UTF-8
unset LANGUAGE
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_STATE_HOME="$work/home/.local/state" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
# A temporary folder of the test's own too: hosts killed at the end (jalv) leave theirs.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An X server of the test's own, on a free display number that it picks.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"

export JACK_NO_START_SERVER=1
case ${e2e_jack:-44100} in
  none) export JACK_DEFAULT_SERVER="$e2e_server" ;;
  *) start_private_server "$e2e_server" "${e2e_jack:-44100}" ;;
esac

# A JACK keyboard: send_jack_note serving the commands written to file
# descriptor 3 ("on 69 100", "off 69", "quit"). Start it before the program,
# which then lists its port as MIDI device 0 and opens it; finish stops it.
sender=""
start_keyboard() {  # JACK client name
  [[ -x $build_dir/send_jack_note ]] || fail "send_jack_note is not built"
  rm -f "$work/keys"
  mkfifo "$work/keys"
  "$build_dir/send_jack_note" --client "$1" Sonaquill serve <"$work/keys" >"$work/sender.out" 2>"$work/sender.err" &
  sender=$!
  exec 3>"$work/keys"  # keeps the command pipe open
  for _ in $(seq 300); do grep -q '^ready' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ready' "$work/sender.out" || fail "the JACK keyboard did not come up: $(cat "$work/sender.err")"
  settle_clients
}
stop_keyboard() {
  [[ -n $sender ]] || return 0
  exec 3>&- || true
  kill "$sender" 2>/dev/null || true
  wait "$sender" 2>/dev/null || true
  sender=""
}

# The program's audio output on the JACK server: its client is named
# "Sonaquill", which also has the MIDI input port ("Sonaquill:MIDI in").
output_port="Sonaquill:out_0"
wait_output_port() { wait_port "$output_port" "${1:-10}"; }  # seconds (default 10)

# jack_rec recording $output_port for $2 seconds into $1, connected once this returns.
start_recorder() {  # file seconds
  lock_client_opens
  jack_rec -f "$1" -d "$2" -b 32 -B 1048576 "$output_port" >"$work/rec.log" 2>&1 8>&- &
  recorder=$!
  port_came "$output_port" 5 '^jackrec:' || true
  unlock_client_opens
  settle_clients
}

# The lines the test's JACK server has written for cycles in which a client
# missed its turn: that client's output is missing from the cycle, and a
# recording of it jumps there. Without real-time scheduling a busy machine
# causes them, not the program.
lost_cycles() {
  local count
  count=$(grep -c 'Process error' "$work/jackd-$private_server.log" 2>/dev/null) || true
  echo "${count:-0}"
}

# Records the output port ($output_port) for $2 seconds into $1, the
# commands $3 sent to the keyboard once the recorder is connected (none when
# $3 is empty). A take during which the server lost a cycle (after the
# recorder came in: its own arrival may cost one), or whose recorder the
# server refused, is taken again, up to four takes in all, $4 seconds apart
# (default 1.5: a note's release).
record_take() {  # file seconds commands pause
  local take lost status
  for take in 1 2 3 4; do
    start_recorder "$1" "$2"
    lost=$(lost_cycles)
    [[ -z $3 ]] || echo "$3" >&3
    status=0
    wait "$recorder" || status=$?
    recorder=""
    if ((status != 0)); then
      grep -q 'Cannot open' "$work/rec.log" || fail "jack_rec failed: $(cat "$work/rec.log")"
      echo "note: the JACK server refused the recorder in take $take of $(basename "$1"); taking it again" >&2
    elif (($(lost_cycles) == lost)); then
      return 0
    else
      echo "note: the JACK server lost a cycle in take $take of $(basename "$1"); taking it again" >&2
    fi
    sleep "${4:-1.5}"
  done
  [[ -s $1 ]] || fail "jack_rec recorded nothing in four takes: $(cat "$work/rec.log")"
}
record_keys() { record_take "$1" "$2" "$3"; }  # file seconds commands

# The program with arguments $@, in the folder program_folder names (the
# test's working folder when unset), its output in $work/out.log.
start_program() {
  settle_clients
  lock_client_opens
  (cd "${program_folder:-.}" && exec "$program" "$@") >>"$work/out.log" 2>&1 8>&- &
  app_pid=$!
  program_client_up
}
# A waiter in the background holds the lock until the program's client is up
# (its output port is there) or 5 s passed (a server that does not answer);
# the caller goes on at once.
program_client_up() {
  (port_came "$output_port" 5 || true) &
  unlock_client_opens
}

# The ids of the shown windows whose title (the UTF-8 one) is exactly $1, one a line.
windows_titled() { "$build_dir/find_window" "$1" 2>/dev/null || true; }

# The id of the shown window whose title is exactly $1 (waits up to $2 s).
wait_window() {
  local id="" i
  [[ -x $build_dir/find_window ]] || fail "find_window is not built"
  for ((i = 0; i < ${2:-20} * 20; i++)); do
    id=$(windows_titled "$1" | head -1)
    [[ -n $id ]] && break
    sleep 0.05
  done
  if [[ -z $id ]]; then
    local program_state="the program has ended"
    [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null && program_state="the program runs"
    fail "no window titled '$1' ($program_state; the windows shown: $(xwininfo -root -tree 2>/dev/null |
      grep -o '"[^"]*"' | sort -u | tr '\n' ' '))"
  fi
  echo "$id"
}

# Waits up to $1 seconds for the program to end; its exit code goes to
# exit_code (not echoed: a subshell could not wait for the program).
wait_exit() {
  local i
  for ((i = 0; i < ${1:-10} * 10; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  exit_code=0
  wait "$app_pid" || exit_code=$?
  app_pid=""
}

# Focuses the window, then types through XTEST like a keyboard would (a key
# sent to the window itself fails once the press has closed that window).
press_key() {  # window, key
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

# Screenshot of window $1 into $work/shot.png, and the offset of the client
# area (the menu bar sits above it) found from the waveform grid: the first red
# pixel of column 10 + 64 is client row 10.
snapshot() {
  import -window "$1" "$work/shot.png"
}

pixel() {  # x y -> RRGGBB of the last snapshot
  "$magick" "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6
}

# Window row of client row 0: the waveform grid's first red pixel in column 74
# (client x 10 + 64) lies at client row 10.
client_top() { grid_top || fail "waveform grid not found in the screenshot"; }
grid_top() {  # echoes the row, or returns 1 when the screenshot shows no grid (yet)
  local y
  for ((y = 0; y < 120; y++)); do
    [[ $(pixel 74 "$y") == FF0000 ]] && { echo $((y - 10)); return 0; }
  done
  return 1
}

# Where window $1's client area lies, from a fresh screenshot: top (the window
# row of client row 0), wx and wy (the window's screen position), and cx and
# cy (the client area's screen position).
locate_client() {  # the window's first paint may still be on its way: up to 5 s
  local i
  top=""
  for ((i = 0; i < 20; i++)); do
    snapshot "$1"
    top=$(grid_top) && break
    sleep 0.25
  done
  [[ -n $top ]] || fail "waveform grid not found in the screenshot"
  read -r wx wy < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  cx=$wx
  cy=$((wy + top))
}

expect_pixel() {  # x y RRGGBB what
  local got
  got=$(pixel "$1" "$2")
  [[ $got == "$3" ]] || fail "$4: pixel ($1, $2) is $got, expected $3"
}

# Width in pixels of the dark text in status field $2 (0, 1, ...: the
# 100-pixel fields along the bottom edge) of the window screenshot $1; 0 when
# empty. The bottom edge is the screenshot's own: a window read just after it
# appeared may not have its final height yet.
status_text_width() {  # screenshot field
  "$magick" "$1" -gravity SouthWest -crop "90x14+$((10 + 100 * $2))+4" +repage -colorspace Gray -threshold 50% \
    -negate -format '%[fx:mean>0 ? w : 0] %@' info: 2>/dev/null |
    awk '{ if ($1 == 0) print 0; else { split($2, g, /[x+]/); print g[1] } }'
}
# The gate field's (status field 1) in a fresh screenshot of window $1.
# "Off" is a wider text than "On".
gate_text_width() { snapshot "$1"; status_text_width "$work/shot.png" 1; }

# A click at client point ($1, $2) with button $3 (default 1); locate_client
# sets cx and cy.
click_client() { xdotool mousemove $((cx + $1)) $((cy + $2)) click "${3:-1}"; }

# The program started and its main window found: window, top, cx and cy set.
open_window() {
  start_program
  window=$(wait_window "Sonaquill Sound Synthsizer")
  sleep 0.5
  locate_client "$window"
}

# A triangle drawn (one point at the top of the centre column), rendered,
# picked up and stored in slot 1.
store_triangle_in_slot_1() {
  click_client $((10 + 128)) 10      # one point at the top of the centre column
  click_client 100 175               # "render"
  sleep 0.3
  click_client 110 60 3              # right-click on the cycle: pick up its harmonics
  sleep 0.2
  click_client $((10 + 43)) 225      # slot 1 stores them
}

# The canvas cleared, one sketch point at (x $1, y 0), rendered, picked up
# and stored in slot $2.
store_click_at() {  # canvas x of the single sketch point at y 0, then the slot
  click_client 170 175                      # "clear"
  click_client $((10 + $1)) 10              # one point at (x, 0)
  click_client 100 175                      # "render"
  sleep 0.3
  click_client 110 60 3                     # right-click: pick up the harmonics
  sleep 0.2
  click_client $((10 + 96 * ($2 - 1) + 43)) 225  # the slot
}

clipboard() { xclip -o -selection clipboard 2>/dev/null | tr '\r' '|'; }
# Waits up to 5 s for the clipboard to read $1 (carriage returns shown as "|").
expect_clipboard() {
  local got
  for _ in $(seq 50); do
    got=$(clipboard)
    [[ $got == "$1" ]] && return
    sleep 0.1
  done
  fail "$2: the clipboard reads '$got', expected '$1'"
}
# The render view's table: cycles every $1 pixels up to 126, $2 samples apart, last key $3.
render_table() {
  local l text=""
  for ((l = 0; l <= 126; l += $1)); do text+="$((l / $1 * $1 * $2));$3|"; done
  echo "$text"
}
