ardour {
	["type"]    = "dsp",
	name        = "Vendrill Test Meter",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Ostrelle Audio",
	description = [[Passes audio through and measures it for a session script: the RMS of the latest 10 ms, the largest sample-to-sample step and the number of samples since the script last cleared them.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

-- Shared memory: [1] a clear request (the script sets it), [2] RMS of the latest 10 ms,
-- [3] largest step since clearing, [4] samples since clearing.
local window = 480
local squares = {}
local filled = 0
local last = 0

function dsp_init (rate)
	window = math.floor (rate / 100)
	self:shmem ():allocate (4)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shared = self:shmem ():to_float (0):array ()

	if shared[1] > 0 then
		shared[1] = 0
		shared[3] = 0
		shared[4] = 0
	end

	local left = ins[1]:array ()
	local largest = shared[3]

	for i = 1, n_samples do
		local x = left[i]
		squares[filled % window + 1] = x * x
		filled = filled + 1
		local step = math.abs (x - last)
		if step > largest then largest = step end
		last = x
	end

	local sum = 0
	local count = math.min (filled, window)
	for i = 1, count do sum = sum + squares[i] end
	shared[2] = math.sqrt (sum / math.max (count, 1))
	shared[3] = largest
	shared[4] = shared[4] + n_samples

	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
end
