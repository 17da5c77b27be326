-- Session 2, a new process: loads the session, prints the ports of Lumaslice
-- Stereo and saves a snapshot, whose plug-in state comes from the restored instance.
local dir = arg[1]
assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
assert(load_session(dir, "lv2check"), "load_session failed")
local track = Session:route_by_name("Gate")
assert(not track:isnil(), "no track Gate")
local gate = track:nth_plugin(1)
assert(not gate:isnil() and gate:display_name() == "Lumaslice Stereo", "no Lumaslice Stereo on the track")
print("mix", ARDOUR.LuaAPI.get_processor_param(gate, 1))
print("pattern", ARDOUR.LuaAPI.get_processor_param(gate, 10))
print("resonance", ARDOUR.LuaAPI.get_processor_param(gate, 7))
-- A user preset is written from the instance itself, as it stands after the reload.
local plugin = gate:to_insert():plugin(0)
local saved = plugin:save_preset("reloaded")
assert(saved and saved.valid, "save_preset failed")
print("preset", saved.uri)
assert(Session:save_state("reloaded", false, false, false, false, false) == 0, "save failed")
close_session()
print("saved")
