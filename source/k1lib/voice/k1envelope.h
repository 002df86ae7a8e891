#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>

namespace k1lib
{
	// Delay-attack-decay-sustain-release envelope of one source. Every segment is an exponential
	// curve stepped once per sample: level += level * coeff, where coeff is chosen so that the
	// curve moves from one level to another in a given time.
	//
	// During the attack m_level holds the distance from full level (it falls from 1 towards
	// m_minLevel), so the output 1 - m_level rises quickly and flattens towards full level.
	class Env
	{
	public:
		enum State : int32_t
		{
			Delay = 0,
			Attack = 1,
			Decay = 2,
			Sustain = 3,
			Release = 4,
			Finished = 5,
		};

		// Begins a note: silent for delaySamples samples, then the attack.
		void start(uint32_t delaySamples, float attackTime)
		{
			m_sampleCount = 0;
			m_level = 0.0f;
			m_state = Delay;
			m_delaySamples = delaySamples;
			m_attackTime = attackTime;
		}

		// One sample. Returns the envelope output; while inDelay() is true afterwards the source
		// is silent and does not advance.
		float process(float decayTime, float sustainLevel, float sampleRate)
		{
			++m_sampleCount;

			switch (m_state)
			{
			case Delay:
				if (m_sampleCount < m_delaySamples)
					return 0.0f;
				enterAttack(sampleRate);
				return 1.0f - m_level;

			case Attack:
				if (m_level <= m_minLevel)
					return enterDecay(decayTime, sustainLevel, sampleRate);
				if (!step())
					return enterDecay(decayTime, sustainLevel, sampleRate);
				return 1.0f - m_level;

			case Decay:
				if (m_level <= sustainLevel || !step())
					m_state = Sustain;
				return m_level;

			case Release:
				if (m_level <= m_minLevel || !step())
					m_state = Finished;
				return m_level;

			case Sustain:
			case Finished:
			default: return m_level;
			}
		}

		// Steps up to `count` samples of an attack, decay, sustain, release or finished stage
		// exactly as process() does, calling sample(i, output) for each. It stops before a sample
		// in which the stage would change, which process() then steps. Returns the number of
		// samples stepped (0 in the delay stage, or when the next sample changes the stage).
		template <typename Sample> int processRun(int count, float sustainLevel, Sample&& sample)
		{
			int i = 0;
			switch (m_state)
			{
			case Attack:
				while (i < count && m_level > m_minLevel && step())
					sample(i++, 1.0f - m_level);
				break;

			case Decay:
				while (i < count && m_level > sustainLevel && step())
					sample(i++, m_level);
				break;

			case Release:
				while (i < count && m_level > m_minLevel && step())
					sample(i++, m_level);
				break;

			case Sustain:
			case Finished:
				for (; i < count; ++i)
					sample(i, m_level);
				break;

			default: return 0;
			}
			m_sampleCount += static_cast<uint32_t>(i);
			return i;
		}

		// Releases from any stage towards m_minLevel in releaseTime seconds.
		void release(float releaseTime, float sampleRate)
		{
			if (!(releaseTime > 0.0f))
			{
				m_state = Finished;
				m_level = m_minLevel;
				return;
			}

			if (m_state == Attack)
				m_level = 1.0f - m_level; // the current output becomes the level

			if (m_level < m_minLevel)
			{
				// nothing audible yet (for example still in the delay): done at once
				m_level = 0.0f;
				m_state = Finished;
				return;
			}

			initCoeff(m_level, m_minLevel, releaseTime, sampleRate);
			m_state = Release;
		}

		bool isFinished() const { return m_state == Finished; }
		bool inDelay() const { return m_state == Delay; }

		int32_t state() const { return m_state; }
		float level() const { return m_level; }

		// Coefficient of a segment from level 'from' to level 'to' in 'time' seconds.
		void initCoeff(float from, float to, float time, float sampleRate)
		{
			// the logarithms in double precision, the segment length in samples as a float
			const float samples = time * sampleRate;
			m_coeffExp = static_cast<float>(
				(std::log(static_cast<double>(to)) - std::log(static_cast<double>(from))) / static_cast<double>(samples));
			assert(!std::isnan(m_coeffExp) && !std::isinf(m_coeffExp));
		}

		// Leaves the attack: its output becomes the level, which then falls (or rises) to the
		// sustain level in decayTime seconds. Returns the output of this sample.
		float enterDecay(float decayTime, float sustainLevel, float sampleRate)
		{
			m_level = 1.0f - m_level;

			if (decayTime > 0.0f)
			{
				initCoeff(m_level, sustainLevel, decayTime, sampleRate);
				m_state = Decay;
				return m_level;
			}

			assert(sustainLevel == 1.0f && "this will sound bad, use a minimum decay instead");
			m_level = 1.0f;
			m_state = Sustain;
			return m_level;
		}

	private:
		void enterAttack(float sampleRate)
		{
			m_state = Attack;
			if (m_attackTime > 0.0f)
			{
				m_level = 1.0f;
				initCoeff(1.0f, m_minLevel, m_attackTime, sampleRate);
			}
			else
			{
				m_level = 0.0f; // full level at once; the next step enters the decay
			}
		}

		// Advances the curve by one sample; false when the step is below the float resolution.
		bool step()
		{
			const float next = m_level + m_level * m_coeffExp;
			if (next == m_level)
				return false;
			m_level = next;
			return true;
		}

		float m_level = 0.0f;
		float m_coeffExp = 0.0f;
		int32_t m_state = Finished;
		uint32_t m_sampleCount = 0;
		uint32_t m_delaySamples = 0;
		float m_attackTime = 0.0f;
		float m_minLevel = 0.001f;
	};
}
