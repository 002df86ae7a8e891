// The two plug-in forms side by side: CPU time per second of audio of the VST form (build/Q7r.so,
// through VSTPluginMain) and of the LV2 form (build/Q7r.lv2/Q7r.so, through lv2_descriptor),
// playing the same MIDI in the same run. The forms take turns, ten seconds of audio each, so
// that both see the same machine; the counters give each form's CPU time per second of audio and
// their ratio.
//
// Two things move such a figure more than the forms do, and the benchmark takes both out:
//  - the library loaded first into a process runs the same engine code some 10 to 20 % faster than the
//    one loaded second (either way round; the code is the same, its place in memory is not), so
//    each load order runs in a child process of its own and the ratio is the geometric mean of the
//    two orders' ratios;
//  - one instance is faster than another, and other programs interrupt now one form, now the other,
//    so each child measures many instances, one at a time, the forms taking turns, and takes the
//    median of each form.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lv2/lv2Harness.h"
#include "vst/aeffect.h"

namespace
{
	constexpr uint32_t Block = 512;
	constexpr double Rate = 44100.0;
	constexpr uint32_t Seconds = 10;

	double threadCpuSeconds()
	{
		timespec t{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
	}

	struct Event
	{
		uint64_t frame;
		uint8_t bytes[3];
		uint8_t size;
	};

	// Ten seconds of music: a six-note chord every quarter second (the previous one released),
	// the mod wheel moving, a program change every two seconds.
	std::vector<Event> music()
	{
		std::vector<Event> events;
		const uint64_t step = uint64_t(Rate / 4);
		uint8_t previous[6] = {};
		for (uint64_t k = 0; k * step < Seconds * uint64_t(Rate); ++k)
		{
			const uint64_t at = k * step;
			if (k % 8 == 0)
				events.push_back({at, {0xC0, uint8_t(k / 8 % 32), 0}, 2});
			for (uint8_t n : previous)
				if (n)
					events.push_back({at, {0x80, n, 0}, 3});
			for (int i = 0; i < 6; ++i)
			{
				previous[i] = uint8_t(36 + (k * 5 + uint64_t(i) * 7) % 48);
				events.push_back({at + uint64_t(i) * 16, {0x90, previous[i], uint8_t(60 + i * 10)}, 3});
			}
			events.push_back({at + 100, {0xB0, 1, uint8_t(k * 9 % 128)}, 3});
		}
		return events;
	}

	intptr_t benchHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
	{
		return opcode == audioMasterVersion ? 2400 : 0;
	}

	class VstForm
	{
	public:
		static void* library()
		{
			static void* lib = dlopen(Q7R_BUILD_DIR "/Q7r.so", RTLD_NOW | RTLD_LOCAL);
			return lib;
		}

		VstForm()
		{
			void* lib = library();
			auto main = lib ? reinterpret_cast<VstPluginEntryProc>(dlsym(lib, "VSTPluginMain")) : nullptr;
			m_effect = main ? main(&benchHost) : nullptr;
			if (!m_effect)
				return;
			call(effOpen);
			call(effSetSampleRate, 0, 0, nullptr, float(Rate));
			call(effSetBlockSize, 0, Block);
			call(effMainsChanged, 0, 1);
			call(effStartProcess);
		}
		~VstForm()
		{
			if (m_effect)
				call(effClose);
		}
		bool valid() const { return m_effect != nullptr; }

		void play(const std::vector<Event>& events, uint64_t from, uint32_t frames)
		{
			m_midi.clear();
			for (const Event& e : events)
				if (e.frame >= from && e.frame < from + frames)
				{
					VstMidiEvent m{};
					m.type = kVstMidiType;
					m.byteSize = sizeof(m);
					m.deltaFrames = int32_t(e.frame - from);
					std::copy(e.bytes, e.bytes + 3, reinterpret_cast<uint8_t*>(m.midiData));
					m_midi.push_back(m);
				}
			m_list.assign(sizeof(VstEvents) + m_midi.size() * sizeof(VstEvent*), 0);
			auto* list = reinterpret_cast<VstEvents*>(m_list.data());
			list->numEvents = int32_t(m_midi.size());
			for (size_t i = 0; i < m_midi.size(); ++i)
				list->events[i] = reinterpret_cast<VstEvent*>(&m_midi[i]);
			float* outputs[2] = {m_left.data(), m_right.data()};
			const double start = threadCpuSeconds();
			call(effProcessEvents, 0, 0, list);
			m_effect->processReplacing(m_effect, nullptr, outputs, int32_t(frames));
			m_cpu += threadCpuSeconds() - start;
		}
		double cpu() const { return m_cpu; }

	private:
		intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
		{
			return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
		}
		AEffect* m_effect = nullptr;
		std::vector<VstMidiEvent> m_midi;
		std::vector<unsigned char> m_list;
		std::vector<float> m_left = std::vector<float>(Block), m_right = std::vector<float>(Block);
		double m_cpu = 0.0;
	};

	class Lv2Form
	{
	public:
		bool valid() const { return m_instance.valid(); }

		void play(const std::vector<Event>& events, uint64_t from, uint32_t frames)
		{
			for (const Event& e : events)
				if (e.frame >= from && e.frame < from + frames)
					m_instance.addMidi(std::vector<uint8_t>(e.bytes, e.bytes + e.size), int64_t(e.frame - from));
			const double start = threadCpuSeconds();
			m_instance.run(frames);
			m_cpu += threadCpuSeconds() - start;
		}
		double cpu() const { return m_cpu; }

	private:
		lv2test::Instance m_instance{Rate};
		double m_cpu = 0.0;
	};

	template <typename Form> void playSeconds(Form& form, const std::vector<Event>& events)
	{
		const uint64_t total = Seconds * uint64_t(Rate);
		for (uint64_t pos = 0; pos < total; pos += Block)
			form.play(events, pos, uint32_t(std::min<uint64_t>(Block, total - pos)));
	}
}

namespace
{
	// One instance of the form, alone: made, warmed up with a first pass, then ten seconds
	// measured. Returns the CPU seconds, or a negative number when it cannot be made.
	template <typename Form> double measureAlone(const std::vector<Event>& events)
	{
		Form form;
		if (!form.valid())
			return -1.0;
		playSeconds(form, events);
		const double before = form.cpu();
		playSeconds(form, events);
		return form.cpu() - before;
	}
}

namespace
{
	double median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		const size_t n = values.size();
		return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
	}
}

