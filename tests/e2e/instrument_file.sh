# SPDX-License-Identifier: GPL-3.0-or-later
# Keeping a sound, as a person does it: two slots stored and a timeline point
# moved with the mouse, a note played from a JACK keyboard and recorded (until
# two takes agree: a busy machine can disturb one), then Ctrl+S and a typed
# name in the file dialog. The program started again with
# that file on its command line shows the same render view table (the
# clipboard), the same slots and timeline (a screenshot), and plays the same
# note (pitch and harmonics of a recording). A change, a SIGKILL, a new start
# and File > Reopen Last Session bring the change back. A corrupt file chosen
# with Ctrl+O gives a message box and leaves the window as it was.
#
# The last session goes to a folder of this test (XDG_STATE_HOME); the file
# dialogs start in the program's working folder, a folder of this test too.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
export XDG_STATE_HOME="$work/state"
session_file="$XDG_STATE_HOME/sonaquill/last-session.sonaquill"
caption="Sonaquill Sound Synthsizer"
saved_caption="tune.sonaquill – $caption"

start_keyboard e2e-file-keyboard

# The program in $work, so that its file dialogs open there.
program_folder=$work
# Waits up to 5 s for the clipboard to read something other than $1; echoes it.
changed_clipboard() {
  local got
  for _ in $(seq 50); do
    got=$(clipboard)
    [[ -n $got && $got != "$1" ]] && { echo "$got"; return; }
    sleep 0.1
  done
  fail "$2: the clipboard still reads '$got'"
}
drag_client() {  # press at client ($1, $2), move in small steps to ($3, $4), release
  local i steps=12
  xdotool mousemove $((cx + $1)) $((cy + $2)) mousedown 1
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove $((cx + $1 + ($3 - $1) * i / steps)) $((cy + $2 + ($4 - $2) * i / steps))
    sleep 0.03
  done
  sleep 0.1
  xdotool mouseup 1
}
# The slot pictures and the timeline (client x 10..769, y 200..289) of a fresh screenshot, into $1.
slots_and_timeline() {
  snapshot "$window"
  "$magick" "$work/shot.png" -crop "760x90+10+$((top + 200))" +repage "$1"
}
same_picture() {  # a.png b.png what
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [[ $differing == 0 ]] || fail "$3: $differing pixels differ"
}
# Note 69 from the JACK keyboard, held 1.7 s, recorded for 3 s into $1 (the
# key goes down once the recorder is connected: the output also plays into
# the playback ports, so the recorder is looked for by name). Returns 1 when
# the take is no use: the recorder lost samples (an overrun on a busy
# machine) or the recording holds no note.
record_note() {
  local status=0
  wait_output_port
  start_recorder "$1" 3
  local lost
  lost=$(lost_cycles)
  echo "on 69 100" >&3
  sleep 1.7
  echo "off 69" >&3
  wait "$recorder" || status=$?
  recorder=""
  grep -qi overrun "$work/rec.log" && { take_problem="the recorder lost samples"; return 1; }
  (($(lost_cycles) == lost)) || { take_problem="the JACK server lost a cycle"; return 1; }
  ((status == 0)) || fail "jack_rec failed: $(cat "$work/rec.log")"
  "$analyse" "$1" 1.05 0.5 8 >/dev/null 2>&1 || { take_problem="no whole note in the recording"; return 1; }
}
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
close() {  # a b absolute relative
  awk -v a="$1" -v b="$2" -v e="$3" -v r="$4" 'BEGIN {d = a - b; if (d < 0) d = -d; exit !(d <= e + r * (a < 0 ? -a : a))}'
}
# Take $2 against take $1, early (0.1 s from the onset: between the two keys,
# the morph under way) and late (1.05 s: past the last key, at the sustain
# level): the same pitch and harmonics. The difference goes to take_problem.
same_note() {  # reference take
  local start k a b
  for start in 0.1 1.05; do
    "$analyse" "$1" "$start" 0.5 8 >"$work/reference-$start.txt" &&
      "$analyse" "$2" "$start" 0.5 8 >"$work/take-$start.txt" || { take_problem="no note from $start s"; return 1; }
    for k in f0 h1 h2 h3 h4 h5 h6 h7 h8; do
      a=$(value "$k" "$work/reference-$start.txt")
      b=$(value "$k" "$work/take-$start.txt")
      close "$a" "$b" 0.002 0.01 || { take_problem="$k from $start s: $a, then $b"; return 1; }
    done
  done
}
# Takes of the note into $2 until one matches take $1 (up to $3 takes); with
# $1 empty, until two takes in a row match, the second becoming $2. A busy
# machine can disturb a take (a cycle the program misses holds its morph
# back), so one take alone is no reference. takes counts every take.
takes=0
take_note() {  # reference file most
  local take reference=$1
  for ((take = 1; take <= $3; take++)); do
    ((take == 1)) || sleep 0.5  # the rest of the last take's release (1.5 s, 1.2 s of it recorded)
    takes=$((takes + 1))
    take_problem=""
    if record_note "$work/take.wav"; then
      if [[ -n $reference ]] && same_note "$reference" "$work/take.wav"; then
        cp "$work/take.wav" "$2"
        return 0
      fi
      if [[ -z $1 ]]; then
        cp "$work/take.wav" "$work/previous.wav"
        reference="$work/previous.wav"
      fi
    fi
    [[ -z $take_problem ]] || echo "note: take $take for $(basename "$2") is no use: $take_problem" >&2
  done
  return 1
}
# The id of the window titled $1 other than $2, waiting up to 10 s.
wait_other_window() {
  local id
  for _ in $(seq 100); do
    id=$(windows_titled "$1" | grep -vx "$2" | head -1) || true
    [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no second window titled '$1'"
}
wait_no_window() {  # id
  for _ in $(seq 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  fail "window $1 is still open"
}
# Types text $2 into the file dialog titled $1 and accepts it.
answer_dialog() {
  local dialog
  dialog=$(wait_window "$1" 10)
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  sleep 0.2
  xdotool type --delay 20 "$2"
  xdotool key Return
  echo "$dialog"
}

# --- Two slots and a moved point, a note, saved with Ctrl+S ----------------------
start_program
window=$(wait_window "$caption")
sleep 0.5
locate_client "$window"
store_click_at 128 1
store_click_at 64 2
expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 at the start positions"
drag_client $((10 + 52)) 275 $((10 + 72)) 275
table=$(render_table 9 2514 31680)
expect_clipboard "$table" "point 2 dragged to x 72"
slots_and_timeline "$work/saved.png"
take_note "" "$work/saved.wav" 4 || fail "no two takes of the note in four matched: too busy a machine ($take_problem)"

press_key "$window" ctrl+s
dialog=$(answer_dialog "Save As" tune)
wait_no_window "$dialog"
wait_window "$saved_caption" 5 >/dev/null
[[ -s $work/tune.sonaquill ]] || fail "Save As wrote no $work/tune.sonaquill"
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after the save"

# --- The file on the command line: the same table, pictures and note --------------
start_program "$work/tune.sonaquill"
window=$(wait_window "$saved_caption")
expect_clipboard "$table" "the render view of the opened file"
locate_client "$window"
slots_and_timeline "$work/opened.png"
same_picture "$work/saved.png" "$work/opened.png" "slots and timeline of the opened file"
take_note "$work/saved.wav" "$work/opened.wav" 3 ||
  fail "no take of three after opening the file matched the note as saved ($take_problem)"
"$analyse" "$work/opened.wav" 1.05 0.5 8 >"$work/opened-1.05.txt" || fail "no note after opening the file"
f0=$(value f0 "$work/opened-1.05.txt")
awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || fail "note 69 sounds at $f0 Hz, expected 440"
h2=$(value h2 "$work/opened-1.05.txt")
awk -v a="$h2" 'BEGIN {exit !(a > 0.01)}' || fail "no second harmonic of slot 2 past the last key: $h2"

# --- A change, then SIGKILL; Reopen Last Session brings the change back ----------
drag_client $((10 + 72)) 275 $((10 + 92)) 275
changed=$(changed_clipboard "$table" "point 2 dragged on to x 92")
# Written within a second of the change (the last write was seconds ago: at once).
session_timeline() { tr -d ' \n' <"$session_file" 2>/dev/null | grep -o '"timeline":\[[^]]*\]'; }
for _ in $(seq 50); do [[ $(session_timeline) =~ ^\"timeline\":\[0(\.0)?,92(\.0)?, ]] && break; sleep 0.1; done
[[ $(session_timeline) =~ ^\"timeline\":\[0(\.0)?,92(\.0)?, ]] ||
  fail "the last session does not hold the moved point: '$(session_timeline)'"
slots_and_timeline "$work/changed.png"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

start_program
window=$(wait_window "$caption")
sleep 0.5
locate_client "$window"
[[ $(clipboard) != "$changed" ]] || fail "a new start shows the change before it is reopened"
click_client 15 $((-top / 2))  # "File" in the menu bar above the client area
# The menu shows as a window of its own, of the program's class.
menu_open() { xdotool search --onlyvisible --classname '^sonaquill$' 2>/dev/null | grep -qvx "$window"; }
for _ in $(seq 50); do menu_open && break; sleep 0.1; done
menu_open || fail "the File menu did not open"
for _ in 1 2 3 4 5; do xdotool key Down; done  # New, Open, Save, Save As, Reopen Last Session
xdotool key Return
expect_clipboard "$changed" "the reopened last session"
slots_and_timeline "$work/reopened.png"
same_picture "$work/changed.png" "$work/reopened.png" "slots and timeline of the reopened last session"
# No file named, and the "*" of what no file holds.
[[ -n $(windows_titled "*$caption") ]] || fail "the caption names a file after Reopen Last Session"

# --- A corrupt file: a message box, the window as before --------------------------
head -c 900 "$work/tune.sonaquill" >"$work/broken.sonaquill"
press_key "$window" ctrl+o
dialog=$(answer_dialog "Open" broken.sonaquill)
box=$(wait_other_window "Open" "$dialog")
wait_no_window "$dialog"
sleep 0.3
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_no_window "$box"
expect_clipboard "$changed" "the render view after the corrupt file"
slots_and_timeline "$work/after-corrupt.png"
same_picture "$work/changed.png" "$work/after-corrupt.png" "slots and timeline after the corrupt file"
[[ -n $(windows_titled "*$caption") ]] || fail "the caption changed after the corrupt file"

# --- A change, then SIGHUP (a closed terminal): exit code 0, the change kept ------
drag_client $((10 + 92)) 275 $((10 + 80)) 275
changed_clipboard "$changed" "point 2 dragged back to x 80" >/dev/null
kill -HUP "$app_pid"
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after SIGHUP"
[[ $(session_timeline) =~ ^\"timeline\":\[0(\.0)?,80(\.0)?, ]] ||
  fail "the last session does not hold the change made before SIGHUP: '$(session_timeline)'"
echo "instrument file: saved, opened from the command line with the same table, pictures and note" \
  "($f0 Hz, h2 $h2; $takes takes of the note); the killed session reopened; the corrupt file refused;" \
  "the change before SIGHUP kept"
