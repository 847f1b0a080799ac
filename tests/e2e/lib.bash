# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the end-to-end tests: the real program in a real window under
# the X server and JACK server that the test script provides (DISPLAY and
# JACK_DEFAULT_SERVER), driven with xdotool and read from screenshots.
# Each test is called with the program's path and the build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private_jack.bash"

program=$1
build_dir=$2
work=$(mktemp -d)
# The test's own last session: programs running at once on one folder keep one (the first's).
export XDG_STATE_HOME=$work/state
app_pid=""
recorder=""  # a jack_rec running in the background, stopped by finish
analyse="$build_dir/wav_analyse"
magick=convert-im6.q16  # ImageMagick's own binary; a plain "convert" may be something else

finish() {
  [[ -n $recorder ]] && { kill "$recorder" 2>/dev/null || true; }
  stop_keyboard
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_private_server
  rm -rf "$work"
}

# A JACK server of the test's own, named $1, at $2 frames a second, which
# JACK_DEFAULT_SERVER then names; stop_private_server stops it by process id
# and removes its files (finish does too). The run's shared server stays up.
private_server=""
private_server_pid=""
start_private_server() {  # name rate
  private_server=$1
  export JACK_DEFAULT_SERVER=$1 JACK_NO_START_SERVER=1
  jackd --no-realtime -n "$1" -d dummy -r "$2" -p 256 >"$work/jackd-$1.log" 2>&1 &
  private_server_pid=$!
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return; sleep 0.05; done
  fail "the private JACK server at $2 Hz did not start: $(cat "$work/jackd-$1.log")"
}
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
  for _ in $(seq 100); do grep -q '^ready' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ready' "$work/sender.out" || fail "the JACK keyboard did not come up: $(cat "$work/sender.err")"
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
wait_output_port() {  # seconds (default 10)
  local i
  for ((i = 0; i < ${1:-10} * 10; i++)); do
    jack_lsp 2>/dev/null | grep -qx "$output_port" && return
    sleep 0.1
  done
  fail "the program's output port $output_port never appeared; the server lists: $(jack_lsp 2>/dev/null | tr '\n' ' ')"
}

# Records the output port ($output_port) for $2 seconds into $1 while the
# keyboard plays the commands $3, sent 0.3 s into the recording.
record_keys() {  # file seconds commands
  jack_rec -f "$1" -d "$2" -b 32 "$output_port" >"$work/rec.log" 2>&1 &
  recorder=$!
  sleep 0.3
  echo "$3" >&3
  wait "$recorder" || fail "jack_rec failed: $(cat "$work/rec.log")"
  recorder=""
}

start_program() {
  "$program" >"$work/out.log" 2>&1 &
  app_pid=$!
}

# The id of the top-level window whose title is exactly $1 (waits up to $2 s).
wait_window() {
  local id
  id=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
  [[ -n $id ]] || fail "no window titled '$1'"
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
client_top() {
  local y
  for ((y = 0; y < 120; y++)); do
    [[ $(pixel 74 "$y") == FF0000 ]] && { echo $((y - 10)); return; }
  done
  fail "waveform grid not found in the screenshot"
}

# Where window $1's client area lies, from a fresh screenshot: top (the window
# row of client row 0), wx and wy (the window's screen position), and cx and
# cy (the client area's screen position).
locate_client() {
  snapshot "$1"
  top=$(client_top)
  read -r wx wy < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  cx=$wx
  cy=$((wy + top))
}

expect_pixel() {  # x y RRGGBB what
  local got
  got=$(pixel "$1" "$2")
  [[ $got == "$3" ]] || fail "$4: pixel ($1, $2) is $got, expected $3"
}

# Width in pixels of the dark text in the gate field (status field 1, the
# second 100-pixel field at the bottom edge of window $1, $2 pixels high); 0
# when empty. "Off" is a wider text than "On".
gate_text_width() {  # window height
  snapshot "$1"
  "$magick" "$work/shot.png" -crop "90x14+110+$(($2 - 18))" +repage -colorspace Gray -threshold 50% \
    -negate -format '%[fx:mean>0 ? w : 0] %@' info: 2>/dev/null |
    awk '{ if ($1 == 0) print 0; else { split($2, g, /[x+]/); print g[1] } }'
}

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
