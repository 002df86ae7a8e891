#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "k1lib/log/logging.h"
#include "k1lib/params/parameterConverter.h"
#include "patchMemory.h"
#include "resampler.h"
#include "k1lib/voice/tables.h"
#include "k1lib/voice/voice.h"

namespace k1lib
{
	namespace
	{
		// Host rates the output converter accepts.
		constexpr float MinHostRate = 1000.0f;
		constexpr float MaxHostRate = 1000000.0f;
	}

	bool Synth::Config::operator==(const Config& o) const
	{
		return std::memcmp(this, &o, sizeof(Config)) == 0;
	}

	Synth::Synth(PatchMemory& memory)
		: m_memory(memory)
	{
		m_noteStack.reserve(128);
		for (unsigned i = 0; i < MaxVoices; ++i)
			m_spareVoices.emplace_back();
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
			K1_WARN("Ignoring unsupported sample rate " << hostRate);
			return;
		}
		m_sampleRate = hostRate;
		m_resampler.reset();
		m_resampler.reset(new Resampler(ProcessingRate, hostRate, 2));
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

	void Synth::beginBlock(float** outputs, int frames, const SMidiEventRef* events, size_t count)
	{
		if (!m_resampler)
		{
			beginDirectBlock(outputs, frames, events, count);
			return;
		}
		m_direct = false;
		m_pass.open = false;
		m_resampler->beginBlock(outputs, frames, events, count);
	}

	void Synth::beginDirectBlock(float** outputs, int frames, const SMidiEventRef* events, size_t count)
	{
		m_direct = true;
		m_directPassTaken = frames <= 0;
		m_pass = Pass();
		m_pass.outputs[0] = outputs[0];
		m_pass.outputs[1] = outputs[1];
		m_pass.frames = frames;
		m_pass.events = events;
		m_pass.eventCount = count;
	}

	bool Synth::render(PatchRequest& request)
	{
		for (;;)
		{
			if (!m_pass.open)
			{
				if (m_direct)
				{
					if (m_directPassTaken)
						return false;
					m_directPassTaken = true;
				}
				else
				{
					const Resampler::Pass* pass = m_resampler->nextPass();
					if (!pass)
						return false;
					m_pass = Pass();
					m_pass.outputs[0] = pass->inputs[0];
					m_pass.outputs[1] = pass->inputs[1];
					m_pass.frames = pass->frames;
					m_pass.events = pass->events;
					m_pass.eventCount = pass->eventCount;
				}
				m_pass.open = true;
			}
			if (renderPass(request))
				return true;
			m_pass.open = false;
		}
	}

	VoiceSettings Synth::getVoiceSettings() const
	{
		const SinglePreset& single = getCurrentSingle();
		VoiceSettings s;
		s.modWheel = m_modWheel;
		s.pressure = m_pressure;
		s.pitchBendSemitones = static_cast<float>(m_pitchBendRange) * m_pitchBend;
		s.masterTune = m_masterTune;
		const int p = single.pressureToFreq;
		const float sign = p > 49 ? 1.0f : -1.0f;
		s.pressureFreqOffset = m_pressure * pressureToFreq(static_cast<uint8_t>(std::min(std::abs(p - 50), 50))) * sign;
		for (unsigned i = 0; i < 4; ++i)
		{
			s.sourceMixGain[i] = m_sourceMixGain[i];
			const SingleSource& src = single.sources[i];
			s.vibABend[i] = src.vibABend ? 1 : 0;
			s.pressureToFreq[i] = src.pressureToFreq ? 1 : 0;
			s.levelByPressure[i] = src.levelModPressure != 50 ? 1 : 0;
			if (s.levelByPressure[i])
			{
				// pressure lowers the level with a positive depth, and restores it with a negative one
				const int depth = std::clamp<int>(src.levelModPressure, 0, 100);
				const float mod = genericDepthModToLevel(depth);
				const int n = static_cast<int>(m_pressure * 127.0f + 0.5f);
				const int r = std::clamp<int>(depth > 50 ? n : 127 - n, 0, 127);
				s.pressureLevelCut[i] = pressureToEnvLevel(static_cast<uint8_t>(r)) * mod;
			}
		}
		s.autoBend = single.autoBendTime != 0 ? 1 : 0;
		s.lfoSpeed = single.lfoSpeed;
		s.lfoShape = single.lfoShape;
		s.vibWheelMode = single.vibWheelMode;
		s.vibratoDepth = single.vibratoDepth;
		s.pressureToVibrato = single.pressureToVibrato;
		s.outputGain = volume(static_cast<uint8_t>(std::clamp<int>(single.volume, 0, 99)));
		s.panLeft = m_panLeft;
		s.panRight = m_panRight;
		s.volume = m_volume;
		return s;
	}

