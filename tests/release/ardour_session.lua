-- SPDX-License-Identifier: GPL-3.0-or-later
-- The LV2 instrument in an Ardour 7 session, run by Ardour's headless Lua
-- tool (ardour7-lua) on its "None (Dummy)" audio backend: no sound card, no
-- JACK. tests/release/ardour_render.sh runs it once to create and twice to
-- render, each run a process of its own (Ardour 7's tool crashed here when
-- one process opened a session it had closed):
--
--   ardour7-lua ardour_session.lua create SESSION_DIR NAME
--     a new session at 48000 Hz with one MIDI track playing Sonaquill with its
--     "Organ" preset and one MIDI region of kNotes, saved.
--   ardour7-lua ardour_session.lua render SESSION_DIR NAME EXPORT_DIR PRESET_ID
--     the saved session opened, rendered to EXPORT_DIR with the export
--     preset PRESET_ID, saved and closed. It prints "block N" (the engine's
--     block size), "note FRAME KEY" for each note of the region as the
--     session reads it, and "rendered".
--
-- Ardour 7's Lua bindings can add notes to a MIDI region but cannot make one
-- (no MIDI source can be created), so the region is written as the session
-- file keeps one: a Standard MIDI File in the session's midifiles folder, a
-- <Source> naming it and a <Region> in the track's playlist, read by Ardour
-- when the session is opened.

local mode, session_dir, name, export_dir, preset_id = arg[1], arg[2], arg[3], arg[4], arg[5]
assert(name and (mode == "create" or preset_id),
  "usage: ardour_session.lua create SESSION_DIR NAME, or render SESSION_DIR NAME EXPORT_DIR PRESET_ID")

local kRate = 48000
local kTempo = 120                   -- quarters per minute, a new session's tempo
local kTicksPerQuarter = 1920        -- Ardour's own beat resolution, so the file's ticks are its ticks
local kNoteSamples = kRate // 4      -- each note held a quarter of a second
local kRenderSamples = 5 * kRate
-- The notes' frames, each off the block grid (and at a different place in
-- its block), on whole ticks: at 120 quarters a minute a tick is 12.5 frames,
-- so a frame that is a multiple of 25 is a whole number of ticks.
local kNotes = {
  { frame = 48025, key = 60 }, { frame = 72250, key = 64 }, { frame = 96525, key = 67 },
  { frame = 120775, key = 72 }, { frame = 145000, key = 57 }, { frame = 169025, key = 69 },
  { frame = 193050, key = 62 }, { frame = 217075, key = 65 },
}

local function ticks_at(frame)
  local ticks = frame * kTicksPerQuarter * kTempo // (60 * kRate)
  assert(ticks * 60 * kRate == frame * kTicksPerQuarter * kTempo, "frame " .. frame .. " is not on a whole tick")
  return ticks
end