namespace
{
	struct Medians
	{
		double vst = 0.0, lv2 = 0.0; // CPU seconds per second of audio
	};

	// In a child process: loads the two libraries in the given order, then measures `instances`
	// instances of each form, the forms taking turns. False when it could not.
	bool measureInChild(bool lv2LoadedFirst, int instances, const std::vector<Event>& events, Medians& out)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return false;
		const pid_t child = fork();
		if (child < 0)
			return false;
		if (child == 0)
		{
			close(fds[0]);
			if (lv2LoadedFirst)
				lv2test::library();
			VstForm::library();
			std::vector<double> vst, lv2;
			for (int i = 0; i < instances; ++i)
			{
				for (int turn = 0; turn < 2; ++turn)
				{
					const bool vstTurn = (turn == 0) == (i % 2 == 0);
					const double cpu = vstTurn ? measureAlone<VstForm>(events) : measureAlone<Lv2Form>(events);
					if (cpu < 0.0)
						_exit(1);
					(vstTurn ? vst : lv2).push_back(cpu / Seconds);
				}
			}
			const Medians m{median(vst), median(lv2)};
			const bool written = write(fds[1], &m, sizeof m) == ssize_t(sizeof m);
			_exit(written ? 0 : 1);
		}
		close(fds[1]);
		const bool read = ::read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
		close(fds[0]);
		int status = 0;
		waitpid(child, &status, 0);
		return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}
}

// Each load order in a child process of its own, twelve instances of each form in each.
static void BM_FormsCpuPerSecondOfAudio(benchmark::State& state)
{
	const std::vector<Event> events = music();
	Medians vstFirst, lv2First;
	for (auto _ : state)
	{
		if (!measureInChild(false, 12, events, vstFirst) || !measureInChild(true, 12, events, lv2First))
		{
			state.SkipWithError("build/Q7r.so or build/Q7r.lv2 not found; build the Q7r and Q7r_lv2 targets first");
			return;
		}
	}
	// CPU milliseconds per second of audio (the two orders' mean of the medians), and the LV2 form's
	// as a share of the VST form's: each order's, and their geometric mean
	const double ratioVstFirst = vstFirst.vst > 0 ? vstFirst.lv2 / vstFirst.vst : 0.0;
	const double ratioLv2First = lv2First.vst > 0 ? lv2First.lv2 / lv2First.vst : 0.0;
	state.counters["vst_ms/s"] = (vstFirst.vst + lv2First.vst) / 2 * 1e3;
	state.counters["lv2_ms/s"] = (vstFirst.lv2 + lv2First.lv2) / 2 * 1e3;
	state.counters["lv2/vst"] = std::sqrt(ratioVstFirst * ratioLv2First);
	state.counters["lv2/vst_vst_loaded_first"] = ratioVstFirst;
	state.counters["lv2/vst_lv2_loaded_first"] = ratioLv2First;
}
BENCHMARK(BM_FormsCpuPerSecondOfAudio)->Unit(benchmark::kMillisecond)->Iterations(1);