	bool Synth::renderPass(PatchRequest& request)
	{
		// Per sample: the parameter ramps step, then the events due are applied. Whatever the
		// voices read is constant between the samples where one of these changes it, so the
		// voices render each such stretch at once, with the settings in force there. A message
		// for the engine ends the step among the events of its sample; the next step goes on
		// with the events after it.
		Pass& p = m_pass;
		const float rate = getProcessingSamplerate();
		for (; p.sample < p.frames; ++p.sample)
		{
			const int j = p.sample;
			bool moved = false;
			bool due = true;
			if (!p.insideSample)
			{
				// smoothed parameter changes
				m_parameterManager.process();
				const unsigned changed = m_parameterManager.getChangedCount();
				moved = changed > 0;
				for (unsigned i = 0; i < changed; ++i)
				{
					const unsigned param = m_parameterManager.getChanged(i);
					processParameterChange(static_cast<EParam>(param), m_parameterManager.getCurrent(param));
				}

				// the events due at this sample (an event behind its time is taken at once)
				due = p.nextEvent < p.eventCount && p.events[p.nextEvent].offset <= j;
				if (due)
				{
					renderStretch(p.outputs, p.stretchStart, j, m_settings, rate);
					p.stretchStart = j;
				}
			}
			p.insideSample = false;
			if (due)
			{
				while (p.nextEvent < p.eventCount && p.events[p.nextEvent].offset <= j)
				{
					if (processMidiEvent(p.events[p.nextEvent++], request))
					{
						p.insideSample = true;
						return true;
					}
				}
			}

			if (j == 0)
			{
				m_settings = getVoiceSettings();
			}
			else if (moved || due)
			{
				const VoiceSettings now = getVoiceSettings();
				if (now != m_settings)
				{
					renderStretch(p.outputs, p.stretchStart, j, m_settings, rate);
					p.stretchStart = j;
					m_settings = now;
				}
			}
		}
		renderStretch(p.outputs, p.stretchStart, p.frames, m_settings, rate);
		return false;
	}

	void Synth::renderStretch(float** outputs, int from, int to, const VoiceSettings& settings, float rate)
	{
		if (to <= from)
			return;
		// the voices add into the left output, which then becomes both outputs
		float* mix = outputs[0];
		std::fill(mix + from, mix + to, 0.0f);
		for (int start = from; start < to; start += Voice::MaxRender)
		{
			const int n = std::min(Voice::MaxRender, to - start);
			float vibrato[Voice::MaxRender];
			for (int k = 0; k < n; ++k)
				vibrato[k] = m_vibrato.process(settings, m_lfo.process(settings, rate));

			for (auto it = m_voices.begin(); it != m_voices.end();)
			{
				if (it->render(settings, vibrato, mix + start, n))
				{
					auto finished = it++;
					m_spareVoices.splice(m_spareVoices.begin(), m_voices, finished);
				}
				else
				{
					++it;
				}
			}
		}

		const float left = settings.outputGain * settings.panLeft * settings.volume;
		const float right = settings.outputGain * settings.panRight * settings.volume;
		float* outLeft = outputs[0];
		float* outRight = outputs[1];
		for (int j = from; j < to; ++j)
		{
			const float sum = mix[j];
			outLeft[j] = left * sum;
			outRight[j] = right * sum;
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

	void Synth::finishEdits()
	{
		m_parameterManager.finishRamps(
			Param_SourceMix12, [this](unsigned param, float target) { processParameterChange(static_cast<EParam>(param), target); });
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
		{
			// an edit made in the single itself (a received parameter change) arrives here
			// already held: the bend range still follows it
			if (param == Param_PitchBendDepth)
				m_pitchBendRange = single.pitchBendDepth;
			return;
		}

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
