ardour {
	["type"]    = "dsp",
	name        = "Vendrill Test Source",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Ostrelle Audio",
	description = [[Replaces a track's input by a test signal: silence, a 200 Hz sine at half scale, or white noise at half scale.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Signal", min = 0, max = 2, default = 0, integer = true,
	           scalepoints = { ["Silence"] = 0, ["Sine"] = 1, ["Noise"] = 2 } } }
end

local rate = 48000
local phase = 0
local seed = 1

function dsp_init (sampleRate)
	rate = sampleRate
end

function dsp_run (ins, outs, n_samples)
	local signal = math.floor (CtrlPorts:array ()[1] + 0.5)
	local step = 2 * math.pi * 200 / rate
	local first = phase

	for c = 1, #outs do
		local out = outs[c]:array ()
		phase = first
		for i = 1, n_samples do
			if signal == 1 then
				out[i] = 0.5 * math.sin (phase)
				phase = phase + step
			elseif signal == 2 then
				seed = (seed * 1103515245 + 12345) % 2147483648
				out[i] = (seed / 2147483648 - 0.5)
			else
				out[i] = 0
			end
		end
	end

	phase = phase % (2 * math.pi)
end
