#include <cmath>
#include <cstring>

#include "sysexHandler.h"

#include "k1engine.h"
#include "k1lib/log/logging.h"
#include "k1lib/params/parameterConverter.h"
#include "patchMemory.h"
#include "synth.h"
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

	SysexHandler::SysexHandler(Engine& engine, PatchMemory& memory, Synth& synth, IEngineListener* listener)
		: m_engine(engine)
		, m_memory(memory)
		, m_synth(synth)
		, m_listener(listener)
	{
		m_sysexResult.reserveFixed(MaxDecodedSingles, MaxDecodedMultis, MaxDecodedRequests, MaxDecodedChanges);
		m_reply.sysex.reserve(MaxReplyBytes);
	}

	void SysexHandler::sendReply()
	{
		m_reply.status = m_reply.data1 = m_reply.data2 = 0;
		m_reply.offset = 0;
		m_listener->sendMidi(m_reply);
	}

	void SysexHandler::processMidiSysex(const uint8_t* bytes, size_t size)
	{
		const Synth::Config& config = m_synth.getConfig();
		const uint8_t channelFilter = config.omni ? Sysex::AnyChannel : static_cast<uint8_t>(config.midiChannel & 0x0f);

		// the result's lists and the reply's bytes were reserved at construction: nothing here allocates
		Sysex::SysexResult& result = m_sysexResult;
		result.clear();
		Sysex::readBuffer(result, bytes, size, channelFilter);
		if (result.dropped)
			K1_LOG("Sysex event holds more than can be handled at once, " << result.dropped << " entries ignored");
		const uint8_t channel = result.channel;

		auto sendWriteResult = [this, channel](uint8_t code)
		{
			Sysex::writeWriteResult(m_reply.sysex, channel, code);
			sendReply();
		};

		// received singles, one write result each; every single goes where its own dump's header
		// puts it, whatever else the event holds
		for (size_t i = 0; i < result.singles.size(); ++i)
		{
			const bool ok = m_engine.setSingle(result.singlePositions[i], result.singles[i]);
			sendWriteResult(ok ? Sysex::WriteComplete : Sysex::WriteError);
		}

		// multis are not stored
		for (size_t i = 0; i < result.multis.size(); ++i)
			sendWriteResult(Sysex::WriteRefused);

		// requests are answered with a dump of the addressed single
		for (const uint32_t q : result.singleRequests)
		{
			std::vector<uint8_t>& reply = m_reply.sysex;
			bool built = false;
			if (q < m_memory.size())
			{
				const auto location = static_cast<StorageLocation>((q / 32) & 3);
				built = Sysex::writeSingle(reply, m_memory.at(q), channel, location, static_cast<uint8_t>(q % 64));
				if (built && reply.size() > 7)
					reply[6] = static_cast<uint8_t>(q / 64);	// the request's own memory number
			}
			if (!built)
				Sysex::writeWriteResult(reply, channel, Sysex::WriteRefused);
			sendReply();
		}

		for (size_t i = 0; i < result.multiRequests.size(); ++i)
			sendWriteResult(Sysex::WriteRefused);

		if (!result.parameterChanges.empty())
		{
			SinglePreset& single = m_memory.editCurrentSingle();
			const SinglePreset before = single;
			const int32_t ampMod12 = single.ampModS1S2;
			const int32_t ampMod34 = single.ampModS3S4;

			bool applied = false;
			for (const auto& change : result.parameterChanges)
				applied |= ParameterConverter::toSingle(single, change);

			if (applied)
			{
				const unsigned current = m_memory.getCurrentSingleIndex();
				const SinglePreset& now = m_memory.getCurrentSingle();
				const bool swap12 = (ampMod12 == 2) != (now.ampModS1S2 == 2);
				const bool swap34 = (ampMod34 == 2) != (now.ampModS3S4 == 2);
				if (swap12)
					m_engine.swapSources(0, 1);
				if (swap34)
					m_engine.swapSources(2, 3);
				if (!swap12 && !swap34)
				{
					// the voices keep playing; the parameters the changes moved follow the single
					// at once, so that the host sees the edit and a saved state keeps it
					m_synth.followSingleEdit(before, m_memory.getCurrentSingle());
					m_listener->onActiveSingleModified(current);
				}
				m_listener->onSingleModified(current);
			}
		}

		if (result.machineIdRequest)
		{
			Sysex::writeMachineIdResponse(m_reply.sysex, channel);
			sendReply();
		}
	}

	bool SysexHandler::parameterChangeMessage(std::vector<uint8_t>& message, const SinglePreset& current, EParam param, float normalised)
	{
		if (static_cast<unsigned>(param) >= g_paramCount)
			return false;

		uint8_t source = 0;
		const ParameterCursor cursor = ParameterConverter::toCursor(source, param);
		if (cursor == 0)
			return false;

		SinglePreset copy = current;
		const CParam& p = g_params[param];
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
