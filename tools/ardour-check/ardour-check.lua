-- ardour-check.lua MODE ...  (run by ardour-check.sh through ardour7-lua)
--   build DIR NAME RATE SECONDS [FORM] : new session, MIDI track playing Q7r (FORM vst, the default, or lv2),
--                                        empty MIDI region of SECONDS
--   play DIR NAME [FORM] : reload, save again, roll and switch Q7r programs (presets) from Lua (the LV2
--                          form has none: it only rolls)
--   params DIR NAME : every parameter's range as Ardour describes it, and what the plug-in receives when
--                     Ardour sets it to the middle of that range (nothing is saved)
--   midiout DIR NAME : the MIDI that reaches the track before and after Q7r while the session plays
--                      (counted by the "Q7r MIDI Log" processor; nothing is saved)
io.stdout:setvbuf("no")
local mode = table.remove(arg, 1)
if mode == "build" then
local dir, name, rate, seconds, form = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5] or "vst"
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local s = create_session(dir, name, rate)
assert(s, "create_session failed")
-- tempo: 120 bpm, 132 bpm from beat 16 (the demo file's tempo map)
local tm = Temporal.TempoMap.fetch_writable()
tm:set_tempo(Temporal.Tempo(120, 120, 4), Temporal.timepos_t(0))
tm:set_tempo(Temporal.Tempo(132, 132, 4), Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * 16))
Temporal.TempoMap.update(tm)
local pi = ARDOUR.LuaAPI.new_plugin_info("Vels' Q7r", form == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.LXVST)
assert(not pi:isnil(), "Q7r not found by the plugin manager")
local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, pi, nil, nil, 1, "Q7r", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tl:size() == 1, "new_midi_track failed")
local t = tl:front()
-- the track's outputs go to the master bus (Ardour connects them from a thread of its own, which
-- has not always run before the session is saved)
ARDOUR.LuaAPI.usleep(500000)
for c = 0, 1 do
  local port = t:output():audio(c)
  if not port:isnil() and not port:connected() then port:connect("Master/audio_in " .. (c + 1)) end
  print("output " .. (c + 1) .. " connected:", not port:isnil() and port:connected())