local function read_file(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("a")
  file:close()
  return text
end

local function write_file(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end

-- A format 0 Standard MIDI File of kNotes on channel 1.
local function midi_file_text()
  local function variable_length(n)
    local bytes = string.char(n & 0x7f)
    n = n >> 7
    while n > 0 do
      bytes = string.char(0x80 | (n & 0x7f)) .. bytes
      n = n >> 7
    end
    return bytes
  end
  local events = {}
  for _, note in ipairs(kNotes) do
    events[#events + 1] = { ticks_at(note.frame), string.char(0x90, note.key, 100) }
    events[#events + 1] = { ticks_at(note.frame + kNoteSamples), string.char(0x80, note.key, 0) }
  end
  table.sort(events, function(a, b) return a[1] < b[1] end)
  local track, now = {}, 0
  for _, event in ipairs(events) do
    track[#track + 1] = variable_length(event[1] - now) .. event[2]
    now = event[1]
  end
  track[#track + 1] = "\0\xff\x2f\0"  -- end of track
  local body = table.concat(track)
  return "MThd" .. string.pack(">I4I2I2I2", 6, 0, 1, kTicksPerQuarter) .. "MTrk" .. string.pack(">I4", #body) .. body
end

-- The region of the whole file at the session's start, written into the
-- saved session: Ardour's positions in ticks ("b"), a length with its
-- position ("@b0"). New ids above the session's counter, which moves past them.
local function add_region_to_session_file()
  local interchange = session_dir .. "/interchange/" .. session_dir:match("([^/]+)/*$")
  write_file(interchange .. "/midifiles/notes.mid", midi_file_text())
  local path = session_dir .. "/" .. name .. ".ardour"
  local text = read_file(path)
  local counter = tonumber(text:match('<Session [^>]*id%-counter="(%d+)"'))
  local source_id, region_id = counter + 1, counter + 2
  local length = ticks_at(kRenderSamples)
  local source = string.format('<Source name="notes.mid" type="midi" flags="" id="%d" origin=""/>', source_id)
  local region = string.format('<Region name="notes" position="b0" start="b0" length="b%d@b0" type="midi"'
    .. ' whole-file="0" opaque="1" id="%d" source-0="%d" master-source-0="%d"/>', length, region_id, source_id, source_id)
  local replaced
  text, replaced = text:gsub('(<Session [^>]*id%-counter=")%d+', '%1' .. (counter + 3), 1)
  assert(replaced == 1, "no id counter in the session file")
  text, replaced = text:gsub("<Sources/>", "<Sources>" .. source .. "</Sources>", 1)
  assert(replaced == 1, "the new session has sources already")
  text, replaced = text:gsub('(<Playlist [^>]*type="midi"[^>]*)/>', '%1>' .. region .. '</Playlist>', 1)
  assert(replaced == 1, "no empty MIDI playlist in the session file")
  write_file(path, text)
end

-- The one element of an Ardour list.
local function only(list, what)
  local items = {}
  for item in list:iter() do items[#items + 1] = item end
  assert(#items == 1, "the session has " .. #items .. " " .. what .. ", not 1")
  return items[1]
end

local function create_session_with_instrument()
  assert(create_session(session_dir, name, kRate), "no new session in " .. session_dir)
  local tempo = Temporal.TempoMap.read():quarters_per_minute_at(Temporal.timepos_t(0))
  assert(tempo == kTempo, "a new session's tempo is " .. tempo)
  -- The track first, the instrument then: asked for both at once, Ardour 7
  -- aborted in about one run in three on a busy machine ("Port already
  -- exists"), this way far more seldom (ardour_render.sh makes it again then).
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Sonaquill",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  assert(tracks:size() == 1, "no MIDI track")
  local track = tracks:front()
  local instrument = ARDOUR.LuaAPI.new_plugin(Session, "urn:sonaquill:instrument", ARDOUR.PluginType.LV2, "Organ")
  assert(not instrument:isnil(), "Ardour finds no urn:sonaquill:instrument in LV2_PATH")
  assert(track:add_processor_by_index(instrument, 0, nil, true) == 0, "the track does not take the instrument")
  local preset = track:nth_plugin(0):to_insert():plugin(0):last_preset()
  assert(preset.valid and preset.label == "Organ", "the instrument's preset is not Organ")
  -- Ardour connects a new track to the master bus on a thread of its own, which
  -- on a busy machine comes after the save: the track is connected here.
  local output, master = track:output(), Session:master_out():input()
  for channel = 0, 1 do
    assert(output:connect(output:audio(channel), master:audio(channel):name(), nil) == 0,
      "the track's output " .. channel .. " does not connect to the master bus")
  end
  assert(Session:save_state("", false, false, false, false, false) == 0, "the new session is not saved")
  close_session()
end

-- The region's notes as the session reads them, each at the frame planned
-- (the region lies at the session's start, so its beats are the session's).
local function print_notes()
  local track = only(Session:get_tracks(), "tracks"):to_track()
  local region = only(track:playlist():region_list(), "regions in the track's playlist"):to_midiregion()
  assert(not region:isnil(), "the track's region is no MIDI region")
  local tempo_map = Temporal.TempoMap.read()
  local count = 0
  for note in ARDOUR.LuaAPI.note_list(region:model()):iter() do
    count = count + 1
    local frame = tempo_map:sample_at_beats(note:time())
    assert(kNotes[count] and frame == kNotes[count].frame and note:note() == kNotes[count].key,
      "note " .. count .. " is " .. note:note() .. " at frame " .. frame)
    print("note " .. frame .. " " .. note:note())
  end
  assert(count == #kNotes, "the region has " .. count .. " notes, not " .. #kNotes)
end

local function render()
  local output, master = only(Session:get_tracks(), "tracks"):output(), Session:master_out():input()
  for channel = 0, 1 do
    assert(output:audio(channel):connected_to(master:audio(channel):name()),
      "the track's output " .. channel .. " is not connected to the master bus")
  end
  local export = Session:simple_export()
  assert(export:set_preset(preset_id), "no export preset " .. preset_id)
  export:set_folder(export_dir)
  export:set_name(name)
  export:set_range(0, kRenderSamples)
  assert(export:check_outputs(), "the master bus has no output to render")
  assert(export:run_export(), "the export failed")
  print("rendered")
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
if mode == "create" then
  create_session_with_instrument()
  add_region_to_session_file()
elseif mode == "render" then
  assert(load_session(session_dir, name), "the session in " .. session_dir .. " does not open")
  print("block " .. Session:get_block_size())
  for _, note in ipairs(kNotes) do
    assert(note.frame % Session:get_block_size() ~= 0, "frame " .. note.frame .. " lies on the block grid")
  end
  print_notes()
  render()
  assert(Session:save_state("", false, false, false, false, false) == 0, "the rendered session is not saved")
  close_session()
else
  error("unknown mode " .. tostring(mode))
end
