# SPDX-License-Identifier: GPL-3.0-or-later
# The LV2 instrument in a real DAW with no sound card and no JACK: Ardour 7's
# headless Lua tool on its Dummy backend makes a 48000 Hz session with a MIDI
# track playing the instrument's Organ preset and a region of 8 notes off the
# block grid (tests/release/ardour_session.lua), and renders it to a WAV file.
# Every note starts at its own frame (the first sample out of silence, as
# wav_analyse finds it, is the same few frames after each note's frame); the
# session saved, closed, reopened and rendered again gives the same samples,
# bit for bit. Its own HOME and XDG folders, and its temporary files, live in
# one folder that it removes.
# Called with the build folder.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v ardour7-lua >/dev/null || fail "ardour7-lua is not installed (Debian's ardour package)"
analyse=$build_dir/wav_analyse
[[ -x $analyse ]] || fail "wav_analyse is not built"
[[ -f $build_dir/sonaquill.lv2/sonaquill.so ]] || fail "the LV2 bundle is not built"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The bundle alone in a folder, as a host searches it.
mkdir "$work/lv2"
ln -s "$build_dir/sonaquill.lv2" "$work/lv2/sonaquill.lv2"
export LV2_PATH=$work/lv2

# An export of the samples as they are: 32-bit float, no dither, no
# normalising, no tags (Ardour's own WAV preset dithers to 16 bits).
format_id=4f6b2f36-5d0e-4c59-9a43-8f2f6f0c2d71
preset_id=9b8e1d52-7f3a-4e61-b0c4-2a6d5e9f8c13
cat >"$XDG_CONFIG_HOME/ardour7/export/sonaquill-test.format" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Sonaquill test float WAV" id="$format_id" analyse="0">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"/></Start>
      <End><Trim enabled="false"/><Add enabled="false"/></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
XML
cat >"$XDG_CONFIG_HOME/ardour7/export/sonaquill-test.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="Sonaquill test float WAV">
  <ExportFormat id="$format_id"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

# A render of the saved session into a folder of its own: the one WAV it made.
render_session() {  # export folder
  local log=$work/$1.log
  mkdir "$work/$1"
  timeout 120 ardour7-lua "$here/ardour_session.lua" render "$work/session" render "$work/$1" "$preset_id" \
    </dev/null >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "ardour7-lua did not render"; }
  grep -qx rendered "$work/$1.log" || fail "ardour7-lua rendered nothing"
  local files=("$work/$1"/*.wav)
  [[ ${#files[@]} == 1 && -f ${files[0]} ]] || fail "the render left ${#files[@]} WAV files: $(ls "$work/$1")"
  rendered=${files[0]}
}

# Under a heavy load (16 such tests at once on 13 cores) Ardour 7's tool now
# and then aborts while making the track's ports (a port name still taken) or
# hangs while making the session, about once in 40 runs; that alone, and only
# while making the session, is tried again in a new folder.
for attempt in 1 2 3; do
  rm -rf "$work/session"
  status=0
  timeout 60 ardour7-lua "$here/ardour_session.lua" create "$work/session" render </dev/null >"$work/create.log" 2>&1 ||
    status=$?
  ((status == 0)) && break
  if ((status == 124)); then
    reason="it did not end within 60 s"
  elif grep -q 'Port already exists' "$work/create.log"; then
    reason=$(grep -m1 'Port already exists' "$work/create.log")
  else
    reason=""
  fi
  [[ -n $reason ]] && ((attempt < 3)) ||
    { tail -n 30 "$work/create.log" >&2; fail "ardour7-lua did not make the session (exit status $status)"; }
  echo "Ardour 7 did not make the session ($reason): made again"
done
render_session first
first=$rendered
block=$(awk '$1 == "block" {print $2}' "$work/first.log")
mapfile -t frames < <(awk '$1 == "note" {print $2}' "$work/first.log")
((${#frames[@]} == 8)) || fail "the session's region has ${#frames[@]} notes, expected 8"

# Every note starts out of silence the same few frames after its own frame.
"$analyse" "$first" onsets >"$work/onsets.txt" || fail "wav_analyse cannot read the render"
mapfile -t onsets < <(awk '$1 == "onset" {print $2}' "$work/onsets.txt")
((${#onsets[@]} == ${#frames[@]})) ||
  fail "the render has ${#onsets[@]} notes out of silence at frames ${onsets[*]:-none}, expected ${#frames[@]} at ${frames[*]}"
min=-1 max=-1 phases=()
for i in "${!frames[@]}"; do
  delay=$((onsets[i] - frames[i]))
  ((min < 0 || delay < min)) && min=$delay
  ((delay > max)) && max=$delay
  phases+=($((frames[i] % block)))
done
echo "Ardour 7: 8 notes at frames ${frames[*]} (frames ${phases[*]} of their ${block}-frame blocks), first sound $min to $max frames after each"
((min >= 0 && max <= 4)) || fail "notes sounded $min to $max frames after their frames, not within 0 to 4"
((max == min)) || fail "notes started $min to $max frames after their frames: not each at its own frame"
# The Organ preset's first note (key 60) is heard at its pitch.
"$analyse" "$first" 0.05 0.2 2 >"$work/first_note.txt" || fail "wav_analyse cannot measure the first note"
f0=$(awk '$1 == "f0" {print $2}' "$work/first_note.txt")
awk -v f="$f0" 'BEGIN {exit !(f > 260.6 && f < 262.6)}' || fail "the first note (key 60, 261.63 Hz) sounds at $f0 Hz"

# The saved session, reopened in a new process, renders the same samples.
# A float WAV's PEAK chunk holds the time of writing: only the data chunk is compared.
sample_data() {  # WAV file: its data chunk's bytes on standard output
  local file=$1 at=12 id size end
  end=$(stat -c %s "$file")
  while ((at + 8 <= end)); do
    id=$(dd if="$file" bs=1 skip="$at" count=4 status=none)
    size=$(od -An -tu4 -j $((at + 4)) -N4 "$file" | tr -d ' ')
    if [[ $id == data ]]; then
      tail -c +$((at + 9)) "$file" | head -c "$size"
      return
    fi
    at=$((at + 8 + size + size % 2))
  done
  fail "$file has no data chunk"
}
render_session second
sample_data "$first" >"$work/first.data"
sample_data "$rendered" >"$work/second.data"
(($(stat -c %s "$work/first.data") == 4 * 2 * 5 * 48000)) || fail "the render holds $(stat -c %s "$work/first.data") bytes of samples, not 5 s of stereo floats"
cmp -s "$work/first.data" "$work/second.data" ||
  fail "the reopened session renders other samples: $(cmp "$work/first.data" "$work/second.data" | head -1)"
echo "Ardour 7: the session saved, closed, reopened and rendered again gives the same samples, bit for bit (5 s, 2 channels; f0 of the first note $f0 Hz)"
