#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "k1lib/engine/k1engine.h"
#include "k1lib/log/logging.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/params/parameterConverter.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/voice/voice.h"
#include "pluginTestAccess.h"

namespace enginetest
{
	// Records every report of the engine, in order, as text.
	class RecordingListener : public k1lib::IEngineListener
	{
	public:
		void onActiveProgramChanged(unsigned s) override { calls.push_back("program " + std::to_string(s)); }
		void onSingleModified(unsigned s) override { calls.push_back("single " + std::to_string(s)); }
		void onActiveSingleModified(unsigned s) override { calls.push_back("active " + std::to_string(s)); }
		void sendMidi(const k1lib::SMidiEvent& e) override { sent.push_back(e.sysex); }
		void onSinglesModified(unsigned f, unsigned c) override
		{
			calls.push_back("singles " + std::to_string(f) + " " + std::to_string(c));
		}

		std::vector<std::string> calls;
		std::vector<std::vector<uint8_t>> sent;
	};

	// A host that ignores every report of the facade; tests and tools override what they watch.
	class QuietHost : public k1lib::IPluginListener
	{
	public:
		void onActiveProgramChanged(unsigned) override {}
		void onSingleModified(unsigned) override {}
		void onActiveSingleModified(unsigned) override {}
		void sendMidi(const k1lib::SMidiEvent&) override {}
		void onSinglesModified(unsigned, unsigned) override {}
		void onParameterChanged(k1lib::EParam, float) override {}
		void serializeCustomData(std::vector<uint8_t>&) override {}
		void deserializeCustomData(const std::vector<uint8_t>&) override {}
	};

	// A quiet host that adds 20 bytes of its own to every saved chunk, as the adapter adds the
	// panel's state, so that the chunks it saves carry a custom part.
	class CustomDataHost : public QuietHost
	{
	public:
		void serializeCustomData(std::vector<uint8_t>& data) override
		{
			data.assign(20, 0);
			data[0] = 1;
		}
	};

	// Keeps the engine's diagnosis lines out of the test output.
	struct QuietLog
	{
		QuietLog()
		{
			k1lib::g_logUnix.setCapture([](const std::string&) {});
		}
		~QuietLog() { k1lib::g_logUnix.setCapture(nullptr); }
	};

	inline k1lib::SMidiEvent midi(uint8_t status, uint8_t d1, uint8_t d2, int offset = 0)
	{
		k1lib::SMidiEvent e;
		e.status = status;
		e.data1 = d1;
		e.data2 = d2;
		e.offset = offset;
		return e;
	}

	// The instrument's parameter change message (channel 1) setting `param` of the first source it
	// belongs to, the current single's, to the raw `value`.
	inline std::vector<uint8_t> parameterChangeMessage(k1lib::EParam param, uint8_t value)
	{
		uint8_t source = 0;
		k1lib::Sysex::SysexResult::ParameterChange change;
		change.parameter = k1lib::ParameterConverter::toCursor(source, param);
		change.source = source;
		change.value = value;
		std::vector<uint8_t> message;
		k1lib::Sysex::writeParameterChange(message, 0, change);
		return message;
	}

	inline k1lib::SMidiEvent sysex(std::vector<uint8_t> bytes, int offset = 0)
	{
		k1lib::SMidiEvent e;
		e.sysex = std::move(bytes);
		e.offset = offset;
		return e;
	}

	// An engine without host rate: it renders at its processing rate directly.
	struct EngineFixture
	{
		RecordingListener listener;
		std::unique_ptr<k1lib::Engine> engine = std::make_unique<k1lib::Engine>(&listener);
		std::vector<float> left, right;

		void send(const k1lib::SMidiEvent& e) { engine->processMidiEvent(e); }
		// The engine's synth: its controllers, notes and LFO.
		k1lib::Synth& synth() { return k1lib::EngineTestAccess::synth(*engine); }

		// Renders n samples at the processing rate with the given events.
		void render(int n, const std::vector<k1lib::SMidiEvent>& events = {})
		{
			left.assign(static_cast<size_t>(n), 0.0f);
			right.assign(static_cast<size_t>(n), 0.0f);
			float* out[2] = {left.data(), right.data()};
			engine->processAudio(out, n, events);
		}

		// Makes `single` the current single's content (the parameters follow it).
		void play(const k1lib::SinglePreset& single)
		{
			engine->setSingle(engine->getCurrentSingleIndex(), single);
			render(1); // lets the parameter manager settle on the new values
		}

		const k1lib::Voice& voice(size_t i = 0) const
		{
			auto it = engine->getVoices().begin();
			std::advance(it, static_cast<std::ptrdiff_t>(i));
			return *it;
		}
	};

	// A plain single: S1 only (two-source mode, S2 muted), a steady sine, no modulation.
	inline k1lib::SinglePreset plainSingle()
	{
		k1lib::SinglePreset s;
		std::strcpy(s.name, "Test");
		s.volume = 99;
		s.polyMode = 1;
		s.sourceMode = 0;
		s.pressureToFreq = 50;
		s.vibratoDepth = 50;
		s.pressureToVibrato = 50;
		s.pitchBendDepth = 2;
		s.lfoSpeed = 50;
		s.autoBendDepth = 50;
		s.autoBendTime = 0;
		s.velToDepth = 50;
		s.autoBendKeyScaleToTime = 50;
		s.sourceMute[1] = s.sourceMute[2] = s.sourceMute[3] = true;
		for (auto& src : s.sources)
		{
			src.fine = 50;
			src.coarse = 84;
			src.wave = 0;
			src.keyTrack = true;
			src.vibABend = true;
			src.pressureToFreq = false;
			src.velCurve = 0;
			src.envLevel = 100;
			src.envDelay = 0;
			src.envAttack = 0;
			src.envDecay = 50;
			src.envSustain = 100;
			src.envRelease = 30;
			src.levelModVel = 50;
			src.levelModPressure = 50;
			src.levelModKeyScale = 50;
			src.timeModVel = 50;
			src.timeModKeyScale = 50;
			src.freqKeyScaleToFreq = 50;
		}
		return s;
	}

	// The frequency of a periodic signal with one rising zero crossing per cycle (a sine), from
	// the first to the last such crossing, each placed between its samples.
	inline double measuredFrequency(const std::vector<float>& x, double rate)
	{
		double first = -1.0, last = -1.0;
		int cycles = -1;
		for (size_t i = 1; i < x.size(); ++i)
			if (x[i - 1] < 0.0f && x[i] >= 0.0f)
			{
				const double t = static_cast<double>(i - 1) + x[i - 1] / (static_cast<double>(x[i - 1]) - x[i]);
				if (first < 0.0)
					first = t;
				last = t;
				++cycles;
			}
		return cycles > 0 ? cycles * rate / (last - first) : 0.0;
	}
}
