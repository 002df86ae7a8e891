// The facade: event queues, parameters, notification order, singles as bytes, state, and the
// sound of a sine through the whole chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>

#include "engineTestUtil.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"
#include "pluginTestAccess.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	// The editor side as a separate object, so that both interfaces can be recorded in order.
	class Editor : public IEditor
	{
	public:
		explicit Editor(std::vector<std::string>& log)
			: m_log(log)
		{
		}
		void onParamChanged(EParam, float) override { m_log.push_back("E param"); }
		void onSinglesModified(unsigned f, unsigned c) override
		{
			m_log.push_back("E singles " + std::to_string(f) + " " + std::to_string(c));
		}
		void onSingleModified(unsigned s) override { m_log.push_back("E single " + std::to_string(s)); }
		void onActiveSingleModified(unsigned s) override { m_log.push_back("E active " + std::to_string(s)); }
		void onActiveProgramChanged(unsigned s) override { m_log.push_back("E program " + std::to_string(s)); }

	private:
		std::vector<std::string>& m_log;
	};

	class Listener : public IPluginListener
	{
	public:
		void onActiveProgramChanged(unsigned s) override { log.push_back("L program " + std::to_string(s)); }
		void onSingleModified(unsigned s) override { log.push_back("L single " + std::to_string(s)); }
		void onActiveSingleModified(unsigned s) override { log.push_back("L active " + std::to_string(s)); }
		void sendMidi(const SMidiEvent& e) override { sent.push_back(e.sysex); }
		void onSinglesModified(unsigned f, unsigned c) override
		{
			log.push_back("L singles " + std::to_string(f) + " " + std::to_string(c));
		}
		void onParameterChanged(EParam, float) override { log.push_back("L param"); }
		void serializeCustomData(std::vector<uint8_t>&) override {}
		void deserializeCustomData(const std::vector<uint8_t>&) override {}

		std::vector<std::string> log;
		std::vector<std::vector<uint8_t>> sent;
	};

	struct PluginFixture
	{
		Listener listener;
		std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&listener);
		Editor editor{listener.log};
	};

	// Keeps the reports of one kind, in order, dropping repeated parameter lines.
	std::vector<std::string> compact(const std::vector<std::string>& log)
	{
		std::vector<std::string> out;
		for (const auto& l : log)
			if (out.empty() || out.back() != l || l.find("param") == std::string::npos)
				out.push_back(l);
		return out;
	}

	// The host hears of a change while the engine lock is held; the editor after it is released
	// (parameters first, then the report), on the same call.
	TEST(Plugin, ProgramChangeNotifiesParametersFirstHostThenEditor)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setEditor(&f.editor);
		// find a single whose parameters differ from single 0
		f.plugin->setCurrentSingleIndex(77);
		const auto log = compact(f.listener.log);
		EXPECT_EQ(log, (std::vector<std::string>{"L param", "L program 77", "E param", "E program 77"}));

		// the mirror now holds the engine's values, within 0..1 for the host
		std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*f.plugin));
		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			const float engineValue = PluginTestAccess::engine(*f.plugin).getVSTParam(p);
			EXPECT_EQ(f.plugin->getParameter(static_cast<EParam>(p)), std::min(std::max(engineValue, 0.0f), 1.0f));
		}
	}

	TEST(Plugin, ActiveSingleEditsNotifyHostThenEditorAndWithoutEditorStillReachTheHost)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setEditor(&f.editor);
		SinglePreset s = f.plugin->getCurrentSingle();
		s.sources[0].coarse = s.sources[0].coarse == 40 ? 41 : 40;
		EXPECT_TRUE(f.plugin->setSingle(0, s));
		const auto log = compact(f.listener.log);
		EXPECT_EQ(log, (std::vector<std::string>{"L param", "L active 0", "L single 0", "E param", "E active 0"}));

		f.listener.log.clear();
		f.plugin->setEditor(nullptr);
		EXPECT_TRUE(f.plugin->setSingles(10, {s, s}));
		EXPECT_EQ(f.listener.log, (std::vector<std::string>{"L singles 10 2"}));
	}

	// A dump of 32 singles received as MIDI, the current one among them: the host hears of it
	// once (after the parameters that moved), the editor too, at its idle.
	TEST(Plugin, AReceivedDumpIsToldToHostAndEditorOnce)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setEditor(&f.editor);
		f.plugin->setSampleRate(44100.0f);
		std::vector<SinglePreset> block(32, plainSingle());
		for (unsigned i = 0; i < 32; ++i)
			block[i].sources[0].coarse = static_cast<int32_t>(40 + i);
		std::vector<uint8_t> dump;
		ASSERT_TRUE(Sysex::writeSingles(dump, block, 0, StorageLocation::InternalUpper, 0));
		f.listener.log.clear();

		std::thread audio(
			[&]
			{
				std::vector<float> l(512), r(512);
				float* out[2] = {l.data(), r.data()};
				f.plugin->addSysexEvent(dump.data(), dump.size(), 100);
				f.plugin->process(out, 512);
			});
		audio.join();
		f.plugin->deliverEditorNotices();

		EXPECT_EQ(compact(f.listener.log), (std::vector<std::string>{"L param", "L active 0", "L singles 0 32", "E param", "E active 0"}));
		EXPECT_EQ(f.listener.sent.size(), 32u);
		SinglePreset stored;
		ASSERT_TRUE(f.plugin->getSingle(stored, 31));
		EXPECT_EQ(stored, block[31]);
	}

	// The facade stores a long list a bank at a time; callers see one store and one report.
	TEST(Plugin, StoringManySinglesReportsTheGroupOnce)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setCurrentSingleIndex(700);
		f.listener.log.clear();
		std::vector<SinglePreset> list(Engine::singleCount() - 5, plainSingle());
		for (size_t i = 0; i < list.size(); ++i)
			list[i].sources[1].coarse = static_cast<int32_t>(i % 100);

		EXPECT_FALSE(f.plugin->setSingles(6, list)); // runs past the end: nothing changes
		EXPECT_FALSE(f.plugin->isSingleModified(6));
		EXPECT_TRUE(f.listener.log.empty());

		ASSERT_TRUE(f.plugin->setSingles(5, list));
		for (unsigned i = 0; i < list.size(); ++i)
		{
			SinglePreset got;
			ASSERT_TRUE(f.plugin->getSingle(got, 5 + i));
			ASSERT_EQ(got, list[i]) << i;
		}
		// the current single was replaced: its parameters and the report come before the group's
		const auto log = compact(f.listener.log);
		ASSERT_GE(log.size(), 2u);
		EXPECT_EQ(log[log.size() - 2], "L active 700");
		EXPECT_EQ(log.back(), "L singles 5 763");
		EXPECT_EQ(std::count(log.begin(), log.end(), "L singles 5 763"), 1);

		f.listener.log.clear();
		EXPECT_FALSE(f.plugin->setSingles(5, list)); // nothing changes the second time
		EXPECT_TRUE(f.listener.log.empty());
	}

	// Can another thread take the engine lock at this moment?
	bool engineLockIsFree(const Plugin& plugin)
	{
		EngineMutex& lock = PluginTestAccess::engineLock(plugin);
		bool free = false;
		std::thread(
			[&]
			{
				free = lock.try_lock();
				if (free)
					lock.unlock();
			})
			.join();
		return free;
	}

	// An editor that checks, on every call, that the engine lock is free: another thread must be
	// able to take it at that moment.
	class LockCheckingEditor : public IEditor
	{
	public:
		explicit LockCheckingEditor(const Plugin& plugin)
			: m_plugin(plugin)
		{
		}
		void onParamChanged(EParam, float) override { check("param"); }
		void onSinglesModified(unsigned, unsigned) override { check("singles"); }
		void onSingleModified(unsigned) override { check("single"); }
		void onActiveSingleModified(unsigned) override { check("active"); }
		void onActiveProgramChanged(unsigned) override { check("program"); }

		std::vector<std::string> calls, underLock;

	private:
		void check(const std::string& what)
		{
			calls.push_back(what);
			if (!engineLockIsFree(m_plugin))
				underLock.push_back(what);
		}
		const Plugin& m_plugin;
	};

	TEST(Plugin, EditorIsNeverCalledWithTheEngineLockHeld)
	{
		QuietLog quiet;
		PluginFixture f;
		LockCheckingEditor editor(*f.plugin);
		f.plugin->setEditor(&editor);
		f.plugin->setSampleRate(44100.0f);

		// the host's and the editor's threads: every operation that reports
		f.plugin->setParameter(Param_LfoSpeed, 0.75f);
		f.plugin->setCurrentSingleIndex(77);
		SinglePreset s = f.plugin->getCurrentSingle();
		s.sources[0].coarse = s.sources[0].coarse == 40 ? 41 : 40;
		f.plugin->setSingle(77, s);
		f.plugin->setSingles(100, {s, s});
		f.plugin->setCurrentSingleName("LOCKED");
		f.plugin->swapSources(0, 1);
		f.plugin->restoreFactorySingle(77);
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(f.plugin->getState(chunk));
		f.plugin->setCurrentSingleIndex(5);
		ASSERT_TRUE(f.plugin->setState(chunk));
		const size_t fromHostThreads = editor.calls.size();
		EXPECT_GE(fromHostThreads, 8u);

		// the audio thread: a program change and a received parameter change only note what
		// changed; the editor hears of it at its idle
		std::thread audio(
			[&]
			{
				std::vector<float> l(256), r(256);
				float* out[2] = {l.data(), r.data()};
				f.plugin->addMidiEvent(midi(0xC0, 12, 0, 0));
				f.plugin->addSysexEvent(std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x10, 0xf7}.data(), 10, 10);
				f.plugin->process(out, 256);
			});
		audio.join();
		EXPECT_EQ(editor.calls.size(), fromHostThreads) << "nothing from the audio thread itself";
		f.plugin->deliverEditorNotices();
		EXPECT_GT(editor.calls.size(), fromHostThreads);
		EXPECT_EQ(editor.calls.back(), "program");

		EXPECT_TRUE(editor.underLock.empty()) << editor.underLock.size()
											  << " calls under the lock, the first: " << editor.underLock.front();
		f.plugin->setEditor(nullptr);
	}

	// A host adapter that checks, on every report, that the engine lock is free: a host that takes
	// long over its callbacks (automation, display updates) must never keep the audio thread
	// waiting. Replies sent inside a block are the exception: the host collects them only there.
	class LockCheckingHost : public QuietHost
	{
	public:
		explicit LockCheckingHost(const std::unique_ptr<Plugin>& plugin)
			: m_plugin(plugin)
		{
		}
		void onActiveProgramChanged(unsigned) override { check("program"); }
		void onSingleModified(unsigned) override { check("single"); }
		void onActiveSingleModified(unsigned) override { check("active"); }
		void onSinglesModified(unsigned, unsigned) override { check("singles"); }
		void onParameterChanged(EParam, float) override { check("param"); }
		void serializeCustomData(std::vector<uint8_t>&) override { check("save"); }
		void deserializeCustomData(const std::vector<uint8_t>&) override { check("load"); }

		std::vector<std::string> calls, underLock;

	private:
		void check(const std::string& what)
		{
			calls.push_back(what);
			if (!engineLockIsFree(*m_plugin))
				underLock.push_back(what);
		}
		const std::unique_ptr<Plugin>& m_plugin;
	};

	TEST(Plugin, HostIsNeverCalledWithTheEngineLockHeld)
	{
		QuietLog quiet;
		std::unique_ptr<Plugin> plugin;
		LockCheckingHost host(plugin);
		plugin = std::make_unique<Plugin>(&host);
		plugin->setSampleRate(44100.0f);

		plugin->setCurrentSingleIndex(77);
		SinglePreset s = plugin->getCurrentSingle();
		s.sources[0].coarse = s.sources[0].coarse == 40 ? 41 : 40;
		plugin->setSingle(77, s);
		plugin->setSingles(100, {s, s});
		plugin->setCurrentSingleName("LOCKED");
		plugin->swapSources(0, 1);
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(plugin->getState(chunk));
		plugin->setCurrentSingleIndex(5);
		ASSERT_TRUE(plugin->setState(chunk));
		std::thread audio(
			[&]
			{
				std::vector<float> l(256), r(256);
				float* out[2] = {l.data(), r.data()};
				plugin->addMidiEvent(midi(0xC0, 12, 0, 0));
				plugin->addSysexEvent(std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x10, 0xf7}.data(), 10, 10);
				plugin->process(out, 256);
			});
		audio.join();
		EXPECT_GE(host.calls.size(), 20u);
		EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "program"), 4);
		EXPECT_TRUE(host.underLock.empty()) << host.underLock.size() << " calls under the lock, the first: " << host.underLock.front();
	}

	// Hosts run blocks on more than one thread (a pool of workers) and call in on those threads
	// between blocks: every thread that ran a block is an audio thread for good, and the editor is
	// never called there; it hears of the change at its idle.
	TEST(Plugin, EveryThreadThatRanABlockIsAnAudioThread)
	{
		QuietLog quiet;
		PluginFixture f;
		std::vector<std::thread::id> callers;
		struct ThreadRecordingEditor : Editor
		{
			ThreadRecordingEditor(std::vector<std::string>& log, std::vector<std::thread::id>& callers)
				: Editor(log)
				, callers(callers)
			{
			}
			void onActiveProgramChanged(unsigned s) override
			{
				callers.push_back(std::this_thread::get_id());
				Editor::onActiveProgramChanged(s);
			}
			std::vector<std::thread::id>& callers;
		} editor(f.listener.log, callers);
		f.plugin->setEditor(&editor);
		f.plugin->setSampleRate(44100.0f);

		std::vector<float> l(256), r(256);
		float* out[2] = {l.data(), r.data()};
		std::thread([&] { f.plugin->setCurrentSingleIndex(9); }).join(); // a thread that never ran a block
		EXPECT_EQ(callers.size(), 1u) << "a thread that never ran a block tells the editor";
		callers.clear();

		// worker A runs a block, worker B the next; then A calls in between blocks
		std::atomic<int> stage{0};
		std::thread a(
			[&]
			{
				f.plugin->process(out, 256);
				stage = 1;
				while (stage != 2)
					std::this_thread::yield();
				f.plugin->setCurrentSingleIndex(10);
			});
		std::thread b(
			[&]
			{
				while (stage != 1)
					std::this_thread::yield();
				f.plugin->process(out, 256);
				stage = 2;
			});
		a.join();
		b.join();
		EXPECT_TRUE(callers.empty()) << "the editor was called on an audio thread";
		EXPECT_EQ(f.plugin->getCurrentSingleIndex(), 10u);
		f.plugin->deliverEditorNotices();
		EXPECT_EQ(callers.size(), 1u);
		f.plugin->setEditor(nullptr);
	}

	// What the browser shows of a page, read in one call: names, edit marks, the current single.
	TEST(Plugin, SinglesPageCopiesNamesMarksAndTheCurrentSingle)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setCurrentSingleIndex(3);
		SinglePreset edited = f.plugin->getCurrentSingle();
		edited.sources[0].coarse = edited.sources[0].coarse == 40 ? 41 : 40;
		ASSERT_TRUE(f.plugin->setSingle(3, edited));

		const unsigned indices[] = {2, 3, 767, 768};
		auto page = std::make_unique<SinglesPage>();
		f.plugin->getSinglesPage(*page, indices, 4);
		EXPECT_EQ(page->current, 3u);
		EXPECT_TRUE(page->currentModified);
		SinglePreset two;
		ASSERT_TRUE(f.plugin->getSingle(two, 2));
		EXPECT_TRUE(page->entries[0].valid && !page->entries[0].modified && page->entries[0].single == two);
		EXPECT_TRUE(page->entries[1].valid && page->entries[1].modified && page->entries[1].single == edited);
		EXPECT_TRUE(page->entries[2].valid && !page->entries[2].modified);
		EXPECT_FALSE(page->entries[3].valid) << "beyond the memory";
		EXPECT_FALSE(page->entries[4].valid) << "beyond the count asked for";

		unsigned index = 0;
		EXPECT_EQ(f.plugin->getCurrentSingle(index), edited);
		EXPECT_EQ(index, 3u);
	}

	TEST(Plugin, SetParameterComparesWithTheMirror)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setEditor(&f.editor);
		const float v = f.plugin->getParameter(Param_LfoSpeed);
		EXPECT_FALSE(f.plugin->setParameter(Param_LfoSpeed, v));
		EXPECT_TRUE(f.listener.log.empty());
		EXPECT_TRUE(f.plugin->setParameter(Param_LfoSpeed, v == 0.5f ? 0.25f : 0.5f));
		EXPECT_EQ(f.listener.log, (std::vector<std::string>{"E param"}));
		EXPECT_EQ(f.plugin->getParameterName(Param_SourceS1Fine), "S1Fine");
	}

	TEST(Plugin, SinglesAsBytesAndIndexChecks)
	{
		QuietLog quiet;
		PluginFixture f;
		SinglePreset out = plainSingle();
		const SinglePreset untouched = out;
		EXPECT_FALSE(f.plugin->getSingle(out, f.plugin->getSingleCount()));
		EXPECT_EQ(out, untouched);

		std::vector<uint8_t> bytes;
		EXPECT_FALSE(f.plugin->getSingle(bytes, 768));
		EXPECT_FALSE(f.plugin->getSingle(bytes, 0xffffffffu));
		EXPECT_EQ(f.plugin->getFactorySingle(5000), SinglePreset());
		EXPECT_EQ(f.plugin->getStorageName(9999), "");
		EXPECT_EQ(f.plugin->getSingleNumberAsName(768), "");

		ASSERT_TRUE(f.plugin->getSingle(bytes, 100));
		EXPECT_EQ(bytes.size(), 97u);
		EXPECT_FALSE(f.plugin->setSingle(std::vector<uint8_t>{}, 3));
		EXPECT_FALSE(f.plugin->setSingle(std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x60, 0xf7}, 3));
		EXPECT_FALSE(f.plugin->isSingleModified(3));
		EXPECT_TRUE(f.plugin->setSingle(bytes, 3));
		SinglePreset a, b;
		f.plugin->getSingle(a, 3);
		f.plugin->getSingle(b, 100);
		EXPECT_EQ(a, b);

		// the program chunk loads into whatever single is current
		f.plugin->setCurrentSingleIndex(8);
		EXPECT_TRUE(f.plugin->setCurrentSingle(bytes));
		f.plugin->getSingle(a, 8);
		EXPECT_EQ(a, b);
	}

	TEST(Plugin, EventsQueuedDuringABlockWaitForTheNext)
	{
		QuietLog quiet;
		PluginFixture f;
		f.plugin->setSampleRate(44100.0f);
		std::vector<float> l(256), r(256);
		float* out[2] = {l.data(), r.data()};
		f.plugin->process(out, 256); // no events: renders silence
		for (float x : l)
			ASSERT_EQ(x, 0.0f);
		f.plugin->addMidiEvent(midi(0x90, 60, 100, 10));
		f.plugin->process(out, 256);
		std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*f.plugin));
		EXPECT_EQ(PluginTestAccess::engine(*f.plugin).getVoiceCount(), 1u);
	}

	TEST(Plugin, StateRoundTripThroughTheFacade)
	{
		QuietLog quiet;
		PluginFixture a, b;
		a.plugin->setCurrentSingleIndex(42);
		a.plugin->setParameter(Param_VibratoDepth, 0.75f);
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.plugin->getState(chunk));
		EXPECT_FALSE(b.plugin->setState({}));
		ASSERT_TRUE(b.plugin->setState(chunk));
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 42u);
		EXPECT_EQ(b.plugin->getParameter(Param_VibratoDepth), 0.75f);
	}

	// --- the sound of a sine ---

	void fft(std::vector<std::complex<double>>& a)
	{
		const size_t n = a.size();
		for (size_t i = 1, j = 0; i < n; ++i)
		{
			size_t bit = n >> 1;
			for (; j & bit; bit >>= 1)
				j ^= bit;
			j ^= bit;
			if (i < j)
				std::swap(a[i], a[j]);
		}
		for (size_t len = 2; len <= n; len <<= 1)
		{
			const double ang = -2.0 * M_PI / static_cast<double>(len);
			const std::complex<double> wl(std::cos(ang), std::sin(ang));
			for (size_t i = 0; i < n; i += len)
			{
				std::complex<double> w(1.0);
				for (size_t k = 0; k < len / 2; ++k)
				{
					const auto u = a[i + k];
					const auto v = a[i + k + len / 2] * w;
					a[i + k] = u + v;
					a[i + k + len / 2] = u - v;
					w *= wl;
				}
			}
		}
	}

	class SineThroughTheChain : public ::testing::TestWithParam<float>
	{
	};

	TEST_P(SineThroughTheChain, Key69Plays440HzCleanly)
	{
		QuietLog quiet;
		const float rate = GetParam();
		PluginFixture f;
		f.plugin->setSampleRate(rate);
		SinglePreset s = plainSingle();
		ASSERT_STREQ(Waveforms::getName(0), "001: Sin 1st");
		f.plugin->setSingle(f.plugin->getCurrentSingleIndex(), s);

		const unsigned block = 512;
		std::vector<float> l(block), r(block), all;
		float* out[2] = {l.data(), r.data()};
		f.plugin->addMidiEvent(midi(0x90, 69, 100));
		const size_t total = static_cast<size_t>(rate * 0.3f) + 65536;
		while (all.size() < total)
		{
			f.plugin->process(out, block);
			all.insert(all.end(), l.begin(), l.end());
		}

		// frequency from the zero crossings of the last 65,536 samples
		const size_t start = all.size() - 65536;
		double first = -1.0, last = -1.0;
		int crossings = 0;
		for (size_t i = start + 1; i < all.size(); ++i)
		{
			if (all[i - 1] < 0.0f && all[i] >= 0.0f)
			{
				const double t = static_cast<double>(i - 1) + all[i - 1] / (all[i - 1] - all[i]);
				if (first < 0.0)
					first = t;
				else
					++crossings;
				last = t;
			}
		}
		ASSERT_GT(crossings, 100);
		const double hz = crossings / ((last - first) / rate);
		EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 1.0) << hz << " Hz";
		RecordProperty("cents", std::to_string(1200.0 * std::log2(hz / 440.0)));

		// no other partial above -60 dB (Blackman-Harris window, sidelobes far below that)
		std::vector<std::complex<double>> spectrum(65536);
		for (size_t i = 0; i < spectrum.size(); ++i)
		{
			const double x = 2.0 * M_PI * static_cast<double>(i) / 65535.0;
			const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
			spectrum[i] = all[start + i] * w;
		}
		fft(spectrum);
		double peak = 0.0;
		size_t peakBin = 0;
		for (size_t k = 1; k < spectrum.size() / 2; ++k)
			if (std::abs(spectrum[k]) > peak)
			{
				peak = std::abs(spectrum[k]);
				peakBin = k;
			}
		EXPECT_NEAR(peakBin * rate / 65536.0, 440.0, 2.0 * rate / 65536.0);
		double worst = 0.0;
		for (size_t k = 1; k < spectrum.size() / 2; ++k)
			if (k + 8 < peakBin || k > peakBin + 8)
				worst = std::max(worst, std::abs(spectrum[k]));
		EXPECT_LT(20.0 * std::log10(worst / peak), -60.0);
		RecordProperty("strongestOtherPartialDb", std::to_string(20.0 * std::log10(worst / peak)));
	}

	INSTANTIATE_TEST_SUITE_P(Rates, SineThroughTheChain, ::testing::Values(44100.0f, 48000.0f));
}
