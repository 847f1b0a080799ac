# SPDX-License-Identifier: GPL-3.0-or-later
# The audio server goes away while the program runs, with a note held on a
# MIDI input on the same server: the window goes on working without sound, and
# Escape, a SIGTERM or the close box still ends the program within 2 seconds
# with exit code 0. Each run gets a JACK server of its own, started
# and stopped here by process id, so the test run's shared server stays up.
e2e_jack=none  # a server of its own, taken away here
source "$(dirname "$0")/lib.bash" "$@"

lost_pid=""
sender=""
stop_sender() {
  if [[ -n $sender ]]; then
    exec 3>&- || true
    kill "$sender" 2>/dev/null || true
    wait "$sender" 2>/dev/null || true
    sender=""
  fi
}
stop_lost_server() {
  if [[ -n $lost_pid ]]; then
    kill "$lost_pid" 2>/dev/null || true
    wait "$lost_pid" 2>/dev/null || true
    lost_pid=""
  fi
  remove_jack_server_files "${JACK_DEFAULT_SERVER:-}"
}
# A program stuck in the audio library ignores SIGTERM: it gets SIGKILL here.
kill_stuck_program() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  fi
}
trap 'stop_sender; stop_lost_server; kill_stuck_program; finish' EXIT


start_lost_server() {
  jackd $jack_scheduling -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$work/jackd-lost.log" 2>&1 &
  lost_pid=$!
  wait_jack_server "$JACK_DEFAULT_SERVER" "$lost_pid" "$work/jackd-lost.log"
}

# Milliseconds since an arbitrary start.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the program on a fresh server, waits until its output port is there,
# then stops the server and checks that the window still answers: a press on
# the waveform canvas draws a blue dot ($1 moves the dot per run).
run_until_server_lost() {
  start_lost_server
  rm -f "$work/keys"
  mkfifo "$work/keys"
  "$build_dir/send_jack_note" --client e2e-lost-keyboard Sonaquill serve <"$work/keys" >"$work/sender.out" 2>"$work/sender.err" &
  sender=$!
  exec 3>"$work/keys"
  for _ in $(seq 100); do grep -q '^ready' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ready' "$work/sender.out" || fail "the JACK keyboard did not come up: $(cat "$work/sender.err")"
  start_program  # opens the keyboard's port as its MIDI input
  window=$(wait_window "Sonaquill Sound Synthsizer")
  echo "on 60 100" >&3
  for _ in $(seq 100); do grep -q '^ok' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ok' "$work/sender.out" || fail "the keyboard did not play: $(cat "$work/sender.err")"
  wait_output_port
  stop_lost_server
  stop_sender
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the server went away"
  snapshot "$window"
  local top wx wy
  top=$(client_top)
  read -r wx wy < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  xdotool mousemove $((wx + 10 + $1)) $((wy + top + 10 + 100)) click 1
  sleep 0.3
  snapshot "$window"
  expect_pixel $((10 + $1)) $((top + 10 + 100)) 0000FF "a dot drawn after the server went away"
}

# Runs $1 (the way of ending) and checks the exit within 2 s and its code.
expect_quick_exit() {
  local start elapsed
  start=$(now_ms)
  eval "$1"
  wait_exit 10
  elapsed=$(($(now_ms) - start))
  [[ $exit_code == 0 ]] || fail "$2: exit code $exit_code"
  ((elapsed <= 2000)) || fail "$2: the program took $elapsed ms to end"
  echo "audio server lost: $2 ended the program in $elapsed ms with exit code 0"
}

run_until_server_lost 40
expect_quick_exit 'press_key "$window" Escape' "Escape"

run_until_server_lost 80
expect_quick_exit 'kill -TERM "$app_pid"' "SIGTERM"

[[ -x $build_dir/close_window ]] || fail "close_window is not built"
run_until_server_lost 120
expect_quick_exit '"$build_dir/close_window" "$window"' "the close box"
