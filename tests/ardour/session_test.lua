-- Drives the built Vendrill in Ardour 7's headless session tool (ardour7-lua, Dummy back-end):
-- one stereo track holding a test source, the plug-in in the format named by VENDRILL_FORMAT
-- (LV2 or VST3) and a meter. It renders, lists and loads factory presets, switches the plug-in
-- off and on, saves and reopens the session, plays an automation jump (VST3), and judges the
-- audio at each step. Prints one
-- "ok:" line per check; any failed check raises an error, which ends the tool with a message.
local format = assert (os.getenv ("VENDRILL_FORMAT"), "VENDRILL_FORMAT is not set")
local folder = assert (os.getenv ("VENDRILL_SESSION_FOLDER"), "VENDRILL_SESSION_FOLDER is not set")
local wanted = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local silence, sine, noise = 0, 1, 2

local function check (condition, what)
	if not condition then error ("FAIL (" .. format .. "): " .. what) end
	print ("ok: " .. format .. ": " .. what)
	io.stdout:flush ()
end

local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

AudioEngine:set_backend ("None (Dummy)", "", "")

local function findPlugin ()
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Vendrill" and info.type == wanted then return info end
	end
end

-- The track's three processors, found by name after the session is (re)opened.
local function chain (session)
	local track = session:route_by_name ("Reverb")
	assert (not track:isnil (), "no track")
	local found = {}
	local i = 0
	while true do
		local processor = track:nth_plugin (i)
		if processor:isnil () then break end
		found[processor:name ()] = processor
		i = i + 1
	end
	return found["Vendrill Test Source"], found["Vendrill"], found["Vendrill Test Meter"]
end

local function measure (meter, seconds)
	local shared = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	shared[1] = 1
	local sum, reads = 0, 0
	local deadline = seconds / 0.02
	for _ = 1, deadline do
		wait (0.02)
		sum = sum + shared[2]
		reads = reads + 1
	end
	return sum / reads, shared[3]
end

local function latestLevel (meter)
	return meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()[2]
end

-- A new session with the plug-in on a track (Ardour lists plug-ins once a session is open).
local session = create_session (folder, "vendrill", 48000)
check (session ~= nil, "a session at 48 kHz")
local info = findPlugin ()
check (info ~= nil, "Ardour lists the plug-in")
local track = session:new_audio_track (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (session, "Vendrill Test Source"), 0, nil, true)
track:add_processor_by_index (ARDOUR.LuaAPI.new_plugin (session, info.unique_id, wanted, ""), 1, nil, true)
track:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (session, "Vendrill Test Meter"), 2, nil, true)
local source, plugin, meter = chain (session)
check (source and plugin and meter, "the track holds source, plug-in and meter")

-- Renders: noise through the default settings comes out at a sane level.
ARDOUR.LuaAPI.set_processor_param (source, 0, noise)
wait (0.5)
local defaultLevel = measure (meter, 0.5)
check (defaultLevel > 0.05 and defaultLevel < 2.0, string.format ("noise renders at %.3f RMS", defaultLevel))

-- The factory presets, and no other. (Ardour counts a VST3 preset as a user's when it lies in
-- the user's own folder, where this test puts them.)
local labels = {}
for preset in info:get_presets ():iter () do
	labels[#labels + 1] = preset.label
	if format == "LV2" then check (not preset.user, "\"" .. preset.label .. "\" is a factory preset") end
end
check (#labels == 12, "12 presets listed (" .. table.concat (labels, ", ") .. ")")

-- Loading a factory preset returns, and changes the sound.
local instance = plugin:to_insert ():plugin (0)
local hall = instance:preset_by_label ("Telephone Reverb")
check (hall and hall.valid, "the preset is found by its name")
check (instance:load_preset (hall), "loading the preset returns")
wait (0.3)
local presetLevel = measure (meter, 0.5)
check (math.abs (presetLevel - defaultLevel) > 0.1 * defaultLevel,
       string.format ("the preset changes the sound (%.3f RMS, %.3f before)", presetLevel, defaultLevel))

-- Switched off and on again after loud input: no old reverb comes back.
check (instance:load_preset (instance:preset_by_label ("Cathedral")), "a long reverb")
ARDOUR.LuaAPI.set_processor_param (source, 0, noise)
wait (1.0)
ARDOUR.LuaAPI.set_processor_param (source, 0, silence)
wait (0.05)
local tail = latestLevel (meter)
plugin:deactivate ()
wait (0.3)
plugin:activate ()
wait (0.04)
local afterActivation = latestLevel (meter)
check (tail > 0.01, string.format ("the reverb rings after the input stops (%.4f RMS)", tail))
check (afterActivation < 0.001 * tail + 1e-6,
       string.format ("switched off and on, it starts from silence (%.6f RMS, %.4f before)", afterActivation, tail))

-- Saved and reopened: the plug-in comes back with its settings and renders.
ARDOUR.LuaAPI.set_processor_param (source, 0, noise)
wait (0.3)
local beforeSaving = measure (meter, 0.5)
session:save_state ("", false, false, false, false, false)
close_session ()
session = load_session (folder, "vendrill")
check (session ~= nil, "the session reopens")
source, plugin, meter = chain (session)
check (source and plugin and meter, "the reopened track holds source, plug-in and meter")
ARDOUR.LuaAPI.set_processor_param (source, 0, noise)
wait (0.5)
local reopened = measure (meter, 0.5)
check (math.abs (reopened - beforeSaving) < 0.15 * beforeSaving,
       string.format ("it sounds as before saving (%.3f RMS, %.3f before)", reopened, beforeSaving))
-- Automation with a discrete jump, on a steady sine: dry/wet held at 0 (the output is the dry
-- sine, so the held value reaches the processing), then 100 % within two of Ardour's ticks. VST3
-- only: Ardour's Lua reaches a VST3's parameters, while an LV2's are patch properties it does not.
if format == "VST3" then
	local shared = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	local al, list = ARDOUR.LuaAPI.plugin_automation (plugin, 1) -- "Dry/Wet"
	check (not al:isnil (), "dry/wet can be automated")
	list:add (Temporal.timepos_t (0), 0.0, false, true)
	list:add (Temporal.timepos_t (72000), 0.0, false, false)
	list:add (Temporal.timepos_t (72025), 1.0, false, false)
	local control = plugin:to_insert ():to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 1), false)
	control:set_automation_state (ARDOUR.AutoState.Play)

	ARDOUR.LuaAPI.set_processor_param (source, 0, sine)
	session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	wait (0.3)
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

	-- Waits until the transport has passed a sample, then reads and clears the meter.
	local function until_sample (position)
		for _ = 1, 1000 do
			if session:transport_sample () >= position then break end
			wait (0.01)
		end
		local level, step = shared[2], shared[3]
		shared[1] = 1
		wait (0.02)
		return level, step
	end

	until_sample (12000)
	local dryLevel, dryStep = until_sample (66000)
	local _, jumpStep = until_sample (84000)
	local wetLevel, wetStep = until_sample (130000)
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

	check (math.abs (dryLevel - 0.5 / math.sqrt (2)) < 0.005,
	       string.format ("held at 0, the output is the dry sine (%.4f RMS, the sine 0.3536)", dryLevel))
	check (wetLevel > 0.05, string.format ("after the jump the reverb is heard (%.4f RMS)", wetLevel))
	check (jumpStep <= 1.5 * math.max (dryStep, wetStep),
	       string.format ("the jump makes no click (largest step %.4f; steady %.4f dry, %.4f wet)", jumpStep, dryStep, wetStep))
end

close_session ()
print ("done: " .. format)
