#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "logging.h"
#include "k1engine.h"
#include "parameterConverter.h"
#include "patchMemory.h"
#include "resampler.h"
#include "tables.h"
#include "voice.h"

namespace k1lib
{
	namespace
	{
		// Host rates the output converter accepts.
		constexpr float MinHostRate = 1000.0f;
		constexpr float MaxHostRate = 1000000.0f;

		inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

		// Flushes denormal results and inputs to zero while it lives, then restores the caller's
		// floating-point control state.
		class DenormalsOff
		{
		public:
			DenormalsOff() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | FlushToZero | DenormalsAreZero); }
			~DenormalsOff() { _mm_setcsr(m_saved); }

		private:
			static constexpr unsigned FlushToZero = 0x8000;
			static constexpr unsigned DenormalsAreZero = 0x0040;
			unsigned m_saved;
		};
	}

	bool Synth::Config::operator==(const Config& o) const
	{
		return std::memcmp(this, &o, sizeof(Config)) == 0;
	}

	Synth::Synth(const Engine& engine, PatchMemory& memory, SynthOwner& owner)
		: m_engine(engine)
		, m_memory(memory)
		, m_owner(owner)
		, m_lfo(engine)
		, m_vibrato(engine)
	{
		m_noteStack.reserve(128);
		for (unsigned i = 0; i < MaxVoices; ++i)
			m_spareVoices.emplace_back(m_engine, 60, 1, ProcessingRate);
		applySingleToParameters(m_memory.getCurrentSingle());
	}

	Synth::~Synth() = default;

	const SinglePreset& Synth::getCurrentSingle() const
	{
		return m_memory.getCurrentSingle();
	}

	void Synth::setSamplerate(float hostRate)
	{
		if (hostRate == m_sampleRate)
			return;
		if (!(hostRate >= MinHostRate && hostRate <= MaxHostRate))
		{
			K1_LOG("Ignoring unsupported sample rate " << hostRate);
			return;
		}
		m_sampleRate = hostRate;
		m_resampler.reset();
		m_resampler.reset(new Resampler(*this, ProcessingRate, hostRate, 2));
		m_resampler->setMaxBlockSize(m_maxBlockSize);
	}

	void Synth::setMaxBlockSize(int frames)
	{
		if (frames <= 0 || frames == m_maxBlockSize)
			return;
		m_maxBlockSize = frames;
		if (m_resampler)
			m_resampler->setMaxBlockSize(frames);
	}

	unsigned Synth::takeDroppedEvents()
	{
		return m_resampler ? m_resampler->takeDroppedEvents() : 0;
	}

	float Synth::getProcessingSamplerate() const
	{
		if (m_resampler)
			return m_resampler->getEngineRate();
		// an engine that was never given a rate renders at its processing rate
		return m_sampleRate > 0.0f ? m_sampleRate : ProcessingRate;
	}

	void Synth::process(float** outputs, int frames, const SMidiEventRef* events, size_t count)
	{
		if (frames <= 0)
			return;
		DenormalsOff denormalsOff;
		if (m_resampler)
			m_resampler->process(outputs, frames, events, count);
		else
			processAudio(outputs, frames, events, count);
	}

	void Synth::processAudio(float** outputs, int frames, const SMidiEventRef* events, size_t count)
	{
		const float rate = getProcessingSamplerate();
		float* outLeft = outputs[0];
		float* outRight = outputs[1];
		size_t nextEvent = 0;

		for (int j = 0; j < frames; ++j)
		{
			// smoothed parameter changes
			m_parameterManager.process();
			m_parameterManager.forEachChanged([this](unsigned param, float value) { processParameterChange(static_cast<EParam>(param), value); });

			// the events due at this sample (an event behind its time is taken at once)
			while (nextEvent < count && events[nextEvent].offset <= j)
				processMidiEvent(events[nextEvent++]);

			const float lfo = m_lfo.process(rate);
			m_vibratoValue = m_vibrato.process(rate, lfo);
			m_pitchBendSemitones = static_cast<float>(m_pitchBendRange) * m_pitchBend;

			const SinglePreset& single = getCurrentSingle();
			const int p = single.pressureToFreq;
			const float s = p > 49 ? 1.0f : -1.0f;
			m_pressureFreqOffset = m_pressure * pressureToFreq(static_cast<uint8_t>(std::min(std::abs(p - 50), 50))) * s;

			float left = 0.0f;
			float right = 0.0f;
			for (auto it = m_voices.begin(); it != m_voices.end();)
			{
				it->process(&left, &right);
				if (it->isFinished())
				{
					auto finished = it++;
					m_spareVoices.splice(m_spareVoices.begin(), m_voices, finished);
				}
				else
				{
					++it;
				}
			}

			const float g = volume(static_cast<uint8_t>(clampInt(getCurrentSingle().volume, 0, 99)));
			outLeft[j] = g * m_panLeft * m_volume * left;
			outRight[j] = g * m_panRight * m_volume * right;
		}
	}

	void Synth::onSingleSelected(const SinglePreset& single)
	{
		m_pitchBendRange = single.pitchBendDepth;
		clearAllVoices();
		applySingleToParameters(single);
	}

	void Synth::applySingleToParameters(const SinglePreset& single)
	{
		for (unsigned p = 0; p <= 106; ++p)
		{
			int value = 0;
			if (ParameterConverter::getValue(value, static_cast<EParam>(p), single))
				m_parameterManager.setVSTParamReal(p, static_cast<float>(value), false);
		}
	}

	void Synth::followSingleEdit(const SinglePreset& before, const SinglePreset& single)
	{
		for (unsigned p = 0; p <= 106; ++p)
		{
			int was = 0;
			int now = 0;
			if (ParameterConverter::getValue(was, static_cast<EParam>(p), before) &&
				ParameterConverter::getValue(now, static_cast<EParam>(p), single) && was != now)
				m_parameterManager.setVSTParamReal(p, static_cast<float>(now), false);
		}
	}

	void Synth::processParameterChange(EParam param, float value)
	{
		if (!std::isfinite(value) || param < 0 || static_cast<unsigned>(param) >= g_paramCount)
			return;
		if (param == Param_SourceMix12 || param == Param_SourceMix34)
		{
			value = std::clamp(value, g_params[param].m_min, g_params[param].m_max);
			const unsigned first = param == Param_SourceMix12 ? 0 : 2;
			m_sourceMixGain[first] = std::min(1.0f - value, 1.0f);
			m_sourceMixGain[first + 1] = std::min(1.0f + value, 1.0f);
			return;
		}
		if (param > 106)
			return;

		// A value the single already holds is not written back: a stored single that nobody
		// edited keeps its bytes even where they lie outside the parameter's range (the engine
		// keeps such values in range where it uses them).
		SinglePreset& single = m_memory.editCurrentSingle();
		int stored = 0;
		if (ParameterConverter::getValue(stored, param, single) && static_cast<float>(stored) == std::round(value))
			return;

		// An edit from outside (a host that sends more than 0..1, a damaged state) is kept to the
		// parameter's range, so that the single only ever receives values its fields can take.
		value = std::clamp(value, g_params[param].m_min, g_params[param].m_max);
		const int rounded = static_cast<int>(std::round(value));
		ParameterConverter::toSingle(single, param, rounded);
		if (param == Param_PitchBendDepth)
			m_pitchBendRange = single.pitchBendDepth;
	}

	void Synth::loadWaveforms(const unsigned char* image, unsigned size)
	{
		clearAllVoices();
		m_waveforms.loadFromMemory(image, size);
	}
}
