-- Session 1: a stereo track with noise into Lumaslice Stereo, a factory
-- preset, two ports moved away from it; plays, then saves. Run by 51-lv2-ardour.sh.
local dir, uri = arg[1], arg[2]
assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
assert(create_session(dir, "lv2check", 48000), "create_session failed")
local track = Session:new_audio_track(2, 2, nil, 1, "Gate", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front():to_route()
local noise = ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise")
assert(not noise:isnil(), "no ACE Noise")
assert(track:add_processor_by_index(noise, 0, nil, true) == 0)
local gate = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not gate:isnil(), "Ardour does not load " .. uri)
assert(track:add_processor_by_index(gate, 1, nil, true) == 0)
local plugin = gate:to_insert():plugin(0)
local preset = plugin:preset_by_uri(uri .. ":preset:25")
assert(preset.valid and plugin:load_preset(preset), "preset 25 does not load")
print("preset", preset.label)
-- Parameter 0 is the step output; the control inputs follow in port order.
ARDOUR.LuaAPI.set_processor_param(gate, 1, 37)  -- mix
ARDOUR.LuaAPI.set_processor_param(gate, 10, 3)  -- selected pattern
ARDOUR.LuaAPI.usleep(200000)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local steps = {}
for i = 1, 8 do
  ARDOUR.LuaAPI.usleep(150000)
  steps[#steps + 1] = ARDOUR.LuaAPI.get_processor_param(gate, 0)
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
print("steps", table.concat(steps, " "))
print("peak", track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
assert(Session:save_state("", false, false, false, false, false) == 0, "save failed")
close_session()
print("saved")
