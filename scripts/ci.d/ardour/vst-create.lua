-- Session 1: noise into Lumaslice Stereo (VST 2) on a stereo track. Edits a
-- stored-pattern step of program A, makes program B current through Ardour's
-- presets (the plug-in's programs), moves Mix there, plays, saves.
-- Run by 53-vst-ardour.sh.
local dir, id, a, b, step = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), tonumber(arg[5])
assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
assert(create_session(dir, "vstcheck", 48000), "create_session failed")
local track = Session:new_audio_track(2, 2, nil, 1, "Gate", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front():to_route()
local noise = ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise")
assert(not noise:isnil(), "no ACE Noise")
assert(track:add_processor_by_index(noise, 0, nil, true) == 0)
local gate = ARDOUR.LuaAPI.new_plugin(Session, "Lumaslice Stereo", ARDOUR.PluginType.LXVST, "")
assert(not gate:isnil(), "Ardour does not load the VST Lumaslice Stereo")
assert(track:add_processor_by_index(gate, 1, nil, true) == 0)
local plugin = gate:to_insert():plugin(0)
print("parameters", plugin:parameter_count())

-- Ardour hands a program change to the plug-in later, not in load_preset.
local function program(n)
  local p = plugin:preset_by_uri(string.format("VST:%s:%04d", id, n))
  assert(p.valid and plugin:load_preset(p), "program " .. n .. " does not load")
  ARDOUR.LuaAPI.usleep(200000)
end
local function get(i) return (ARDOUR.LuaAPI.get_processor_param(gate, i)) end

program(b)
local in_b = get(step)
program(a)
local factory = get(step)
-- A value neither program has there, so a reload that lost the edit, or
-- stayed on B, cannot read it.
local edited
for _, v in ipairs({0.25, 0.75, 0.5, 0.1}) do
  if math.abs(v - factory) > 0.05 and math.abs(v - in_b) > 0.05 then edited = v; break end
end
ARDOUR.LuaAPI.set_processor_param(gate, step, edited)
ARDOUR.LuaAPI.usleep(200000)
print("factory", factory, "b", in_b)
print("edited", edited, get(step))
program(b)
print("after B", get(step))
ARDOUR.LuaAPI.set_processor_param(gate, 0, 0.37)  -- Mix
ARDOUR.LuaAPI.usleep(200000)

Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(600000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
print("peak", track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
assert(Session:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()
print("saved")
