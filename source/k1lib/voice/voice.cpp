/*
 * Builds a voice at note on and releases it at note off. The constructor derives the auto-bend
 * time and depth from the single, key and velocity. It then packs the sounding sources into
 * consecutive entries, records carrier and modulator pairs for amplitude modulation, and starts
 * each source. Both note-off paths mark the voice released and pass the release on to every entry.
 */
#include "voice.h"

#include <algorithm>
#include <cstdlib>

#include "tables.h"
#include "waveforms.h"

namespace k1lib
{
	Voice::Voice(const SinglePreset& single, const Waveforms& waveforms, uint8_t key, uint8_t velocity, float sampleRate, Random& random)
		: m_key(key)
		, m_velocity(velocity)
		, m_invSampleRate(1.0f / sampleRate)
	{
		const uint8_t curve = static_cast<uint8_t>(std::clamp<int>(single.keyScaleCurve, 0, 4));

		// auto-bend time, shortened or lengthened by up to half through key scaling
		const float d = envDelayTime(static_cast<uint8_t>(std::clamp<int>(single.autoBendTime, 0, 100)));
		const float m = ksCurveMod(key, curve, false);
		// Key scaling moves the time by up to half of d. For example, with d = 1 s, m = 1 and a
		// field of 100, the time is 1 + 1 * 50 * 0.02 * 1 * 0.5 = 1.5 s.
		m_autoBendTime = d + m * static_cast<float>(single.autoBendKeyScaleToTime - 50) * 0.02f * d * 0.5f;
		// A time of 0 leaves the inverse at 0, so render's bend position stays at 0.
		m_invAutoBendTime = m_autoBendTime > 0.0f ? 1.0f / m_autoBendTime : 0.0f;

		// auto-bend depth, changed by up to half through velocity
		const int depthField = single.autoBendDepth;
		const float sign = depthField > 49 ? 1.0f : -1.0f;
		const float depth = autoBendDepth(static_cast<uint8_t>(std::min(std::abs(depthField - 50), 50))) * sign;
		// Maps velocity 127 to +1, 64 to 0 and 1 to -1, so a field of 100 scales the depth from
		// 0.5 to 1.5 times.
		const float velocityTerm = static_cast<float>(static_cast<int>(velocity) - 64) / 63.0f;
		m_autoBendDepth = depth + depth * 0.5f * (static_cast<float>(single.velToDepth - 50) * 0.02f) * velocityTerm;

		// the sources that sound, and the muted ones that still modulate their neighbour
		const int count = sourcesCount(single);
		for (int n = 0; n < count; ++n)
		{
			float gain = 1.0f;
			if (single.sourceMute[n])
			{
				// Only sources 0 and 2 act as modulators, of sources 1 and 3.
				const bool modulates = (n == 0 && single.ampModS1S2 != 0) || (n == 2 && single.ampModS3S4 != 0);
				if (!modulates)
					continue;
				gain = 0.0f;
			}

			// Entries are packed, so an entry can differ from its source number once a muted
			// source is skipped.
			const unsigned entry = m_sourceCount++;
			m_sourceNumber[entry] = n;
			m_sourceGain[entry] = gain;

			const bool carrier = (n == 1 && single.ampModS1S2 != 0) || (n == 3 && single.ampModS3S4 != 0);
			// The pair is kept only if the previous entry is the modulator source just before this
			// one. If that source was skipped, the carrier plays unmodulated.
			if (carrier && entry > 0 && m_sourceNumber[entry - 1] == n - 1)
			{
				m_ampMods[m_ampModCount][0] = entry;
				m_ampMods[m_ampModCount][1] = entry - 1;
				++m_ampModCount;
			}

			m_sources[entry] = Source();
			m_sources[entry].init(single, waveforms, n, key, velocity, sampleRate, random);
		}
	}

	void Voice::onNoteOff(const SinglePreset& single, uint8_t /*velocity*/)
	{
		m_released = true;
		for (unsigned i = 0; i < m_sourceCount; ++i)
			m_sources[i].onNoteOff(single);
	}

	void Voice::onNoteOff(uint8_t /*velocity*/, uint8_t release)
	{
		m_released = true;
		// Marks that the release came from the caller rather than from the single.
		m_ownRelease = true;
		for (unsigned i = 0; i < m_sourceCount; ++i)
			m_sources[i].onNoteOff(release);
	}
}