end
local inst = t:the_instrument():to_insert()
print("instrument:", inst:name(), "params:", inst:plugin(0):parameter_count(), "unique id:", inst:plugin(0):unique_id())
-- the parameter names and ranges as Ardour describes them (from the plug-in's parameter properties)
local plug = inst:plugin(0)
local names, distinct = {}, 0
for i = 0, plug:parameter_count() - 1 do
  local _, t = plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
  local d = t[2]
  if not names[d.label] then names[d.label] = true; distinct = distinct + 1 end
  if i == 13 or i == 14 or i == 15 or i == 17 or i == 27 or i == 63 or i == 71 or i == 83 or i == 107 then
    print(string.format("param %3d: \"%s\" %g..%g integer %s toggled %s", i, d.label, d.lower, d.upper,
      tostring(d.integer_step), tostring(d.toggled)))
  end
end
print("parameter names:", plug:parameter_count(), "distinct:", distinct)
-- an empty MIDI region of the wanted length (bounce of the empty track), placed at 0
local len = math.floor(seconds * rate + 0.5)
local r = t:bounce_range(0, len, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "demo", "")
assert(not r:isnil(), "bounce failed")
t:playlist():add_region(r, Temporal.timepos_t(0), 1, false)
print("region:", r:name(), r:position():str(), r:length():str())
local loc = Session:locations():session_range_location()
print("session range:", loc and not loc:isnil() and (loc:start():str() .. " - " .. loc:_end():str()) or "none")
Session:save_state("", false, false, false, false, false)
close_session()
print("BUILD OK")
elseif mode == "play" then
local dir, name, form = arg[1], arg[2], arg[3] or "vst"
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
local s = load_session(dir, name)
assert(s, "load_session failed")
local t = Session:route_by_name("Q7r"):to_track():to_midi_track()
local ins = t:the_instrument():to_insert()
local p = ins:plugin(0)
print("reloaded:", p:name(), "params", p:parameter_count(), "rate", Session:nominal_sample_rate())
Session:save_state("", false, false, false, false, false)
print("SAVED")
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
print("rolling:", Session:transport_rolling())
local programs = form == "lv2" and {} or { "IC-1 Koto Lake", "IA-2 Concert", "IB-1 Fingered", "IA-1 Velvet Pad" }
if form == "lv2" then
  ARDOUR.LuaAPI.usleep(1600000)
  print(string.format("  rolling %s, transport sample %d", tostring(Session:transport_rolling()), Session:transport_sample()))
end
for _, uri_label in ipairs(programs) do
  local pr = p:preset_by_label(uri_label)
  local ok = pr and p:load_preset(pr)
  print("preset", uri_label, pr and pr.uri, "loaded", ok)
  ARDOUR.LuaAPI.usleep(400000)
  print(string.format("  rolling %s, transport sample %d", tostring(Session:transport_rolling()), Session:transport_sample()))
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
print("xruns:", Session:get_xrun_count())
close_session()
print("PLAY OK")
elseif mode == "params" then
local dir, name = arg[1], arg[2]
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
assert(load_session(dir, name), "load_session failed")
local ins = Session:route_by_name("Q7r"):to_track():to_midi_track():the_instrument():to_insert()
local plug = ins:plugin(0)
local outside, refused, toggles = 0, 0, 0
for i = 0, plug:parameter_count() - 1 do
  local _, t = plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
  local d = t[2]
  if d.lower ~= 0 or d.upper ~= 1 then
    outside = outside + 1
    print(string.format("RANGE param %3d \"%s\": %g..%g", i, d.label, d.lower, d.upper))
  end
  if d.toggled then toggles = toggles + 1 end
  -- the middle of Ardour's range, set as its sliders and automation set it
  local middle = (d.lower + d.upper) / 2
  if not ARDOUR.LuaAPI.set_processor_param(ins, i, middle) then
    refused = refused + 1
    print(string.format("REFUSED param %3d \"%s\": %g", i, d.label, middle))
  end
  -- what the plug-in must hold now, within one of Ardour's steps; a switch has one step, and Ardour
  -- turns it on from the middle up
  if d.toggled then
    print(string.format("middle %d 1 0", i))
  else
    print(string.format("middle %d %g %g", i, (middle - d.lower) / (d.upper - d.lower), d.step / (d.upper - d.lower)))
  end
  if i == 10 or i == 11 or i == 19 or i == 27 or i == 39 or i == 107 then
    print(string.format("param %3d: \"%s\" %g..%g step %g toggled %s", i, d.label, d.lower, d.upper, d.step,
      tostring(d.toggled)))
  end
end
print(string.format("parameters: %d, outside 0..1: %d, refused: %d, toggles: %d", plug:parameter_count(), outside,
  refused, toggles))
-- the plug-in's own values travel in its chunk: a snapshot keeps them, the session stays as it was
Session:save_state("params", false, false, false, false, false)
close_session()
if outside == 0 and refused == 0 then print("PARAMS SET") end
elseif mode == "midiout" then
local dir, name = arg[1], arg[2]
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
assert(load_session(dir, name), "load_session failed")
local t = Session:route_by_name("Q7r")
local before = ARDOUR.LuaAPI.new_luaproc(Session, "Q7r MIDI Log")
local after = ARDOUR.LuaAPI.new_luaproc(Session, "Q7r MIDI Log")
assert(not before:isnil() and not after:isnil(), "no Q7r MIDI Log processor")
assert(t:add_processor_by_index(before, 0, nil, true) == 0, "the log before Q7r was not added")
assert(t:add_processor_by_index(after, 2, nil, true) == 0, "the log after Q7r was not added")
local order = {}
for i = 0, 2 do
  local p = t:nth_plugin(i)
  if not p:isnil() then order[#order + 1] = p:display_name() end
end
print("plug-ins of the track: " .. table.concat(order, ", "))
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2500000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
for _, p in ipairs({ { "into Q7r", before }, { "out of Q7r", after } }) do
  local shm = p[2]:to_insert():plugin(0):to_luaproc():shmem()
  print(string.format("MIDI %s: %d messages, %d short, %d system-exclusive (%d bytes)", p[1], shm:atomic_get_int(0),
    shm:atomic_get_int(1), shm:atomic_get_int(2), shm:atomic_get_int(3)))
end
close_session()
print("MIDIOUT OK")
end
