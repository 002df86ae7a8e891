ardour {
	["type"]    = "dsp",
	name        = "Q7r MIDI Log",
	category    = "Utility",
	license     = "MIT",
	author      = "Q7r",
	description = [[Counts the MIDI messages that pass it: all, short ones (up to three bytes), system-exclusive ones and their bytes. Installed by Q7r's Ardour check.]]
}

-- shared memory: 0 messages, 1 short messages, 2 system-exclusive messages, 3 their bytes
function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

function dsp_init (rate)
	self:shmem():allocate(4)
	for i = 0, 3 do self:shmem():atomic_set_int(i, 0) end
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then return end
	local shm = self:shmem()
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		shm:atomic_set_int(0, shm:atomic_get_int(0) + 1)
		if e:buffer():array()[1] == 0xf0 then
			shm:atomic_set_int(2, shm:atomic_get_int(2) + 1)
			shm:atomic_set_int(3, shm:atomic_get_int(3) + e:size())
		else
			shm:atomic_set_int(1, shm:atomic_get_int(1) + 1)
		end
	end
end
