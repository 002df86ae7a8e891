// The two plug-in forms side by side: CPU time per second of audio of the VST form (build/Q7r.so,
// through VSTPluginMain) and of the LV2 form (build/Q7r.lv2/Q7r.so, through lv2_descriptor),
// playing the same MIDI in the same run. The forms take turns, ten seconds of audio each, so
// that both see the same machine; the counters give each form's CPU time per second of audio and
// their ratio.
//
// Of two instances alive together the one made second renders some 15 % slower, whatever its
// form (two VST instances show it too): each form is measured once made first and once made
// second, and the counter 2nd/1st shows that gap.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "lv2/lv2Harness.h"
#include "plugin/vst/aeffect.h"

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
		VstForm()
		{
			void* lib = dlopen(Q7R_BUILD_DIR "/Q7r.so", RTLD_NOW | RTLD_LOCAL);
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

	template <typename Form>
	void playSeconds(Form& form, const std::vector<Event>& events)
	{
		const uint64_t total = Seconds * uint64_t(Rate);
		for (uint64_t pos = 0; pos < total; pos += Block)
			form.play(events, pos, uint32_t(std::min<uint64_t>(Block, total - pos)));
	}
}

namespace
{
	struct Totals
	{
		double vst = 0, lv2 = 0, first = 0, second = 0, seconds = 0;
	};

	// Both forms made in the given order, warmed up, then `rounds` turns of ten seconds each.
	bool measure(bool vstFirst, int rounds, const std::vector<Event>& events, Totals& totals)
	{
		std::unique_ptr<VstForm> vst;
		std::unique_ptr<Lv2Form> lv2;
		if (vstFirst)
			vst = std::make_unique<VstForm>(), lv2 = std::make_unique<Lv2Form>();
		else
			lv2 = std::make_unique<Lv2Form>(), vst = std::make_unique<VstForm>();
		if (!vst->valid() || !lv2->valid())
			return false;
		// a first pass outside the measurement: the voices, the queues and the caches settle
		playSeconds(*vst, events);
		playSeconds(*lv2, events);
		const double vst0 = vst->cpu(), lv20 = lv2->cpu();
		for (int r = 0; r < rounds; ++r)
		{
			if (r % 2 == 0)
				playSeconds(*vst, events), playSeconds(*lv2, events);
			else
				playSeconds(*lv2, events), playSeconds(*vst, events);
		}
		const double vstCpu = vst->cpu() - vst0, lv2Cpu = lv2->cpu() - lv20;
		totals.vst += vstCpu;
		totals.lv2 += lv2Cpu;
		totals.first += vstFirst ? vstCpu : lv2Cpu;
		totals.second += vstFirst ? lv2Cpu : vstCpu;
		totals.seconds += double(rounds) * Seconds;
		return true;
	}
}

// One iteration plays the same ten seconds through each form, ten times, half of them with the VST
// form's instance made first, half with the LV2 form's.
static void BM_FormsCpuPerSecondOfAudio(benchmark::State& state)
{
	const std::vector<Event> events = music();
	Totals totals;
	for (auto _ : state)
	{
		if (!measure(true, 5, events, totals) || !measure(false, 5, events, totals))
		{
			state.SkipWithError("build/Q7r.so or build/Q7r.lv2 not found; build the Q7r and Q7r_lv2 targets first");
			return;
		}
	}
	// CPU milliseconds per second of audio, and the LV2 form's time as a share of the VST form's
	state.counters["vst_ms/s"] = totals.vst / totals.seconds * 1e3;
	state.counters["lv2_ms/s"] = totals.lv2 / totals.seconds * 1e3;
	state.counters["lv2/vst"] = totals.vst > 0 ? totals.lv2 / totals.vst : 0.0;
	state.counters["2nd/1st"] = totals.first > 0 ? totals.second / totals.first : 0.0;
}
BENCHMARK(BM_FormsCpuPerSecondOfAudio)->Unit(benchmark::kMillisecond)->Iterations(2);
