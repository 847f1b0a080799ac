# SPDX-License-Identifier: GPL-3.0-or-later
# The LV2 instrument in a real host: jalv runs it as a JACK client on a
# private JACK server at 48000 Hz, with an example instrument as the state it
# loads (as a host restores a project). jack_note_timing sends 20 notes, each
# at a random frame of its cycle, and keeps what the plugin's output port
# plays: every note starts at the same distance from its note-on (spread 0
# frames), within 16 frames, and a retrigger keeps the fade-out of the old
# note (1088 frames at 48000 Hz) before the new one starts, also with spread 0.
e2e_jack=48000
source "$(dirname "$0")/lib.bash" "$@"

command -v jalv >/dev/null || fail "jalv is not installed"
timing="$build_dir/jack_note_timing"
[[ -x $timing ]] || fail "jack_note_timing is not built"
[[ -f $build_dir/sonaquill.lv2/sonaquill.so ]] || fail "the LV2 bundle is not built"

# The bundle alone in a folder, as a host searches it.
mkdir "$work/lv2"
ln -s "$build_dir/sonaquill.lv2" "$work/lv2/sonaquill.lv2"
# A saved state as a host keeps it: the instrument file as the state's one property.
mkdir "$work/state"
document=$(sed 's/\\/\\\\/g; s/"/\\"/g' "$(dirname "$0")/../../examples/organ.sonaquill")
cat >"$work/state/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <urn:sonaquill:instrument> ; rdfs:seeAlso <state.ttl> .
TTL
cat >"$work/state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ;
  lv2:appliesTo <urn:sonaquill:instrument> ;
  state:state [ <urn:sonaquill:instrument#document> """$document""" ] .
TTL

# jalv's console reads commands until its input ends: a pipe held open.
mkfifo "$work/jalv.in"
LV2_PATH="$work/lv2" jalv -l "$work/state" -n sonaquill_jalv -c release=201 urn:sonaquill:instrument \
  <"$work/jalv.in" >"$work/out.log" 2>&1 &
app_pid=$!
exec 5>"$work/jalv.in"
wait_port sonaquill_jalv:out
wait_port sonaquill_jalv:midi_in

timer_out="$work/timing.out"
# Its clients' names are those of the program's timing test too: opened under
# the lock, which is let go once they are up (or after 10 s).
mkfifo "$work/go"
lock_client_opens
"$timing" --timeout 60 'sonaquill_jalv:midi_in' sonaquill_jalv:out 20 <"$work/go" >"$timer_out" 2>"$work/timing.err" 8>&- &
timer=$!
trap '[[ -z $timer ]] || kill "$timer" 2>/dev/null || true; finish' EXIT
exec 4>"$work/go"
for _ in $(seq 200); do grep -q '^ready' "$timer_out" && break; sleep 0.05; done
unlock_client_opens
settle_clients
echo go >&4
wait "$timer" || fail "jack_note_timing failed: $(cat "$work/timing.err")"
timer=""
exec 4>&-
kill -0 "$app_pid" 2>/dev/null || fail "jalv ended while the notes played"

period=$(awk '$1 == "period" {print $2}' "$timer_out")
voided=$(awk '$1 == "voided" {print $2}' "$timer_out")
figures() { awk -v k="$1" '$1 == k {n++; if (n == 1 || $2 < a) a = $2; if ($2 > b) b = $2} END {print n + 0, a + 0, b + 0}' "$timer_out"; }
read -r n min max < <(figures silence)
((n == 20)) || fail "$n notes from silence measured, expected 20"
echo "LV2 in jalv: from silence, first sound $min to $max frames after the note-on (spread $((max - min)), period $period, $voided notes played again)"
((max == min)) || fail "notes started $min to $max frames after their note-ons: not at their own frames"
((max <= 16)) || fail "a note sounded $max frames after its note-on, more than 16"
read -r n rmin rmax < <(figures retrigger)
((n == 20)) || fail "$n retriggers measured, expected 20"
echo "LV2 in jalv: retrigger, first sound of the new note $rmin to $rmax frames after the note-on (spread $((rmax - rmin)), the fade-out 1088)"
((rmin >= 1088)) || fail "a retrigger sounded after $rmin frames: the fade-out of the old note was cut short"
((rmax == rmin)) || fail "retriggers started $rmin to $rmax frames after their note-ons: not at their own frames"
exec 5>&-
