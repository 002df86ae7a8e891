#include <algorithm>

#include "patchMemory.h"
#include "synth.h"
#include "k1lib/voice/voice.h"

namespace k1lib
{
	bool Synth::processMidiEvent(const SMidiEventRef& e, PatchRequest& request)
	{
		if (e.isSysex())
		{
			if (!m_config.receiveSysex)
				return false;
			request.kind = PatchRequest::Kind::Sysex;
			request.bytes = e.sysex;
			request.size = e.sysexSize;
			return true;
		}

		if (!m_config.omni && (e.status & 0x0f) != m_config.midiChannel)
			return false;

		const uint8_t data1 = e.data1 & 0x7f;
		const uint8_t data2 = e.data2 & 0x7f;

		switch (e.status & 0xf0)
		{
		case 0x80: processMidiNoteOff(data1, data2); break;
		case 0x90:
			if (data2 == 0)
				processMidiNoteOff(data1, 0);
			else
				processMidiNoteOn(data1, data2);
			break;
		case 0xb0:
			switch (data1)
			{
			case 1:
				if (m_config.receiveModWheel)
					m_modWheel = static_cast<float>(data2) / 127.0f;
				break;
			case 6:
				if (m_rpnMsb == 0)
				{
					if (m_rpnLsb == 0)
						m_pitchBendRange = data2 <= 12 ? data2 : 0;
					else if (m_rpnLsb == 1)
						m_masterTune = static_cast<float>(std::min(std::max(static_cast<int>(data2) - 64, -50), 50)) * 0.02f;
				}
				break;
			case 7:
				if (m_config.receiveVolume)
					m_volume = static_cast<float>(data2) / 127.0f;
				break;
			case 10:
				if (m_config.receivePan)
				{
					m_panRight = static_cast<float>(std::min<int>(data2, 64)) / 64.0f;
					m_panLeft = static_cast<float>(128 - std::max<int>(data2, 64)) / 64.0f;
				}
				break;
			case 32: m_bankSelect = data2; break;
			case 64:
				if (m_config.receiveHoldPedal)
				{
					m_holdPedal = data2 > 63;
					onHoldPedalChanged();
				}
				break;
			case 100: m_rpnLsb = data2; break;
			case 101: m_rpnMsb = data2; break;
			case 123:
				m_holdPedal = false;
				// a voice already fading keeps its own release
				for (auto& v : m_voices)
					if (!v.isReleased())
						v.onNoteOff(getCurrentSingle(), 127);
				m_noteStack.clear();
				break;
			case 124: m_config.omni = 0; break;
			case 125: m_config.omni = 1; break;
			default: break;
			}
			break;
		case 0xc0:
			if (m_config.receiveProgramChange && data1 <= 63)
			{
				const unsigned banks = m_memory.size() / PatchMemory::SinglesPerBank;
				request.kind = PatchRequest::Kind::ProgramChange;
				if (m_bankSelect < banks)
				{
					request.single = m_bankSelect * PatchMemory::SinglesPerBank + data1;
					m_bankSelect = 255;
				}
				else
				{
					request.single = (m_memory.getCurrentSingleIndex() & ~63u) + data1;
				}
				return true;
			}
			break;
		case 0xd0:
			if (m_config.receiveChannelPressure)
				m_pressure = static_cast<float>(data1) / 127.0f;
			break;
		case 0xe0: m_pitchBend = static_cast<float>((data2 * 128 + data1) - 8192) / 8192.0f; break;
		default: break;
		}
		return false;
	}

	void Synth::processMidiNoteOn(uint8_t key, uint8_t velocity)
	{
		key &= 0x7f;
		m_noteStack.erase(std::remove(m_noteStack.begin(), m_noteStack.end(), key), m_noteStack.end());
		m_noteStack.push_back(key);

		switch (getCurrentSingle().polyMode)
		{
		case 0: // Poly 1: an earlier voice of the key stops at once
			stopVoicesForNote(key, 127, true);
			break;
		case 2: // Solo: every voice fades out quickly
			for (auto& v : m_voices)
				v.onNoteOff(127, 7);
			break;
		default: // Poly 2: voices of one key overlap
			break;
		}

		createVoice(key, velocity);
	}

	void Synth::processMidiNoteOff(uint8_t key, uint8_t velocity)
	{
		key &= 0x7f;
		if (m_holdPedal)
		{
			m_heldKeys[key] = true;
			return;
		}

		m_heldKeys[key] = false;
		m_noteStack.erase(std::remove(m_noteStack.begin(), m_noteStack.end(), key), m_noteStack.end());

		if (getCurrentSingle().polyMode == 2 && !m_noteStack.empty() && !m_voices.empty())
		{
			// Releasing the key that sounds returns to the last key still down. A voice that is
			// already fading (for example the previous note of a legato line) is not the one
			// that sounds.
			const auto found =
				std::find_if(m_voices.begin(), m_voices.end(), [key](const Voice& v) { return v.getKey() == key && !v.isReleased(); });
			if (found != m_voices.end())
			{
				const uint8_t previous = m_noteStack.back();
				const uint8_t foundVelocity = found->getVelocity();
				for (auto& v : m_voices)
					v.onNoteOff(127, 7);
				createVoice(previous, foundVelocity);
				return;
			}
		}

		stopVoicesForNote(key, velocity, false);
	}

	void Synth::onHoldPedalChanged()
	{
		if (m_holdPedal)
			return;
		for (unsigned key = 0; key < 128; ++key)
			if (m_heldKeys[key])
				processMidiNoteOff(static_cast<uint8_t>(key), 127);
	}

	void Synth::createVoice(uint8_t key, uint8_t velocity)
	{
		const float rate = getProcessingSamplerate();
		if (m_spareVoices.empty())
		{
			// All voices sound: the quietest one already fading makes room (or, when none is
			// fading, the oldest one).
			auto victim = m_voices.begin();
			float quietest = 0.0f;
			bool fading = false;
			for (auto it = m_voices.begin(); it != m_voices.end(); ++it)
			{
				if (!it->isReleased())
					continue;
				const float level = it->getLevel();
				if (!fading || level < quietest)
				{
					victim = it;
					quietest = level;
					fading = true;
				}
			}
			if (victim == m_voices.end())
				return;
			m_spareVoices.splice(m_spareVoices.begin(), m_voices, victim);
		}
		m_spareVoices.front() = Voice(getCurrentSingle(), m_waveforms, key, velocity, rate, m_random);
		m_voices.splice(m_voices.end(), m_spareVoices, m_spareVoices.begin());
	}

	void Synth::stopVoicesForNote(uint8_t key, uint8_t velocity, bool immediately)
	{
		const bool solo = getCurrentSingle().polyMode == 2;
		for (auto it = m_voices.begin(); it != m_voices.end();)
		{
			if (it->getKey() != key)
			{
				++it;
				continue;
			}
			if (immediately)
			{
				auto stopped = it++;
				m_spareVoices.splice(m_spareVoices.begin(), m_voices, stopped);
				continue;
			}
			// A second note off (or the hold pedal's release) restarts the release of a voice
			// already fading, from its current level. Solo keeps its fades: a voice there has
			// been released by the next note, and the fast release is never made slow again.
			if (!it->isReleased() || (!solo && !it->hasOwnRelease()))
				it->onNoteOff(getCurrentSingle(), velocity);
			++it;
		}
	}

	void Synth::clearAllVoices()
	{
		m_spareVoices.splice(m_spareVoices.begin(), m_voices);
		m_noteStack.clear();
	}
}
