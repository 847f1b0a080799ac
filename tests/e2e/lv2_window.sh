# SPDX-License-Identifier: GPL-3.0-or-later
# The LV2 instrument's own window in real hosts: jalv.gtk3 (a GTK 3 host)
# and jalv.qt5 (a Qt 5 host) each run the plugin on a private JACK server at
# 48000 Hz and show our window inside their own.
# A person draws in it as in the program's window: a note from a JACK
# keyboard is silent while no slot is stored; once the triangle (one click at
# (128, 0), rendered, picked up) is stored in slot 1, the same note sounds
# from the plugin's JACK port at 440 Hz with the triangle's harmonics (no
# even ones, the third at 1/9 of the first). A second slot stored and point 2
# dragged on the timeline reach the instance too: the render view's table
# is the program's for the same steps.
# jalv.gtk3 plays a second time beside another Qt plugin's application
# object, made before the host starts (tests/foreign_qt_application.cpp,
# preloaded) and with Qt's GLib dispatcher off: only our window's idle calls
# run Qt's events, and the window must still draw and take the clicks.
e2e_jack=48000
source "$(dirname "$0")/lib.bash" "$@"

hosts=(jalv.gtk3 jalv.qt5)
for host in "${hosts[@]}"; do command -v "$host" >/dev/null || fail "$host is not installed"; done
[[ -f $build_dir/sonaquill.lv2/sonaquill_ui.so ]] || fail "the LV2 window is not built"
[[ -x $analyse ]] || fail "wav_analyse is not built"
foreign_application=$build_dir/foreign_qt_application.so
[[ -f $foreign_application ]] || fail "foreign_qt_application is not built"

mkdir "$work/lv2"
ln -s "$build_dir/sonaquill.lv2" "$work/lv2/sonaquill.lv2"
# A note from the keyboard recorded from the plugin's port into $work/$1.wav.
record_note() { record_keys "$work/$1.wav" 2 "on 69 100 sleep 1200 off 69"; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
ratio() { awk -v k="h$1" '$1 == "h1" {a = $2} $1 == k {b = $2} END {print b / a}' "$2"; }

# One host: the keyboard, the host with our window, a silent note, the
# triangle stored and heard, then the second slot and the render view.
play_in_host() {  # host [environment for the host, as VAR=value ...]
  local host=$1 client options=() environment=("${@:2}")
  # jalv.qt5 takes no options: its JACK client is named after the plugin.
  case $host in
    jalv.qt5) client=Sonaquill ;;
    *) client=sonaquill_${host#jalv.} options=(-n "$client") ;;
  esac
  output_port="$client:out"

  # The keyboard first: its port is there to connect to once jalv's input appears.
  rm -f "$work/keys"
  mkfifo "$work/keys"
  "$build_dir/send_jack_note" --client e2e-lv2win-keyboard "$client:midi_in" serve <"$work/keys" \
    >"$work/sender.out" 2>"$work/sender.err" &
  sender=$!
  exec 3>"$work/keys"
  for _ in $(seq 100); do grep -q '^ready' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ready' "$work/sender.out" || fail "the JACK keyboard did not come up: $(cat "$work/sender.err")"

  settle_clients
  lock_client_opens  # jalv.qt5's client is "Sonaquill", as the program's
  env LV2_PATH="$work/lv2" "${environment[@]}" "$host" "${options[@]}" urn:sonaquill:instrument >"$work/out.log" 2>&1 8>&- &
  app_pid=$!
  port_came "$output_port" 20 || true
  unlock_client_opens
  wait_output_port 20
  window=$(wait_window "Sonaquill Sound Synthsizer")
  sleep 0.5
  locate_client "$window"

  record_note silent
  if "$analyse" "$work/silent.wav" 0.1 0.5 4 >"$work/silent.txt" 2>&1; then
    fail "a note sounded before any slot was stored: $(tr '\n' ' ' <"$work/silent.txt")"
  fi

  store_click_at 128 1
  sleep 0.5  # the host's next idle call hands the instrument to the instance
  for take in 1 2 3; do
    record_note triangle
    "$analyse" "$work/triangle.wav" 0.2 0.5 4 >"$work/triangle.txt" || fail "no note after slot 1 was stored in the window"
    f0=$(value f0 "$work/triangle.txt")
    # A busy machine without real-time scheduling can drop a cycle of the recording: again.
    awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' && break
    echo "note: take $take sounds at $f0 Hz" >&2
  done
  awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || fail "note 69 sounds at $f0 Hz, expected 440"
  h2=$(ratio 2 "$work/triangle.txt") h3=$(ratio 3 "$work/triangle.txt")
  awk -v r="$h2" 'BEGIN {exit !(r < 0.01)}' || fail "the stored triangle sounds with h2/h1 $h2, expected none"
  awk -v r="$h3" 'BEGIN {d = r - 1 / 9; if (d < 0) d = -d; exit !(d < 0.01)}' ||
    fail "the stored triangle sounds with h3/h1 $h3, expected 1/9"
  echo "LV2 window in $host${environment:+ (${environment[*]##*/})}: the triangle stored in slot 1 plays at $f0 Hz, h2/h1 $h2, h3/h1 $h3"

  # The second slot and the render view, as in the program's window.
  store_click_at 64 2
  expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 in the plugin's window in $host"
  kill -0 "$app_pid" 2>/dev/null || fail "$host ended"
  echo "quit" >&3
  stop_keyboard
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

for host in "${hosts[@]}"; do play_in_host "$host"; done
play_in_host jalv.gtk3 QT_NO_GLIB=1 LD_PRELOAD="$foreign_application"
