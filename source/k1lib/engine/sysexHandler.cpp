/*
 * Decodes one received system-exclusive event into a result reserved at construction, then answers
 * from that decoded event until the next decode. replyCount and reply walk the same order:
 * singles, multis, single requests, multi requests, then the machine ID. applyParameterChanges
 * edits a given single with the decoded changes. Every reply is written into one reused event, so
 * each reference reply returns is overwritten by the next call. The two static helpers read only
 * their arguments: one builds the echo of an edit, the other logs a single.
 */
#include <cmath>
#include <cstring>

#include "sysexHandler.h"

#include "k1lib/log/logging.h"
#include "k1lib/params/parameterConverter.h"
#include "patchMemory.h"
#include "k1lib/voice/waveforms.h"

namespace k1lib
{
	namespace
	{
		// Largest system-exclusive content one event can bring: the decoder's lists hold this much.
		constexpr size_t MaxDecodedSingles = 1024;
		constexpr size_t MaxDecodedMultis = 512;
		constexpr size_t MaxDecodedRequests = 256;
		constexpr size_t MaxDecodedChanges = 4096;
		constexpr size_t MaxReplyBytes = 256;
	}

	SysexHandler::SysexHandler()
	{
		m_message.reserveFixed(MaxDecodedSingles, MaxDecodedMultis, MaxDecodedRequests, MaxDecodedChanges);
		m_reply.sysex.reserve(MaxReplyBytes);
	}

	const Sysex::SysexResult& SysexHandler::decode(const uint8_t* bytes, size_t size, const Synth::Config& config)
	{
		// With omni on, any channel passes; otherwise only the low four bits of the configured
		// channel are compared.
		const uint8_t channelFilter = config.omni ? Sysex::AnyChannel : static_cast<uint8_t>(config.midiChannel & 0x0f);
		// the lists were reserved at construction: nothing here allocates
		m_message.clear();
		Sysex::readBuffer(m_message, bytes, size, channelFilter);
		if (m_message.dropped)
			K1_WARN("Sysex event holds more than can be handled at once, " << m_message.dropped << " entries ignored");
		return m_message;
	}

	size_t SysexHandler::replyCount() const
	{
		// The sum has one entry per reply in the order reply walks them, with the machine ID
		// answer as the single entry counted last.
		return m_message.singles.size() + m_message.multis.size() + m_message.singleRequests.size() + m_message.multiRequests.size() +
			(m_message.machineIdRequest ? 1 : 0);
	}

	const SMidiEvent& SysexHandler::reply(size_t i, const PatchMemory& memory)
	{
		const uint8_t channel = m_message.channel;
		std::vector<uint8_t>& bytes = m_reply.sysex;
		// The channel bytes are zeroed so that only the sysex bytes carry the reply.
		m_reply.status = m_reply.data1 = m_reply.data2 = 0;
		m_reply.offset = 0;

		// each received single is confirmed: stored where its header puts it, or no such place
		if (i < m_message.singles.size())
		{
			const bool stored = m_message.singlePositions[i] < memory.size();
			Sysex::writeWriteResult(bytes, channel, stored ? Sysex::WriteComplete : Sysex::WriteError);
			return m_reply;
		}
		// The index is rebased into each list in turn. With 2 singles and 1 multi, i = 3 becomes 1
		// and then 0, which is the first single request.
		i -= m_message.singles.size();

		// multis are not stored
		if (i < m_message.multis.size())
		{
			Sysex::writeWriteResult(bytes, channel, Sysex::WriteRefused);
			return m_reply;
		}
		i -= m_message.multis.size();

		// requests are answered with a dump of the addressed single
		if (i < m_message.singleRequests.size())
		{
			const uint32_t q = m_message.singleRequests[i];
			bool built = false;
			if (q < memory.size())
			{
				// The location comes from bits 5 and 6 of the index and the program from its low
				// six bits. For q = 70, the location is 2 and the program is 6, and byte 6 below
				// becomes 1.
				const auto location = static_cast<StorageLocation>((q / 32) & 3);
				built = Sysex::writeSingle(bytes, memory.at(q), channel, location, static_cast<uint8_t>(q % 64));
				if (built && bytes.size() > 7)
					bytes[6] = static_cast<uint8_t>(q / 64); // the request's own memory number
			}
			// This covers both an index past the memory and a dump that could not be written.
			if (!built)
				Sysex::writeWriteResult(bytes, channel, Sysex::WriteRefused);
			return m_reply;
		}
		i -= m_message.singleRequests.size();

		if (i < m_message.multiRequests.size())
			Sysex::writeWriteResult(bytes, channel, Sysex::WriteRefused);
		else
			Sysex::writeMachineIdResponse(bytes, channel);
		return m_reply;
	}

	SysexHandler::Edit SysexHandler::applyParameterChanges(SinglePreset& single) const
	{
		// The modulation settings are read before the changes. A flag is set only when a setting
		// moves into or out of 2, so 0 to 2 swaps but 2 to 2 does not.
		const int32_t ampMod12 = single.ampModS1S2;
		const int32_t ampMod34 = single.ampModS3S4;
		Edit edit;
		for (const auto& change : m_message.parameterChanges)
			edit.applied |= ParameterConverter::toSingle(single, change);
		if (edit.applied)
		{
			edit.swap12 = (ampMod12 == 2) != (single.ampModS1S2 == 2);
			edit.swap34 = (ampMod34 == 2) != (single.ampModS3S4 == 2);
		}
		return edit;
	}

	bool SysexHandler::parameterChangeMessage(std::vector<uint8_t>& message, const SinglePreset& current, EParam param, float normalised)
	{
		if (static_cast<unsigned>(param) >= g_paramCount)
			return false;

		uint8_t source = 0;
		// toCursor also fills `source`. A cursor of 0 means the parameter has no message.
		const ParameterCursor cursor = ParameterConverter::toCursor(source, param);
		if (cursor == 0)
			return false;

		SinglePreset copy = current;
		const CParam& p = g_params[param];
		// With m_min = -12, m_range = 24 and normalised 0.75, value = round(18 - 12) = 6. The
		// value goes through a copy, so `current` is left unchanged, and the raw byte is read back
		// with the converter's own mapping.
		const int value = static_cast<int>(std::round(normalised * p.m_range + p.m_min));
		if (!ParameterConverter::toSingle(copy, param, value))
			return false;

		uint8_t raw = 0;
		if (!ParameterConverter::fromSingle(raw, copy, cursor, source))
			return false;

		Sysex::SysexResult::ParameterChange change;
		change.parameter = cursor;
		change.source = source;
		change.value = raw;

		message.clear();
		// The echo is always written for channel 0.
		Sysex::writeParameterChange(message, 0, change);
		return true;
	}

	void SysexHandler::dumpSingle(const SinglePreset& single)
	{
		// formatted without allocating: this runs on the audio thread for program changes
		LogText text;
		text << "Single " << single.getName() << ":\n";
		for (int k = 0; k < 4; ++k)
		{
			const SingleSource& s = single.sources[k];
			text << " S" << (k + 1) << ":\n";
			text << "  coarse=" << s.coarse << ", fine=" << s.fine << "\n";
			text << "  wave=" << static_cast<int>(s.wave) << " " << Waveforms::getName(s.wave) << "\n";
			text << "  env: level=" << s.envLevel << ", dadsr=" << s.envDelay << " " << s.envAttack << " " << s.envDecay << " "
				 << s.envSustain << " " << s.envRelease << "\n";
		}
		text << "ampMod S1S2=" << single.ampModS1S2 << ", S3S4=" << single.ampModS3S4;
		K1_LOG(text);
	}
}
