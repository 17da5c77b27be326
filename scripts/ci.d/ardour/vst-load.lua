-- Session 2, a new process: loads the session, saves a snapshot (its chunk is
-- the restored instance's bank), then makes program A current and reads the
-- edited step back.
local dir, id, a, step = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
assert(load_session(dir, "vstcheck"), "load_session failed")
local track = Session:route_by_name("Gate")
assert(not track:isnil(), "no track Gate")
local gate = track:nth_plugin(1)
assert(not gate:isnil() and gate:display_name() == "Lumaslice Stereo", "no Lumaslice Stereo on the track")
local plugin = gate:to_insert():plugin(0)
print("mix", (ARDOUR.LuaAPI.get_processor_param(gate, 0)))
assert(Session:save_state("reloaded", false, false, false, false, false) == 0, "snapshot failed")
local p = plugin:preset_by_uri(string.format("VST:%s:%04d", id, a))
assert(p.valid and plugin:load_preset(p), "program " .. a .. " does not load")
ARDOUR.LuaAPI.usleep(200000)
print("step", (ARDOUR.LuaAPI.get_processor_param(gate, step)))
close_session()
print("done")
